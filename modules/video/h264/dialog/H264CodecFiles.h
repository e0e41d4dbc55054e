#pragma once
// The file dialogs of the codec paths: picking an executable or a template,
// and the path to run with (asking when the profile's path names nothing).
#include <string>

#include "modules/video/h264/H264CodecPaths.h"

class QWidget;

namespace ostrel::h264 {

// Open-file dialog for a file of that kind (it must exist), preset with the
// initial path; "" when cancelled.
std::string BrowseCodecFile(QWidget* parent, CodecFileKind kind, const std::string& initialPath);

// GetCodecPath with BrowseCodecFile as its question; a chosen path is saved
// to the profile at once.
std::string AskCodecPath(QWidget* parent, Codec codec, CodecFileKind kind);

}  // namespace ostrel::h264
