/*
 * Resolves the path of a codec program or template from the stored setting, then a default in the
 * program folder, then the user's choice. The codec and the file kind together select one of four
 * strings in the shared settings object. That object is read on each lookup and written in place,
 * so a new choice takes effect at the next one.
 */
#include "modules/video/h264/H264CodecPaths.h"

#include "platform/Paths.h"
#include "platform/Settings.h"

namespace ostrel::h264 {
namespace {
std::string g_programDirForTesting;

// The reference points into the settings object itself, so assigning through it changes the
// setting.
std::string& ProfileValue(Codec codec, CodecFileKind kind) {
    UserSettings& s = Settings();
    if (codec == Codec::Decoder) return kind == CodecFileKind::Executable ? s.h264DecExePath : s.h264DecCftPath;
    return kind == CodecFileKind::Executable ? s.h264EncExePath : s.h264EncCftPath;
}
}  // namespace

std::string GetProgramDir() {
    return g_programDirForTesting.empty() ? platform::ProgramDir() : g_programDirForTesting;
}

void SetProgramDirForTesting(const std::string& dir) { g_programDirForTesting = dir; }

std::string DefaultCodecPath(Codec codec, CodecFileKind kind) {
    std::string name = codec == Codec::Decoder ? "ldecod84" : "lencod84";
    if (kind == CodecFileKind::Template) name += ".cft";
    return platform::JoinPath(GetProgramDir(), name);
}

std::string GetProfileCodecPath(Codec codec, CodecFileKind kind) {
    const std::string& value = ProfileValue(codec, kind);
    return value.empty() ? DefaultCodecPath(codec, kind) : value;
}

void WriteProfileCodecPath(Codec codec, CodecFileKind kind, const std::string& path) {
    ProfileValue(codec, kind) = path;
}

std::string GetCodecPath(Codec codec, CodecFileKind kind, const CodecFileBrowser& browse) {
    const std::string path = GetProfileCodecPath(codec, kind);
    // Asked again only for a file that is not there: one that cannot be
    // examined is used, and its use says why it fails.
    if (!path.empty() && !platform::IsMissing(platform::ExamineError(path))) return path;
    // An empty browse function counts as a cancel, since calling an empty std::function would
    // throw.
    const std::string chosen = browse ? browse(kind, path) : std::string();
    // A cancel returns before the write, so the stored path survives it.
    if (chosen.empty()) return chosen;
    WriteProfileCodecPath(codec, kind, chosen);
    return chosen;
}

}  // namespace ostrel::h264
