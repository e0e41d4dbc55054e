/*
 * Turns a configuration template into a temporary file for the codec. The constructor reads the
 * whole template into m_text, the Replace methods exchange tokens in that text, and WriteTempFile
 * writes the outcome. Replacements made after WriteTempFile reach only the memory, not the file
 * already written. Failures to read, to carry a path or to write are thrown as H264Error.
 */
#include "modules/video/h264/ConfigTemplate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <vector>

#include "modules/video/h264/H264Error.h"
#include "platform/FileReading.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

namespace ostrel::h264 {
namespace {
// 1048576 bytes; a template of exactly this size is still accepted.
constexpr off_t kMaxTemplateBytes = 1 << 20;
}  // namespace

CConfigTemplate::CConfigTemplate(const char* templatePath, const char* tempFolder)
    : m_folder(tempFolder ? tempFolder : "") {
    const std::string path = templatePath ? templatePath : "";
    // The path and the reason follow the texts: a template that is there
    // but may not be read is no missing one.
    auto raise = [&](const char* text, const std::string& reason) {
        throw H264Error(std::string(text) + "\r\n" + path + ": " + reason);
    };
    const int fd = platform::OpenForReading(path);
    if (fd < 0) raise("Can't open configuration template.", platform::SystemReason(errno));
    // Only a regular file of sane size is a template (a folder opens too).
    struct stat st {};
    // The first problem is noted here instead of thrown at once, so that the descriptor is closed
    // on every one of these paths before raise.
    std::string reason;
    if (::fstat(fd, &st) != 0) reason = platform::SystemReason(errno);
    else if (S_ISDIR(st.st_mode)) reason = "it is a folder";
    else if (!S_ISREG(st.st_mode)) reason = "it is not a regular file";
    else if (st.st_size > kMaxTemplateBytes) reason = "it is larger than " + std::to_string(kMaxTemplateBytes) + " bytes";
    if (reason.empty()) {
        m_text.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        ssize_t n = 0;
        // A read may deliver less than asked, so the loop goes on until the text is full, the file
        // ends (0) or an error comes (negative). If 500 bytes were announced and the file ends
        // after 300, got stays below the size and that is reported. An empty file skips the loop
        // and gives an empty text.
        while (got < m_text.size() && (n = platform::ReadRetrying(fd, m_text.data() + got, m_text.size() - got)) > 0)
            got += static_cast<size_t>(n);
        if (n < 0) reason = platform::SystemReason(errno);
        else if (got < m_text.size()) reason = "it ended before its " + std::to_string(m_text.size()) + " bytes";
    }
    ::close(fd);
    if (!reason.empty()) raise("Can't read from the configuration file.", reason);
}

CConfigTemplate::~CConfigTemplate() = default;

void CConfigTemplate::ReplaceString(const char* token, const char* text) {
    const std::string from(token ? token : "");
    const std::string to(text ? text : "");
    // An empty token would match at every position, so it is ignored.
    if (from.empty()) return;
    // The search resumes behind the inserted text. Replacing "A" by "AA" would otherwise find its
    // own output again and never end.
    for (size_t at = m_text.find(from); at != std::string::npos; at = m_text.find(from, at + to.size()))
        m_text.replace(at, from.size(), to);
}

void CConfigTemplate::ReplaceInt(const char* token, int32_t value) {
    ReplaceString(token, platform::FormatText("%ld", static_cast<long>(value)).c_str());
}

void CConfigTemplate::ReplacePath(const char* token, const std::string& path) {
    // The path is refused before any replacement, and its line breaks are spelled out as \n and \r
    // so that the message stays on one line.
    if (path.find_first_of("\r\n") != std::string::npos) {
        std::string shown;
        for (const char c : path) shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
        throw H264Error("The file name \"" + shown + "\" holds a line break, which the codec configuration cannot carry.");
    }
    // A path starting with a space, a tab or a quote is wrapped in quotes: " clip.yuv" goes in
    // with its quotes, while clip.yuv goes in bare.
    const bool quoted = !path.empty() && (path.front() == ' ' || path.front() == '\t' || path.front() == '"');
    ReplaceString(token, quoted ? ("\"" + path + "\"").c_str() : path.c_str());
}

void CConfigTemplate::WriteTempFile() {
    std::string folder = m_folder;
    if (folder.empty()) {
        std::error_code ec;
        folder = std::filesystem::temp_directory_path(ec).string();
        // Used when the system names no temporary folder or the lookup fails.
        if (ec || folder.empty()) folder = "/tmp";
    }
    // Registered with the replacing writer's temporaries: a signal that
    // ends the program removes it too.
    m_tempPath.clear();
    if (m_file.Create(folder, "H264") != 0) throw H264Error("Can't create temporary file");
    // The write's result is kept so that Close runs either way; a failure of one or the other
    // removes the partial file.
    const bool ok = m_file.Write(m_text.data(), m_text.size()) == 0;
    if (m_file.Close() != 0 || !ok) {
        m_file.Remove();
        throw H264Error("Can't open temporary file");
    }
    // Set only after a complete write, so after a failure m_tempPath is empty and never names a
    // removed file.
    m_tempPath = m_file.Path();
}

}  // namespace ostrel::h264
