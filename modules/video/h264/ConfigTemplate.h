#pragma once
// A codec configuration template turned into a temporary configuration file:
// placeholders replaced in the text, the text written to a fresh file named
// "H264XXXXXX" in the temporary folder, the file deleted with the object
// (and by the signals that end the program, as its other temporaries).
#include <cstdint>
#include <string>

#include "platform/ReplacingFile.h"

namespace ostrel::h264 {

class CConfigTemplate {
public:
    // Reads the whole template; raises "Can't open configuration template."
    // or "Can't read from the configuration file.", each followed by a line
    // "PATH: REASON". tempFolder null or empty: the system's temporary
    // folder.
    CConfigTemplate(const char* templatePath, const char* tempFolder);
    virtual ~CConfigTemplate();
    CConfigTemplate(const CConfigTemplate&) = delete;
    CConfigTemplate& operator=(const CConfigTemplate&) = delete;

    // Every occurrence of token in the text; the inserted text is not searched again.
    void ReplaceString(const char* token, const char* text);
    void ReplaceInt(const char* token, int32_t value);
    // A file's path as the codec programs read it back exactly: in double
    // quotes when it starts with a blank or a quote. A path with a line
    // break would end its line and add keys: it raises a text naming it.
    void ReplacePath(const char* token, const std::string& path);

    // Raises "Can't create temporary file" or "Can't open temporary file".
    void WriteTempFile();
    const std::string& GetTempFilePath() const { return m_tempPath; }
    const std::string& Text() const { return m_text; }

private:
    platform::ScratchFile m_file;
    std::string m_tempPath;
    std::string m_text;
    std::string m_folder;
};

}  // namespace ostrel::h264
