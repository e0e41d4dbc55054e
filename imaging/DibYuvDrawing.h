#pragma once
// Drawing on 24-bit pictures for the H.264 views. A picture may hold Y, U
// and V bytes instead of blue, green and red for a while (its header's
// compression field is then kDibCompressionYuv); lines and rectangles drawn
// on it change only U and V, so that overlays tint the picture and keep its
// brightness. Every function returns at once, drawing nothing, for a picture
// that is not 24-bit. Coordinates count from the top-left corner.
//
// Colours are 0x00BBGGRR (red in the low byte). A colour whose top byte is
// not 0 is taken as converted already: on a YUV picture its bytes 1 and 2
// are written as U and V unchanged.
#include <cstdint>

class CDib;

inline constexpr uint32_t kDibCompressionRgb = 0;
inline constexpr uint32_t kDibCompressionYuv = 100;

inline constexpr int DibRgb(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }

// Fills every pixel from 4:2:0 planes (Y width * height bytes, U and V
// (width / 2) * (height / 2), rows top down); toRgb converts by the one
// YUV-to-RGB rule, else the picture holds Y, U, V (compression 100).
void StoreH264Frame(CDib* image, const uint8_t* Y, const uint8_t* U, const uint8_t* V, bool toRgb);
// The same from planes of planeWidth x planeHeight, at least the picture's
// size: the picture takes their top-left corner. False, drawing nothing,
// for smaller planes.
bool StoreH264Frame(CDib* image, const uint8_t* Y, const uint8_t* U, const uint8_t* V, int planeWidth,
                    int planeHeight, bool toRgb);
// A YUV picture becomes RGB in place; any other picture is left alone.
void ConvertDibYuvToRgb(CDib* image);
// Pixels and compression field of source, when both hold the same number
// of pixel bytes; otherwise nothing.
void CopyDibBits(CDib* destination, const CDib* source);

// Each returns the number of pixels written. A horizontal line that reaches
// the right edge stops one pixel before it; a vertical line that reaches
// the top row starts at row 1.
int DrawDibHLine(CDib* image, int y, int x, int length, int colour);
int DrawDibVLine(CDib* image, int x, int y, int length, int colour);
int FillDibRect(CDib* image, int top, int left, int bottom, int right, int colour);
// Writes the colour's three bytes as they stand (no conversion).
int SetDibPixel(CDib* image, int x, int y, int colour);
// A line from (x, y) in the direction (dx, dy), without its end point, with
// a two-pixel head at its last-but-one pixel when it is 4 or more long.
int DrawDibLine(CDib* image, int x, int y, int dx, int dy, int colour);
