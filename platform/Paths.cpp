#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <vector>

namespace ostrel::platform {
namespace {
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
// Index of the dot that starts the file name's extension, or npos.
size_t ExtensionDot(std::string_view path) {
    size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot <= nameStart) return std::string_view::npos;
    return dot;
}
}  // namespace

std::string JoinPath(std::string_view folder, std::string_view file) {
    if (folder.empty()) return std::string(file);
    std::string out(folder);
    if (out.back() != '/') out += '/';
    out += file;
    return out;
}

std::string AsFolder(std::string_view folder) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    return out;
}

std::string FileName(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileStem(std::string_view path) {
    std::string name = FileName(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
    size_t dot = ExtensionDot(path);
    std::string out(dot == std::string_view::npos ? path : path.substr(0, dot));
    out += '.';
    out += extension;
    return out;
}

std::string FileType(std::string_view path) {
    size_t dot = ExtensionDot(path);
    return dot == std::string_view::npos ? std::string() : Lower(path.substr(dot + 1));
}

bool HasFileType(std::string_view path, std::string_view type) { return FileType(path) == Lower(type); }

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFileOrPipe(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode));
}

bool IsFileOrPipe(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode));
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int LocateDestination(const std::string& path, Destination* where) {
    // Follow the links at the end of the path (as open() would); the
    // folders on the way are left to stat.
    std::string resolved = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == 40) return ELOOP;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = ::readlink(resolved.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        if (size_t(n) >= target.size()) return ENAMETOOLONG;
        if (n == 0) return ENOENT;
        const std::string link(target.data(), size_t(n));
        resolved = link.front() == '/' ? link : FolderOf(resolved) + link;
    }
    Destination d;
    d.path = resolved;
    d.folder = FolderOf(resolved);
    d.name = FileName(resolved);
    if (d.name.empty() || d.name == "." || d.name == "..") return EISDIR;
    if (d.name.size() > NAME_MAX) return ENAMETOOLONG;
    struct stat folder {};
    if (::stat(d.folder.empty() ? "." : d.folder.c_str(), &folder) != 0) return errno;
    if (!S_ISDIR(folder.st_mode)) return ENOTDIR;
    d.folderDevice = folder.st_dev;
    d.folderInode = folder.st_ino;
    *where = std::move(d);
    return 0;
}

bool SameDestination(const std::string& a, const std::string& b) {
    if (a == b || SameFile(a, b)) return true;
    Destination da, db;
    return LocateDestination(a, &da) == 0 && LocateDestination(b, &db) == 0 && da.folderDevice == db.folderDevice &&
           da.folderInode == db.folderInode && da.name == db.name;
}

std::string ProgramDir() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    const std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace ostrel::platform
