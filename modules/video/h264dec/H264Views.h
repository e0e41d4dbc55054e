#pragma once
// What the decoder reported about a frame, drawn into 24-bit pictures: the
// block division coloured by prediction kind, motion vectors, intra
// prediction modes, bits per macroblock, and the legend that explains the
// colours. Failures (bad codes, a vector of list 1 in a non-B picture) are
// raised as H264Error and end the run.
//
// Macroblocks are walked in raster order over the coded picture: whole
// macroblocks, (w+15)/16 per row, and 4x4 blocks four per macroblock across
// the row; what lies beyond the displayed picture is clipped. The walk
// takes MBTYPE's macroblocks (MBBITCOUNT's for the bits view) as far as
// the grid reaches. A record that came with count 0 was not reported: what
// needs it is not drawn. CheckFrameRecords checks the counts first.
#include <string>

#include "modules/video/h264dec/H264DecOptions.h"

class CDib;
struct YuvPlanes;

namespace ostrel::h264 {
class CH264Process;
}

namespace ostrel::h264dec {

using ostrel::h264::CH264Process;

// Colours (0x00BBGGRR).
inline constexpr int kDirectColour = 0x00FF7BFF;    // 255, 123, 255
inline constexpr int kForwardColour = 0x004AFF21;   // 33, 255, 74
inline constexpr int kBackwardColour = 0x00FFFF21;  // 33, 255, 255
inline constexpr int kIntraColour = 0x004AFFFF;     // 255, 255, 74
inline constexpr int kList0Colour = 0x00FFFF21;     // 33, 255, 255
inline constexpr int kList1Colour = 0x00FFADFF;     // 255, 173, 255
inline constexpr int kVectorStartColour = 0x00808080;

// The sequence header's size against the start picture; Y, U, V, the
// _DIFF planes (w*h and (w/2)(h/2)) and SNR (three) exactly; and every
// reported record the walk reads beside MBTYPE long enough for it: I16MODE
// one and B8MODE, B8PDIR four per MBTYPE element, IMODE and the vectors
// up to the last 4x4 block of the walked macroblocks. Count 0 passes (not
// reported) except for Y, U, V. Raises the first mismatch.
void CheckFrameRecords(const CH264Process& frame, int startWidth, int startHeight);

void DrawBlockDivision(const CH264Process& frame, CDib* image);
void DrawMotionVectors(const CH264Process& frame, CDib* image);
void DrawMbBits(const CH264Process& frame, CDib* image);
void DrawIntraModes(const CH264Process& frame, CDib* image);

// One macroblock's division at (x, y); b8mode and b8pdir point at its four
// sub-block values (b8mode may be null only for types other than 8).
void DrawMbDivision(CDib* image, int x, int y, int type, const int* b8mode, const int* b8pdir);
// A vector of quarter pixels from point (x, y): list 0 or 1, pictureType
// FRM_HDR's element 1.
void DrawVector(CDib* image, int x, int y, int vx, int vy, int list, int pictureType);
void DrawIntra16Mode(CDib* image, int x, int y, int mode);
void DrawIntra4Mode(CDib* image, int x, int y, int mode, int colour);

// The legend for the views the options show: 116 pixels wide, 26 rows per
// part (36 for the vectors part with intra prediction); an empty picture
// when no part applies. Returns the height.
int BuildLegend(CDib* image, const H264DecOptions& options);

// The pictures one frame is drawn into; null for a view not shown.
struct ViewPictures {
    CDib* stream = nullptr;
    CDib* vectors = nullptr;
    CDib* division = nullptr;
    CDib* bits = nullptr;
    CDib* reference = nullptr;
};

// Draws the frame into the start picture and the views (the reference view
// from the reference's picture for this frame, of the picture's size; null
// leaves the view as it is). The windows are the caller's.
void DrawDecodedFrame(const CH264Process& frame, CDib* start, const ViewPictures& views, const H264DecOptions& options,
                      const YuvPlanes* reference);
// The titles and names of the views for a frame.
void NameViews(const ViewPictures& views, const std::string& startName, int displayOrder, const std::string& typeText);

}  // namespace ostrel::h264dec
