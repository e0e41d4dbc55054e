#pragma once
// The resize module's run, without windows: the start picture's grey values
// as floats, resampled by the shared library (nearest neighbour, pixel
// centres) to the new size, and written into result picture 1, which keeps
// the start picture's size: the resized picture fills its top-left corner,
// 253 (light grey) where it does not reach, cut at the edges where it is
// larger.
#include "modules/common/ModuleRun.h"

class CDib;

using ResizeRun = ostrel::ModuleRun<>;

// The Size page's texts when the dialog opens, and what it reads from them.
inline constexpr const char* kResizeInitialText = "4";
int ReadResizeSide(const char* text);  // ParseInt, 0 for an unreadable text

// Each side of the new size lies in 1 ... kResizeMaxSide: 4 x side stays a
// valid row step and a side x side float matrix stays within memory.
inline constexpr int kResizeMaxSide = 16384;

inline constexpr const char* kResizedTitle = "Resized image";

// OnResizeApply. A size outside 1 ... kResizeMaxSide, or a refusal of the
// library, is a message and no window (the run Failed).
ResizeRun ResizeApply(const CDib& start, int newWidth, int newHeight, CDib* result);
