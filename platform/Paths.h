#pragma once
// Paths use '/'. Folder settings end with '/'; file names join to them
// through JoinPath only. Nothing here changes a caller's path.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace ostrel::platform {

// folder + file, with exactly one '/' between them when the folder is not
// empty; an empty folder gives the file name alone.
std::string JoinPath(std::string_view folder, std::string_view file);

// The folder as a setting: with a trailing '/', or empty when empty.
std::string AsFolder(std::string_view folder);

// The part after the last '/'.
std::string FileName(std::string_view path);
// The folder part including its trailing '/', or "" when there is none.
std::string FolderOf(std::string_view path);
// The file name cut before its last '.', unless that '.' is its first
// character ("a.b.bmp" -> "a.b", ".hidden" -> ".hidden").
std::string FileStem(std::string_view path);
// The path with the file name's last extension replaced by `extension`
// (given without the dot), or appended when there is none.
std::string ReplaceExtension(std::string_view path, std::string_view extension);

// The file type: the last extension of the file name, in lower case, without
// the dot ("Foo.TIF" -> "tif"); "" when there is none.
std::string FileType(std::string_view path);
// FileType(path) == type, compared without case (type given without the dot).
bool HasFileType(std::string_view path, std::string_view type);

bool FileExists(const std::string& path);
// Why `path` cannot be examined (stat): 0 when it can, else the errno.
int ExamineError(const std::string& path);
// Nothing is there: the path or a folder on its way is missing (ENOENT,
// ENOTDIR). A file that is there but cannot be examined (a folder on the
// way that may not be searched, a loop of links) is not missing.
bool IsMissing(int examineError);

// The folder of the running program, without a trailing '/' ("" when the
// system cannot tell).
std::string ProgramDir();
// Whether an input read once through from its start comes to an end: a
// regular file or a pipe (a FIFO, a shell's pipe), not a device such as
// /dev/zero. False too when the path names nothing or the descriptor is
// not open.
bool IsFileOrPipe(const std::string& path);
bool IsFileOrPipe(int fd);
// Whether both paths name one existing file, however spelt (links,
// "./", other folders, hard links).
bool SameFile(const std::string& a, const std::string& b);

// Where writing to a path lands: symbolic links at the end of the path are
// followed (writing replaces a link's target, not the link), and the file
// is known by its folder's identity and its name there, so a file that
// does not exist yet has an identity too.
struct Destination {
    std::string path;    // the path with the final links followed
    std::string folder;  // its folder part as written ("" for the current folder), with the trailing '/'
    std::string name;    // the name in that folder
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
};
// 0, or an errno value: ENOENT or ENOTDIR when the folder is not there,
// EISDIR when the path names a folder ("x/", "x/.", ".."), ELOOP for
// links without end, ENAMETOOLONG.
int LocateDestination(const std::string& path, Destination* where);

// Whether writing to `a` and to `b` lands in one file, existing or not,
// however spelt ("./", "../x/", a doubled slash, a linked folder, a link to
// the file, a hard link, or names differing only by case in a folder that
// does not tell them apart): an output must never replace an input or
// another output. Equal texts always do.
bool SameDestination(const std::string& a, const std::string& b);

// Whether a folder takes names that differ only by case for one name (FAT,
// exFAT, a case-folding ext4 folder), asked of the folder itself: its
// case-folding flag, or an entry looked up with its case changed, or the
// folder's own name so in its parent, or a file made for the question and
// removed at once; the file system's type only when none of these can
// tell. False for a folder that cannot be asked, and for one that lists
// two entries named alike but for case.
bool FolderFoldsCase(const std::string& folder);
// Tests put their own answer in place of the folders' (null: the folders').
using FoldsCaseAnswer = bool (*)(const std::string& folder);
void SetFoldsCaseAnswer(FoldsCaseAnswer answer);

}  // namespace ostrel::platform
