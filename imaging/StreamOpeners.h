#pragma once
// The picture core opens MPEG and H.264 streams through the video modules,
// which sit above it. They register their openers here at start-up; until
// they do, opening such a stream fails with a clear message.
#include <functional>
#include <string>

class CDib;

// Decodes the first picture of an MPEG-1/2 stream (whose start code has
// been checked) into dib through StoreYUVFrame, after preparing its size.
// Returns the storage size, or -1 after reporting.
using MpegFirstPictureLoader = std::function<int(CDib& dib, const std::string& path, bool systemStream)>;
void SetMpegFirstPictureLoader(MpegFirstPictureLoader loader);
int LoadMpegFirstPicture(CDib& dib, const std::string& path, bool systemStream);

// Runs the H.264 decoder to the first frame of a ".264" stream and makes it
// the start picture: 1, or -1 after reporting.
using H264FirstFrameOpener = std::function<int(CDib* startImage, const std::string& path)>;
void SetH264FirstFrameOpener(H264FirstFrameOpener opener);
int PrepareDibforH264File(CDib* startImage, const std::string& path);
