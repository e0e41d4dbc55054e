#pragma once
// The page messages of the subband and DCT dialogs, from the one list of
// message numbers the modules share (ui/PageMessages.h holds the others).
#include "ui/PageMessages.h"

inline constexpr int kMsgFilter = WM_APP + 8;          // Filter page: the QMF filter
inline constexpr int kMsgDecomposition = WM_APP + 9;   // Decomp page: the subband tree
inline constexpr int kMsgEncoding = WM_APP + 10;       // Decomp or Size page: encoding on or off
inline constexpr int kMsgCodingChoices = WM_APP + 11;  // Subs or Coefs page: methods, pdfs, model
inline constexpr int kMsgEntropy = WM_APP + 12;        // Bitrate page: "Entropy Coding"
inline constexpr int kMsgBlockSize = WM_APP + 13;      // Size page: the DCT block
inline constexpr int kMsgDisplayMode = WM_APP + 20;    // Display page: collections or blocks
