#pragma once
// Conversions of a whole picture that views and modules share.
class CDib;

// A palette picture becomes a 24-bit grey picture in place
// (0.3008 R + 0.5859 G + 0.1133 B, clamped and truncated); title, name,
// path and bit rate stay. False when it holds no palette picture.
bool ConvertPaletteToGray24(CDib& picture);
