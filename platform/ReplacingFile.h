#pragma once
// One output written in place of what was there. The bytes go to a
// temporary file beside the target (in the target's folder, after the
// links at the end of its path are followed, so a link stays a link and
// its target is replaced), and Commit renames the temporary over the
// target only when every byte was written: a failed run, a Discard or the
// destructor leaves the old file as it was and no temporary. Devices and
// pipes have no file to replace and are written in place.
//
// The temporary is named "<name>.saving-XXXXXX" in the target's folder,
// with the name shortened (at a character's boundary) when that would pass
// the folder's limit, so every name that can be saved can be written.
//
// Commit flushes the bytes to the disk before the rename and the folder
// after it, so a crash of the machine leaves the old file or the new one.
// A replaced file keeps its mode, and its owner and group where the
// process may give them; when it may not, the set-user-id and set-group-id
// bits are dropped (a file of another user's never becomes a set-id file of
// ours).
//
// Signals: after RemoveTemporariesOnSignals(), every signal whose default
// ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1,
// SIGUSR2, SIGXCPU, ...) removes every live temporary of the process and
// ends it by the signal, as it would have ended without the handler.
// SIGPIPE and SIGXFSZ end nothing: the write fails (EPIPE, EFBIG) and the
// run goes the way of a full disk. A handler taken while another thread
// makes a temporary, puts one in place or removes one waits until that
// thread is done, however long it takes. After CommitOnStopSignal() the
// stop signal (SIGUSR1) also puts the one file marked KeepOnStop in its
// target's place with the bytes that reached it, removes the other
// temporaries and ends the process with status 1 at once, whatever it is
// doing; a program blocks the stop signal (StopSignalHeld) while it writes
// a piece that must be whole.
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace ostrel::platform {

inline constexpr int kStopSignal = SIGUSR1;

// Open's answer for a file that may be written in a folder that does not
// let a file be made beside it, or in a sticky folder (mode 1777) where it
// is another user's, so it cannot be replaced (not an errno value;
// FileWriting's WriteErrorReason words it).
inline constexpr int kFolderDeniesReplacing = 0x10000;

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();  // an uncommitted temporary is removed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Starts writing `path`: 0, or an errno value (ENOENT or ENOTDIR for a
    // missing folder, EISDIR for a folder, EACCES for a file that may not be
    // written, ENAMETOOLONG, EMFILE when 64 temporaries are live already),
    // or kFolderDeniesReplacing. A new file gets the usual permissions.
    int Open(const std::string& path);
    bool IsOpen() const { return open_; }
    // A device or a pipe, written in place.
    bool InPlace() const { return inPlace_; }
    // What the writes go to, by name: the temporary (or the device), for
    // writers that open files by name and write them wholly themselves.
    const std::string& WritingPath() const { return writing_; }
    // The file the temporary replaces (the links followed).
    const std::string& TargetPath() const { return target_; }

    // The descriptor of the file being written (-1 with errno on failure).
    int Descriptor();
    // A stdio stream on it, made on the first call and closed by Commit or
    // Discard (null with errno when it cannot be made).
    std::FILE* Stream();
    // Writes all `size` bytes through Stream(): 0, or the errno of the
    // first write that failed (kept as by NoteWriteFailure; nothing is
    // written after it). The stream's own flag keeps no reason, and a
    // flush whose write failed drops its bytes, so a later Prepare could
    // only guess.
    int Put(const void* data, size_t size);
    // A write of the caller's own to Stream() or Descriptor() failed with
    // `err` (0: EIO): Prepare and Commit fail with the first one noted.
    void NoteWriteFailure(int err);
    // The first write failure noted (0: none).
    int WriteFailure() const { return writeError_; }
    // Writes all `size` bytes straight to the descriptor (after what the
    // stream holds): 0 or an errno value (noted as by NoteWriteFailure). Bytes written so reach the file
    // at once, which is what a stop signal keeps.
    int Write(const void* data, size_t size);

    // Flushes the bytes to the disk and closes: 0, or an errno value, and
    // then the temporary is removed. Commit does it when it was not done.
    int Prepare();
    // Prepares, then puts the temporary in place and flushes the folder: 0,
    // or an errno value, and then the temporary is removed and the target
    // left as it was.
    int Commit();
    // Removes the temporary; the target stays as it was.
    void Discard();

    // This file's temporary takes the target's place on the stop signal
    // (or EndStopped); one file per process, the last one marked.
    void KeepOnStop();

private:
    friend int CommitBoth(ReplacingFile& first, ReplacingFile& second, std::string* left);
    int OpenInPlace();
    void Reset();
    // The slot was taken by a handler or an exit's cleanup, which may still
    // use the folder and the file: they are left open (the process is
    // ending) and forgotten here.
    void LeaveToTaker();
    bool open_ = false, inPlace_ = false, prepared_ = false;
    int fd_ = -1, folder_ = -1, slot_ = -1;
    int writeError_ = 0;
    std::FILE* stream_ = nullptr;
    std::string writing_, target_;
};

