#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>

#include <cctype>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/FileReading.h"
#include "platform/ReplacingFile.h"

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

// The name with the case of its ASCII letters turned ("" when it has none).
std::string TurnedCase(std::string_view name) {
    std::string out(name);
    bool turned = false;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalpha(u)) {
            c = static_cast<char>(std::islower(u) ? std::toupper(u) : std::tolower(u));
            turned = true;
        }
    }
    return turned ? out : std::string();
}

// Equal once ASCII letters are taken without case (other bytes as they are).
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && (x >= 0x80 || y >= 0x80 || std::tolower(x) != std::tolower(y))) return false;
    }
    return true;
}

// A listing of the folder from its first entry, on a description of its
// own: a dup() would share the offset of another listing of the folder
// (one read to its end lists nothing).
DIR* OpenListing(int dir) {
    const int fd = OpenRetrying(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* list = ::fdopendir(fd);
    if (!list) ::close(fd);
    return list;
}

// Whether the folder lists exactly this name.
bool Listed(int dir, const std::string& name) {
    DIR* list = OpenListing(dir);
    if (!list) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(list))
        if (name == entry->d_name) found = true;
    ::closedir(list);
    return found;
}

// 1 when `name` in `dir` and its turned-case spelling are one entry, 0
// when they are not, -1 when the name cannot tell (no letter, not there).
// The turned spelling is found as one entry only when the folder does not
// list it: a listed twin is an entry of its own, even a hard link to the
// same file, and a file system behind FUSE may give one file a number per
// spelling.
int TurnedNameIsTheSame(int dir, const std::string& name) {
    const std::string turned = TurnedCase(name);
    struct stat st {};
    if (turned.empty() || fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (fstatat(dir, turned.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return Listed(dir, turned) ? 0 : 1;
}

#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

std::atomic<FoldsCaseAnswer> g_foldsCaseAnswer{nullptr};
}  // namespace

bool FolderFoldsCase(const std::string& folder) {
    if (const FoldsCaseAnswer answer = g_foldsCaseAnswer.load()) return answer(folder);
    const std::string path = folder.empty() ? "." : folder;
    const int dir = OpenRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    int answer = -1;
    // A case-folding ext4 or f2fs folder says so.
    long flags = 0;
    if (::ioctl(dir, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL)) answer = 1;
    // The first entry with a letter, looked up with its case turned.
    if (answer < 0) {
        if (DIR* list = OpenListing(dir)) {
            for (int seen = 0; answer < 0 && seen < 256;) {
                const dirent* entry = ::readdir(list);
                if (!entry) break;
                const std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                ++seen;
                answer = TurnedNameIsTheSame(dir, name);
            }
            ::closedir(list);
        }
    }
    // The folder's own name in its parent, when both are on one device.
    if (answer < 0) {
        const int parent = OpenRetrying(dir, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat self {}, up {};
        if (parent >= 0 && ::fstat(dir, &self) == 0 && ::fstat(parent, &up) == 0 && self.st_dev == up.st_dev) {
            if (DIR* list = OpenListing(parent)) {
                while (const dirent* entry = ::readdir(list)) {
                    if (entry->d_ino != self.st_ino) continue;
                    struct stat st {};
                    const std::string name = entry->d_name;
                    if (name == "." || name == ".." || ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                        st.st_ino != self.st_ino)
                        continue;
                    answer = TurnedNameIsTheSame(parent, name);
                    break;
                }
                ::closedir(list);
            }
        }
        if (parent >= 0) ::close(parent);
    }
    // Nothing to look up: a file made for the question, and removed (a
    // folder whose names are asked about is one about to be written).
    if (answer < 0) {
        ScratchFile probe;
        if (probe.Create(path, ".case-probe-") == 0) answer = TurnedNameIsTheSame(dir, FileName(probe.Path()));
    }
    // A folder that takes no file: the file systems that never tell case apart.
    if (answer < 0) {
        struct statfs fs {};
        if (::fstatfs(dir, &fs) == 0) {
            const unsigned long type = static_cast<unsigned long>(fs.f_type);
            answer = type == 0x4d44ul /* FAT */ || type == 0x2011BAB0ul /* exFAT */ || type == 0x5346544eul /* NTFS */ ||
                     type == 0xFF534D42ul /* CIFS */ || type == 0xFE534D42ul /* SMB2 */;
        }
    }
    ::close(dir);
    return answer == 1;
}

void SetFoldsCaseAnswer(FoldsCaseAnswer answer) { g_foldsCaseAnswer.store(answer); }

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

int ExamineError(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
}

bool IsMissing(int examineError) { return examineError == ENOENT || examineError == ENOTDIR; }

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
    if (LocateDestination(a, &da) != 0 || LocateDestination(b, &db) != 0 || da.folderDevice != db.folderDevice ||
        da.folderInode != db.folderInode)
        return false;
    // Names that differ only by case are one where the folder folds case.
    return da.name == db.name || (EqualIgnoringCase(da.name, db.name) && FolderFoldsCase(da.folder));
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
