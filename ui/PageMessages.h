#pragma once
// The private messages a tab page sends its module dialog on every change,
// and those the document sends a new dialog. One list for all modules:
// several unlike pages of different modules share a number.

inline constexpr int WM_APP = 0x8000;

inline constexpr int kMsgBitrate = WM_APP + 1;         // Bitrate pages of the still-image coders
inline constexpr int kMsgErrors = WM_APP + 3;          // Errors pages of the still-image coders
inline constexpr int kMsgPredictionModel = WM_APP + 4; // DPCM's Model page
inline constexpr int kMsgLevels = WM_APP + 5;          // DPCM's Levels page
// The subsampling module's Spectrum, Factor and Filter pages.
inline constexpr int kMsgSsSpectrum = WM_APP + 6;
inline constexpr int kMsgSsFactor = WM_APP + 7;
inline constexpr int kMsgSsFilter = WM_APP + 8;
inline constexpr int kMsgAdaptToPicture = WM_APP + 27;  // sent by the document after creating a dialog
inline constexpr int kMsgTemplateMirror = WM_APP + 0x38;
inline constexpr int kMsgTemplateInvert = WM_APP + 0x39;
// The noise pages: Uniform Borders, and Gaussian Parameters (both noise dialogs).
inline constexpr int kMsgNoiseUniform = WM_APP + 78;
inline constexpr int kMsgNoiseGaussian = WM_APP + 79;

// The motion-estimation pages.
inline constexpr int kMsgMeVideo = WM_APP + 0x14;
inline constexpr int kMsgMeBlock = WM_APP + 0x1C;
inline constexpr int kMsgMeNStep = WM_APP + 0x1D;
inline constexpr int kMsgMeMaxDisplacement = WM_APP + 0x1E;
inline constexpr int kMsgMeSearch = WM_APP + 0x1F;
inline constexpr int kMsgMeHierarchy = WM_APP + 0x2F;

// The MPEG decoder's pages.
inline constexpr int kMsgMpgdecVideo = WM_APP + 0x14;
inline constexpr int kMsgMpgdecOperation = WM_APP + 0x20;
inline constexpr int kMsgMpgdecDisplay = WM_APP + 0x21;

// The wavelet coders' parameter front ends.
inline constexpr int kMsgSpihtBitrate = WM_APP + 41;
inline constexpr int kMsgSpihtSmoothing = WM_APP + 42;
inline constexpr int kMsgSpihtDecoder = WM_APP + 43;
inline constexpr int kMsgEzwLevels = WM_APP + 44;
inline constexpr int kMsgEzwDecoder = WM_APP + 45;
inline constexpr int kMsgEzwEncoder = WM_APP + 46;
inline constexpr int kMsgJpeg2000Decode = WM_APP + 48;
inline constexpr int kMsgJpeg2000Scalable = WM_APP + 49;
inline constexpr int kMsgJpeg2000Encode = WM_APP + 50;
inline constexpr int kMsgJpeg2000Levels = WM_APP + 51;
inline constexpr int kMsgJpeg2000Quant = WM_APP + 52;
inline constexpr int kMsgJpeg2000Tiling = WM_APP + 53;
inline constexpr int kMsgJpeg2000Boost = WM_APP + 54;
inline constexpr int kMsgJpeg2000Vismask = WM_APP + 55;

// The watermark pages (the Size page also serves the resize dialog).
inline constexpr int kMsgWatermarkCoefficients = WM_APP + 0x49;
inline constexpr int kMsgWatermarkAlpha = WM_APP + 0x4A;      // difference or strength
inline constexpr int kMsgWatermarkSignature = WM_APP + 0x4B;  // a signature file was chosen
inline constexpr int kMsgWatermarkKey = WM_APP + 0x4C;
inline constexpr int kMsgWatermarkSize = WM_APP + 0x4D;
inline constexpr int kMsgWatermarkType = WM_APP + 0x50;

// The H.264 modules' pages. The encoder's Save page and the decoder's I/O
// page share 0x3A.
inline constexpr int kMsgH264Save = WM_APP + 0x3A;
inline constexpr int kMsgH264EncSearchModes = WM_APP + 0x3B;
inline constexpr int kMsgH264EncSearchRange = WM_APP + 0x3C;
inline constexpr int kMsgH264EncBframes = WM_APP + 0x3D;
inline constexpr int kMsgH264EncEntropy = WM_APP + 0x3F;
inline constexpr int kMsgH264EncIntraFrame = WM_APP + 0x40;
inline constexpr int kMsgH264EncIntraFrameCont = WM_APP + 0x41;
inline constexpr int kMsgH264EncInterFrame = WM_APP + 0x42;
inline constexpr int kMsgH264DecInputStream = WM_APP + 0x43;
inline constexpr int kMsgH264DecMotionVectors = WM_APP + 0x44;
inline constexpr int kMsgH264DecBlockDivision = WM_APP + 0x45;
inline constexpr int kMsgH264DecStep = WM_APP + 0x46;
inline constexpr int kMsgH264DecIntraPrediction = WM_APP + 0x47;
inline constexpr int kMsgH264DecMbBits = WM_APP + 0x48;