// A file a pair's commit left under a name of its own: it could not be
// removed, or not put back.
struct LeftFile {
    enum class Holds : char {
        kFirstsOld = 'o',   // the first's old file (not put back after a failure, or not removed after the commit)
        kFirstsNew = 'n',   // the first's new file, after a failure (at its target where it had no old file)
        kSecondsNew = 's',  // the second's new file, after a failure
    };
    Holds holds;
    std::string path;
};

// Two files that belong together (a sequence and its header) put in place
// so that an old pair stays a pair: both are prepared first (the bytes on
// the disk), then the first takes its target's place with the old file
// kept aside (exchanged with the temporary, or, where the file system
// cannot exchange two names, as on FAT, renamed to "<name>.old-XXXXXX"
// first), and when the second cannot follow the first's old file is put
// back (where even that fails it stays under the name it has). 0 or an
// errno value; on failure both temporaries are removed. An ending signal
// taken by another thread meanwhile waits until the pair has settled, so
// it never parts the pair nor removes the old file kept aside.
// `left`, when given, is set to every file the commit left ("" when none),
// for OldFileLeftText to word or DecodeLeftFiles to read: after a pair put
// in place, the first's old file when it could not be removed; after a
// failure, the first's old file when it could not be put back (the target
// then holds the new file, or none where the new one could not take its
// place either), and a new file of either that could not be removed (the
// first's at its target where it had no old file). Each file is one
// letter (LeftFile::Holds), its path in the folder the caller named, and
// a NUL.
int CommitBoth(ReplacingFile& first, ReplacingFile& second, std::string* left = nullptr);
// The files in CommitBoth's `left`, in the order it left them.
std::vector<LeftFile> DecodeLeftFiles(const std::string& left);

// A file of the program's own (a configuration handed to another
// program), made under a fresh name and removed by the destructor, by
// Remove, and by the signals as the temporaries are.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile() { Remove(); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Makes "<folder>/<prefix>XXXXXX" (six random characters), open for
    // writing: 0 or an errno value.
    int Create(const std::string& folder, const std::string& prefix);
    const std::string& Path() const { return path_; }
    // Writes all bytes: 0 or an errno value.
    int Write(const void* data, size_t size);
    // Closes the descriptor; the file stays until Remove: 0 or an errno value.
    int Close();
    void Remove();

private:
    int fd_ = -1, folder_ = -1, slot_ = -1;
    std::string path_;
};

// Every signal whose default ends the process removes every live
// temporary and ends the process by the signal; SIGPIPE and SIGXFSZ make
// the write fail instead. Signals the process was started ignoring stay
// ignored, and a handler someone else installed stays. One call at a
// program's start, before its threads.
void RemoveTemporariesOnSignals();
// RemoveTemporariesOnSignals, and the stop signal ends the process through
// EndStopped: its handler is put in place first, and a later
// RemoveTemporariesOnSignals leaves it there.
void CommitOnStopSignal();
// What the stop signal does, also callable outside its handler (a failed
// run is no stop: it discards instead): the file marked KeepOnStop takes its
// target's place, every other temporary is removed, and the process exits
// with status 1. An ending signal taken in the calling thread meanwhile is
// never handled (the process exits first). Async-signal-safe.
[[noreturn]] void EndStopped();
// Removes every live temporary, for an exit that runs no destructors; an
// ending signal taken in the calling thread meanwhile is handled after.
// Async-signal-safe.
void RemoveLiveTemporaries();

// The stop signal waits while this lives: a piece written under it is
// whole in the file whenever the stop is taken.
class StopSignalHeld {
public:
    StopSignalHeld();
    ~StopSignalHeld();
    StopSignalHeld(const StopSignalHeld&) = delete;
    StopSignalHeld& operator=(const StopSignalHeld&) = delete;

private:
    sigset_t previous_;
};

// Test seam: the calls of the writer that put files in place or take them
// away. A hook set here runs before each of them, in the thread making it
// (in a signal handler too), and may fail it with an errno value (0: the
// call is made). Null: no hook.
enum class WriterCall { kFlush, kExchange, kRename, kRemove };
void SetWriterHookForTesting(int (*hook)(WriterCall call));

}  // namespace ostrel::platform
