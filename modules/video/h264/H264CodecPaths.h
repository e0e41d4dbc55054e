#pragma once
// Where the codec programs and their templates are: the profile's four
// paths (ostrel::Settings()), by default the program's folder joined with
// "ldecod84"/"lencod84" (executables, no extension) and
// "ldecod84.cft"/"lencod84.cft" (templates).
#include <functional>
#include <string>

namespace ostrel::h264 {

enum class Codec { Decoder = 0, Encoder = 1 };
enum class CodecFileKind { Executable = 0, Template = 1 };

// The folder of the running program (no trailing '/').
std::string GetProgramDir();
// Tests: the folder that GetProgramDir reports; "" restores the real one.
void SetProgramDirForTesting(const std::string& dir);

// The profile value, or the default when it is unset.
std::string GetProfileCodecPath(Codec codec, CodecFileKind kind);
// Sets the profile value (the application saves the profile).
void WriteProfileCodecPath(Codec codec, CodecFileKind kind, const std::string& path);
// The default: program folder + base name (+ ".cft" for templates).
std::string DefaultCodecPath(Codec codec, CodecFileKind kind);

// Asks the user for a file of that kind (must exist), starting at the
// initial path; "" when cancelled. The dialog layer supplies it.
using CodecFileBrowser = std::function<std::string(CodecFileKind kind, const std::string& initialPath)>;

// The path to run with: the profile value when it names an existing file or
// folder; else the browser is asked with that value preset, and a chosen
// path is written to the profile. "" when the user cancels.
std::string GetCodecPath(Codec codec, CodecFileKind kind, const CodecFileBrowser& browse);

}  // namespace ostrel::h264
