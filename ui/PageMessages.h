#pragma once
// The private messages a tab page sends its module dialog on every change,
// and those the document sends a new dialog. One list for all modules:
// several unlike pages of different modules share a number.

inline constexpr int WM_APP = 0x8000;

inline constexpr int kMsgBitrate = WM_APP + 1;         // Bitrate pages of the still-image coders
inline constexpr int kMsgErrors = WM_APP + 3;          // Errors pages of the still-image coders
inline constexpr int kMsgPredictionModel = WM_APP + 4; // DPCM's Model page
inline constexpr int kMsgLevels = WM_APP + 5;          // DPCM's Levels page
inline constexpr int kMsgAdaptToPicture = WM_APP + 27;  // sent by the document after creating a dialog
inline constexpr int kMsgTemplateMirror = WM_APP + 0x38;
inline constexpr int kMsgTemplateInvert = WM_APP + 0x39;
