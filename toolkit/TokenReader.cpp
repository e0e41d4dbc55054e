#include "toolkit/TokenReader.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/FileReading.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace {

// Words are kept up to this length; the comment markers are tracked over the
// whole word, so a long word cannot overflow anything or hide a marker.
constexpr size_t kKeptWordLength = 4096;

struct Word {
    std::string text;
    bool truncated = false;
    bool opensComment = false;
    bool closesComment = false;      // contains "*/" anywhere
    bool closesOwnComment = false;   // contains "*/" after its first "/*"
};

// A character of the file, EOF at its end, or kTokenReadFailed when a read
// fails (errno says why): a failed read is no end of the file. A read
// interrupted by a signal is made again.
int NextChar(FILE* f) {
    for (;;) {
        const int ch = std::fgetc(f);
        if (ch != EOF || !std::ferror(f)) return ch;
        if (errno != EINTR) return kTokenReadFailed;
        std::clearerr(f);
    }
}

// Skips white space: the first character after it, EOF or kTokenReadFailed.
int SkipBlanks(FILE* f) {
    int ch;
    do {
        ch = NextChar(f);
    } while (ch >= 0 && std::isspace(ch));
    return ch;
}

// Skips white space and reads one word: 1, EOF at the end of the file, or
// kTokenReadFailed (errno says why).
int ReadWord(FILE* f, Word& word) {
    word = Word{};
    int ch = SkipBlanks(f);
    if (ch < 0) return ch;
    size_t index = 0;
    size_t openEnd = 0;  // index just past the first "/*"
    int prev = -1;
    for (; ch >= 0 && !std::isspace(ch); ch = NextChar(f), ++index) {
        if (word.text.size() < kKeptWordLength) {
            word.text.push_back(static_cast<char>(ch));
        } else {
            word.truncated = true;
        }
        if (prev == '/' && ch == '*' && !word.opensComment) {
            word.opensComment = true;
            openEnd = index + 1;
        } else if (prev == '*' && ch == '/') {
            word.closesComment = true;
            if (word.opensComment && index - 1 >= openEnd) word.closesOwnComment = true;
        }
        prev = ch;
    }
    // A word cut by a failed read is no word.
    if (ch == kTokenReadFailed) return ch;
    if (ch != EOF) std::ungetc(ch, f);
    return 1;
}

// Skips the rest of a comment opened by `opener`: 1, or EOF when the file
// ends inside it, or kTokenReadFailed.
int SkipComment(FILE* f, const Word& opener) {
    if (opener.closesOwnComment) return 1;
    Word word;
    int read;
    while ((read = ReadWord(f, word)) == 1) {
        if (word.closesComment) return 1;
    }
    return read;
}

// In the C locale whatever the user's: the tables write "1.634355".
bool ParseFloat(const std::string& text, float* out) {
    float value = 0.0f;
    if (!ostrel::platform::ParseNumberAsStrtod(text, &value) || std::isnan(value)) return false;
    *out = value;
    return true;
}

bool ParseInt(const std::string& text, int* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    *out = static_cast<int>(value);
    return true;
}

// Reads the next word outside comments and hands it to `parse`; an
// unparsable word is put back.
template <class Parse>
int ScanToken(FILE* f, Parse parse) {
    if (!f) return EOF;
    for (;;) {
        const int ch = SkipBlanks(f);
        if (ch < 0) return ch;
        std::ungetc(ch, f);
        long start = std::ftell(f);
        Word word;
        if (const int read = ReadWord(f, word); read != 1) return read;
        if (!word.truncated && parse(word.text)) return 1;
        if (!word.opensComment) {
            if (start >= 0) std::fseek(f, start, SEEK_SET);
            return 0;
        }
        if (const int skipped = SkipComment(f, word); skipped != 1) return skipped;
    }
}

}  // namespace

int ScanFloat(FILE* f, float* out) {
    return ScanToken(f, [out](const std::string& text) { return ParseFloat(text, out); });
}

int ScanInt(FILE* f, int* out) {
    return ScanToken(f, [out](const std::string& text) { return ParseInt(text, out); });
}

int ScanString(FILE* f, char* out, size_t outSize, bool* truncated) {
    if (!f || !out || outSize == 0) return 0;
    Word word;
    for (;;) {
        if (const int read = ReadWord(f, word); read != 1) return read;
        if (!word.opensComment) break;
        if (const int skipped = SkipComment(f, word); skipped != 1) return skipped;
    }
    size_t n = word.text.size() < outSize - 1 ? word.text.size() : outSize - 1;
    word.text.copy(out, n);
    out[n] = '\0';
    if (truncated) *truncated = word.truncated || n < word.text.size();
    return 1;
}

void ReportTableFile(const char* text, const std::string& path, FILE* file) {
    // errno is as the failed read left it: the scanners see to that, and
    // their callers report at once.
    if (file && std::ferror(file)) {
        ostrel::platform::ShowMessage(std::string(kTableReadFailed) + "\r\n" + path + ": " +
                                      ostrel::platform::SystemReason(errno));
        return;
    }
    ostrel::platform::ShowMessage(std::string(text) + "\r\n" + path);
}

FILE* OpenTableFile(const std::string& path) {
    const int fd = ostrel::platform::OpenForReading(path);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "r");
    if (!file) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

void ReportTableOpen(const char* text, const std::string& path, int error) {
    if (error == ENOENT || error == ENOTDIR) {
        ostrel::platform::ShowMessage(std::string(text) + "\r\n" + path);
        return;
    }
    ostrel::platform::ShowMessage(std::string(text) + "\r\n" + path + ": " + ostrel::platform::SystemReason(error));
}
