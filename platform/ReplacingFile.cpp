#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FileReading.h"
#include "platform/Paths.h"
#include "platform/Signals.h"
#include "platform/TemporaryTable.h"

// In this order: the test seam with the calls it guards, the temporaries'
// names and files (their slots are TemporaryTable's), the handlers with the
// stop path, the writer with its sticky-folder check, a pair's commit, and
// the scratch files.
namespace ostrel::platform {
namespace {

namespace table = temporaries;
using table::HandledSignalsHeld;
using table::Slot;

constexpr char kMark[] = ".saving-";
constexpr char kKeptMark[] = ".old-";  // the name a pair's old file waits under where it cannot be exchanged
constexpr size_t kRandomChars = 6;

// ---- The test seam: a hook before each call that puts a file in place or
// takes one away.

std::atomic<int (*)(WriterCall)> g_hook{nullptr};

// 0 or an errno value.
int Seam(WriterCall call) {
    int (*hook)(WriterCall) = g_hook.load();
    return hook ? hook(call) : 0;
}
int Fsync(int fd) {
    if (const int err = Seam(WriterCall::kFlush)) {
        errno = err;
        return -1;
    }
    return fsync(fd);
}
int Rename(int folder, const char* from, const char* to) {
    if (const int err = Seam(WriterCall::kRename)) return err;
    return renameat(folder, from, folder, to) == 0 ? 0 : errno;
}
int Exchange(int folder, const char* a, const char* b) {
    if (const int err = Seam(WriterCall::kExchange)) return err;
    return renameat2(folder, a, folder, b, RENAME_EXCHANGE) == 0 ? 0 : errno;
}
// 0 or an errno value.
int Remove(int folder, const char* name) {
    if (const int err = Seam(WriterCall::kRemove)) return err;
    return unlinkat(folder, name, 0) == 0 ? 0 : errno;
}

// The folder's entries on the disk, after a rename in it. A file system
// that cannot flush a folder (or a folder that may not be read) is left
// as it is: the rename is done either way.
void FlushFolder(int folder) {
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    Fsync(fd);
    close(fd);
}

// The bytes of a file on the disk: 0 or an errno value. A file that
// cannot be flushed (EINVAL: the file system does not) counts as flushed.
int FlushFile(int fd) {
    if (Fsync(fd) == 0 || errno == EINVAL) return 0;
    return errno;
}

}  // namespace

void SetWriterHookForTesting(int (*hook)(WriterCall)) { g_hook.store(hook); }

namespace {

// ---- The temporaries' names and files.

// The name cut where `tail` more characters would pass the folder's limit
// (never inside a UTF-8 sequence).
std::string CutName(const std::string& name, size_t tail, size_t limit) {
    size_t keep = std::min(name.size(), limit > tail ? limit - tail : 0);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep);
}

// Fills `out` with kRandomChars characters of a file name.
void RandomChars(char* out) {
    unsigned char random[kRandomChars];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
        static std::atomic<unsigned> counter{0};
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long mix = (static_cast<unsigned long long>(now.tv_nsec) * 6364136223846793005ULL) ^
                                 (static_cast<unsigned long long>(getpid()) << 20) ^ ++counter;
        for (unsigned char& r : random) r = static_cast<unsigned char>(mix >>= 7);
    }
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (size_t i = 0; i < kRandomChars; ++i) out[i] = kAlphabet[random[i] % (sizeof kAlphabet - 1)];
}

// Makes a new file `name`, its last kRandomChars characters chosen here,
// in `folder`: its descriptor, or -1 with errno.
int CreateUnique(int folder, char* name, size_t randomAt, mode_t mode) {
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        RandomChars(name + randomAt);
        fd = OpenRetrying(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

// Makes a new file `stem` + random characters in `folder`, registered in a
// slot, with the signals held: 0 or an errno value. (The name is put
// together first: nothing is allocated while a slot is held.)
int CreateRegistered(int folder, const std::string& stem, const std::string& target, mode_t mode, int* fdOut,
                     int* slotOut, std::string* nameOut) {
    if (stem.size() + kRandomChars > NAME_MAX || target.size() > NAME_MAX) return ENAMETOOLONG;
    char name[NAME_MAX + 1] = {};
    std::memcpy(name, stem.data(), stem.size());
    int fd = -1, slot = -1;
    {
        HandledSignalsHeld held;
        slot = table::Claim();
        if (slot < 0) return table::Ending() ? EINTR : EMFILE;
        Slot& s = table::At(slot);
        s.owner = getpid();
        s.folder = folder;
        std::memcpy(s.target, target.c_str(), target.size() + 1);
        fd = CreateUnique(folder, name, stem.size(), mode);
        if (fd < 0) {
            const int err = errno;
            table::Release(slot);
            return err;
        }
        std::memcpy(s.temporary, name, sizeof name);
        s.fd.store(fd);
        table::GiveBack(slot);
    }
    *fdOut = fd;
    *slotOut = slot;
    *nameOut = name;
    return 0;
}

// Removes a registered file and frees its slot: false when a handler (or
// an exit's cleanup) has taken it, and may still use the folder.
bool RemoveRegistered(int slot, int folder) {
    HandledSignalsHeld held;
    if (!table::TakeLive(slot)) return false;
    Remove(folder, table::At(slot).temporary);
    table::Release(slot);
    return true;
}

// Writes every byte to the descriptor: 0 or an errno value.
int WriteAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        at += n;
        size -= size_t(n);
    }
    return 0;
}

// ---- The handlers and the stop path.

extern "C" void OnEndingSignal(int sig) {
    table::SetEnding();
    RemoveLiveTemporaries();
    EndBySignal(sig);
}

extern "C" void OnStopSignal(int) { EndStopped(); }

// The write that raised it fails with EPIPE or EFBIG.
extern "C" void OnWriteSignal(int) {}

bool IsOurs(void (*handler)(int)) {
    return handler == OnEndingSignal || handler == OnStopSignal || handler == OnWriteSignal;
}

// Installs `handler` where the signal is at its default or already ours:
// an ignored signal stays ignored, another's handler stays.
void Install(int sig, void (*handler)(int)) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    if (old.sa_flags & SA_SIGINFO) return;
    if (old.sa_handler != SIG_DFL && !IsOurs(old.sa_handler)) return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = table::HandledSignals();  // one cleanup at a time
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

extern "C" void RemoveAtExit() { RemoveLiveTemporaries(); }

void RemoveAtExitOnce() {
    static std::atomic<bool> set{false};
    if (!set.exchange(true)) std::atexit(RemoveAtExit);
}

}  // namespace

void RemoveLiveTemporaries() {
    // A signal taken in this thread meanwhile waits until every temporary
    // is gone (its handler would find the one being removed held).
    HandledSignalsHeld held;
    for (int slot = 0; slot < table::kSlots; ++slot) {
        if (table::TakeSettled(slot)) {
            Remove(table::At(slot).folder, table::At(slot).temporary);
            table::Release(slot);
        }
    }
}

void EndStopped() {
    // An ending signal taken in this thread from now on is never handled:
    // the process exits first, with the stop's work done.
    const sigset_t handled = table::HandledSignals();
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    table::SetEnding();
    const int kept = table::TakeKept();
    if (kept >= 0 && table::TakeSettled(kept)) {
        // What reached the file goes to the disk before it takes the
        // target's place; a file that cannot be flushed is not put there.
        const Slot& slot = table::At(kept);
        const int fd = slot.fd.load();
        if ((fd >= 0 && FlushFile(fd) != 0) || Rename(slot.folder, slot.temporary, slot.target) != 0)
            Remove(slot.folder, slot.temporary);
        else
            FlushFolder(slot.folder);
        table::Release(kept);
    }
    RemoveLiveTemporaries();
    _exit(1);
}

void RemoveTemporariesOnSignals() {
    // The stop signal, once it commits, keeps doing so: it is never ended
    // by the plain handler, not even for a moment.
    struct sigaction stop {};
    const bool commits = sigaction(kStopSignal, nullptr, &stop) == 0 && !(stop.sa_flags & SA_SIGINFO) &&
                         stop.sa_handler == OnStopSignal;
    for (int sig : kEndingSignals)
        if (!(commits && sig == kStopSignal)) Install(sig, OnEndingSignal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnEndingSignal);
    for (int sig : kWriteSignals) Install(sig, OnWriteSignal);
}

void CommitOnStopSignal() {
    // The stop signal's own handler first: a stop that comes while the
    // others are put in place commits as it would later.
    Install(kStopSignal, OnStopSignal);
    RemoveTemporariesOnSignals();
}

StopSignalHeld::StopSignalHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, kStopSignal);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

StopSignalHeld::~StopSignalHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

// ---- The writer.

namespace {
// Whether the folder's sticky bit keeps this process from renaming over
// the file `target` in it: the folder sticky, neither it nor the file ours,
// and no CAP_FOWNER (which root has). Then the rename fails only after all
// the writing.
bool StickyFolderKeeps(int folder, const struct stat& target) {
    struct stat dir {};
    if (::fstat(folder, &dir) != 0 || !(dir.st_mode & S_ISVTX)) return false;
    const uid_t self = ::geteuid();
    if (target.st_uid == self || dir.st_uid == self) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, caps) != 0) return self != 0;
    return !(caps[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER));
}
}  // namespace

ReplacingFile::~ReplacingFile() { Discard(); }

int ReplacingFile::Open(const std::string& path) {
    Discard();
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return EISDIR;
    if (exists && !S_ISREG(st.st_mode)) {  // a device or a pipe: opened when first written
        writing_ = target_ = path;
        open_ = inPlace_ = true;
        return 0;
    }
    Destination where;
    if (const int located = LocateDestination(path, &where)) return located;
    if (exists && ::access(where.path.c_str(), W_OK) != 0) return errno;

    const int folder = ::open(where.folder.empty() ? "." : where.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno;
    if (exists && StickyFolderKeeps(folder, st)) {
        ::close(folder);
        return kFolderDeniesReplacing;
    }
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    const size_t nameLimit = limit > 0 ? std::min<size_t>(size_t(limit), NAME_MAX) : NAME_MAX;
    RemoveAtExitOnce();

    const std::string stem = CutName(where.name, sizeof kMark - 1 + kRandomChars, nameLimit) + kMark;
    std::string name;
    int fd = -1, slot = -1;
    if (const int err = CreateRegistered(folder, stem, where.name, exists ? 0600 : 0666, &fd, &slot, &name)) {
        ::close(folder);
        // The file may be written, but no file may be made beside it.
        return exists && (err == EACCES || err == EPERM) ? kFolderDeniesReplacing : err;
    }
    fd_ = fd;
    slot_ = slot;
    folder_ = folder;
    writing_ = where.folder + name;
    target_ = where.path;
    open_ = true;
    if (!exists) return 0;

    // A replaced file keeps its owner and group where this process may
    // give them (the group alone where it may give only that); a set-id
    // file that cannot keep both loses its set-id bits, so that another
    // user's program never becomes one of ours.
    struct stat now {};
    if (::fstat(fd_, &now) != 0) {
        const int err = errno;
        Discard();
        return err;
    }
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) && ::fchown(fd_, st.st_uid, st.st_gid) != 0)
        ::fchown(fd_, uid_t(-1), st.st_gid);
    mode_t mode = st.st_mode & 07777;
    if (::fstat(fd_, &now) != 0 || now.st_uid != st.st_uid || now.st_gid != st.st_gid) mode &= ~mode_t(S_ISUID | S_ISGID);
    // A file system that cannot set the mode is taken as it is only when
    // it is what was asked.
    if (::fchmod(fd_, mode) != 0 && (::fstat(fd_, &now) != 0 || (now.st_mode & 07777) != mode)) {
        const int err = errno;
        Discard();
        return err ? err : EPERM;
    }
    return 0;
}

int ReplacingFile::OpenInPlace() {
    fd_ = OpenRetrying(AT_FDCWD, writing_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);  // a pipe waits for its reader
    return fd_ < 0 ? errno : 0;
}

int ReplacingFile::Descriptor() {
    if (!open_ || prepared_) {
        errno = EBADF;
        return -1;
    }
    if (fd_ < 0 && inPlace_ && OpenInPlace() != 0) return -1;
    return fd_;
}

std::FILE* ReplacingFile::Stream() {
    if (!stream_ && Descriptor() >= 0) stream_ = ::fdopen(fd_, "wb");
    return stream_;
}

int ReplacingFile::Put(const void* data, size_t size) {
    if (writeError_) return writeError_;
    std::FILE* stream = Stream();
    if (!stream) return errno ? errno : EBADF;
    // A failed flush inside fwrite may still count every byte as written:
    // the stream's flag tells it, and errno is still the write's.
    errno = 0;
    if (std::fwrite(data, 1, size, stream) != size || std::ferror(stream)) NoteWriteFailure(errno);
    return writeError_;
}

void ReplacingFile::NoteWriteFailure(int err) {
    if (!writeError_) writeError_ = err ? err : EIO;
}

int ReplacingFile::Write(const void* data, size_t size) {
    if (Descriptor() < 0) return errno;
    int err = 0;
    if (stream_ && std::fflush(stream_) != 0) err = errno ? errno : EIO;
    if (!err) err = WriteAll(fd_, data, size);
    if (err) NoteWriteFailure(err);
    return err;
}

int ReplacingFile::Prepare() {
    if (!open_) return EBADF;
    if (prepared_) return 0;
    // The first write failure a caller noted is the run's reason: the
    // stream's flag keeps none.
    int err = writeError_;
    if (stream_ && !err) {
        errno = 0;
        const bool failed = std::ferror(stream_) != 0;
        if (std::fflush(stream_) != 0 || failed) err = errno ? errno : EIO;
    }
    if (!err && fd_ >= 0 && !inPlace_) err = FlushFile(fd_);
    if (slot_ >= 0) {  // the stop signal no longer flushes the file: it is closed now
        HandledSignalsHeld held;
        if (!table::TakeLive(slot_)) {
            LeaveToTaker();
            return EINTR;
        }
        table::At(slot_).fd.store(-1);
        table::GiveBack(slot_);
    }
    if (stream_) {
        errno = 0;
        if (std::fclose(stream_) != 0 && !err) err = errno ? errno : EIO;
    } else if (fd_ >= 0 && ::close(fd_) != 0 && !err) {
        err = errno;
    }
    stream_ = nullptr;
    fd_ = -1;
    if (err) {
        Discard();
        return err;
    }
    prepared_ = true;
    return 0;
}

int ReplacingFile::Commit() {
    if (const int err = Prepare()) return err;
    if (slot_ >= 0) {
        HandledSignalsHeld held;
        if (!table::TakeLive(slot_)) {  // a handler has it: the process is ending
            LeaveToTaker();
            return EINTR;
        }
        if (const int err = Rename(folder_, table::At(slot_).temporary, table::At(slot_).target)) {
            table::GiveBack(slot_);
            Discard();
            return err;
        }
        table::Release(slot_);
        slot_ = -1;
        FlushFolder(folder_);
    }
    Reset();
    return 0;
}

void ReplacingFile::Discard() {
    if (slot_ >= 0) {
        if (!RemoveRegistered(slot_, folder_)) {
            LeaveToTaker();
            return;
        }
        slot_ = -1;
    }
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    Reset();
}

void ReplacingFile::LeaveToTaker() {
    stream_ = nullptr;
    fd_ = folder_ = slot_ = -1;
    Reset();
}

void ReplacingFile::Reset() {
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    open_ = inPlace_ = prepared_ = false;
    writeError_ = 0;
    writing_.clear();
    target_.clear();
}

void ReplacingFile::KeepOnStop() {
    if (slot_ >= 0) table::MarkKept(slot_);
}

// ---- A pair's commit.

namespace {

// Where a pair's first file had an old file before it took its place.
enum class OldFile { kNone, kExchanged, kSetAside };

// Puts the first of a pair in place, its slot held: 0, or an errno value
// and the target as it was (but for an old file that could not be put
// back). The old file, when there is one, changes places with the
// temporary; where the file system cannot exchange two names it is first
// set aside under `kept` (its random characters chosen here), a name of its
// own that no handler removes. `old` says where the old file is at the
// end, also after a failure: under `kept` when it could not be put back.
int PutFirstInPlace(int folder, const Slot& slot, char* kept, size_t randomAt, OldFile* old) {
    int err = Exchange(folder, slot.temporary, slot.target);
    if (err == 0) {
        *old = OldFile::kExchanged;
        return 0;
    }
    if (err != ENOENT) {  // cannot exchange (a FAT folder): the old file goes aside first
        const int placeholder = CreateUnique(folder, kept, randomAt, 0600);
        if (placeholder < 0) return errno;
        close(placeholder);
        err = Rename(folder, slot.target, kept);
        if (err == 0) {
            *old = OldFile::kSetAside;
            err = Rename(folder, slot.temporary, slot.target);
            // Put back; where even that fails, the old file stays under
            // its own name.
            if (err != 0 && Rename(folder, kept, slot.target) == 0) *old = OldFile::kNone;
            return err;
        }
        Remove(folder, kept);
        if (err != ENOENT) return err;
    }
    *old = OldFile::kNone;  // nothing to keep aside
    return Rename(folder, slot.temporary, slot.target);
}

}  // namespace

namespace {

// The files a pair's commit leaves under names of their own, gathered in
// plain buffers while the slots are held (nothing allocated there).
class LeftFiles {
public:
    // A file `name` in the first's folder (`second` false) or the second's.
    void Add(LeftFile::Holds holds, bool second, const char* name) {
        if (count_ == kMost) return;
        Entry& e = entries_[count_++];
        e.holds = holds;
        e.second = second;
        std::memcpy(e.name, name, std::strlen(name) + 1);
    }
    // Removes `name` from `folder`: where it cannot be removed, it is left
    // and said as holding `holds`.
    void RemoveOrLeave(int folder, const char* name, LeftFile::Holds holds, bool second) {
        const int err = Remove(folder, name);
        if (err != 0 && err != ENOENT) Add(holds, second, name);
    }
    // Their encoding (see CommitBoth), with the folders the caller named.
    std::string Encoded(const std::string& firstFolder, const std::string& secondFolder) const {
        std::string out;
        for (int i = 0; i < count_; ++i) {
            out += char(entries_[i].holds);
            out += (entries_[i].second ? secondFolder : firstFolder) + entries_[i].name;
            out += '\0';
        }
        return out;
    }

private:
    static constexpr int kMost = 3;
    struct Entry {
        LeftFile::Holds holds;
        bool second;
        char name[NAME_MAX + 1];
    };
    Entry entries_[kMost] = {};
    int count_ = 0;
};

}  // namespace

std::vector<LeftFile> DecodeLeftFiles(const std::string& left) {
    std::vector<LeftFile> files;
    for (size_t at = 0; at < left.size();) {
        const size_t end = std::min(left.find('\0', at), left.size());
        if (end > at) files.push_back({LeftFile::Holds(left[at]), left.substr(at + 1, end - at - 1)});
        at = end + 1;
    }
    return files;
}

int CommitBoth(ReplacingFile& first, ReplacingFile& second, std::string* left) {
    using Holds = LeftFile::Holds;
    if (left) left->clear();
    int err = first.Prepare();
    if (!err) err = second.Prepare();
    if (err || first.slot_ < 0 || second.slot_ < 0) {  // a failure, or a device: nothing to put back
        if (!err) err = first.Commit();
        if (!err) return second.Commit();
        first.Discard();
        second.Discard();
        return err;
    }
    // The name the first's old file waits under where the folder cannot
    // exchange two names, put together before the slots are held.
    const Slot& a = table::At(first.slot_);
    const Slot& b = table::At(second.slot_);
    char kept[NAME_MAX + 1] = {};
    const size_t cut = std::strlen(a.temporary) - (sizeof kMark - 1 + kRandomChars);
    std::memcpy(kept, a.temporary, cut);
    std::memcpy(kept + cut, kKeptMark, sizeof kKeptMark - 1);
    const size_t randomAt = cut + sizeof kKeptMark - 1;
    // A file left under a name of its own is said by its path in the
    // folder the caller named.
    const std::string firstFolder = FolderOf(first.writing_), secondFolder = FolderOf(second.writing_);
    LeftFiles leftFiles;

    // Both slots are held until the pair has settled: a handler in another
    // thread waits for them, so it never removes a temporary that holds an
    // old file, nor one of the pair while the other is in place.
    HandledSignalsHeld held;
    if (!table::TakeLive(first.slot_)) {  // a handler has it: the process is ending
        first.LeaveToTaker();
        second.Discard();
        return EINTR;
    }
    if (!table::TakeLive(second.slot_)) {
        second.LeaveToTaker();
        table::GiveBack(first.slot_);
        first.Discard();
        return EINTR;
    }
    OldFile old = OldFile::kNone;
    err = PutFirstInPlace(first.folder_, a, kept, randomAt, &old);
    if (err) {
        // Neither is in place; an old file that could not be put back is
        // said, and so is a new one that cannot be removed.
        if (old == OldFile::kSetAside) leftFiles.Add(Holds::kFirstsOld, false, kept);
        leftFiles.RemoveOrLeave(first.folder_, a.temporary, Holds::kFirstsNew, false);
        leftFiles.RemoveOrLeave(second.folder_, b.temporary, Holds::kSecondsNew, true);
    } else {
        FlushFolder(first.folder_);
        err = Rename(second.folder_, b.temporary, b.target);
        if (err == 0) {
            FlushFolder(second.folder_);
            // The pair is in place; an old file that cannot be removed now
            // is left under its own name, and said.
            if (old == OldFile::kExchanged) leftFiles.RemoveOrLeave(first.folder_, a.temporary, Holds::kFirstsOld, false);
            if (old == OldFile::kSetAside) leftFiles.RemoveOrLeave(first.folder_, kept, Holds::kFirstsOld, false);
        } else {
            // The second cannot follow: the first's old file back, or none
            // where there was none. Where the old file cannot be put back
            // it stays under the name it has (never removed), and is said;
            // so is a new file that cannot be removed, wherever it is.
            if (old == OldFile::kExchanged) {
                if (Exchange(first.folder_, a.temporary, a.target) != 0) leftFiles.Add(Holds::kFirstsOld, false, a.temporary);
                else leftFiles.RemoveOrLeave(first.folder_, a.temporary, Holds::kFirstsNew, false);
            }
            if (old == OldFile::kSetAside && Rename(first.folder_, kept, a.target) != 0)
                leftFiles.Add(Holds::kFirstsOld, false, kept);
            if (old == OldFile::kNone) leftFiles.RemoveOrLeave(first.folder_, a.target, Holds::kFirstsNew, false);
            FlushFolder(first.folder_);
            leftFiles.RemoveOrLeave(second.folder_, b.temporary, Holds::kSecondsNew, true);
        }
    }
    table::Release(first.slot_);
    table::Release(second.slot_);
    first.slot_ = second.slot_ = -1;
    first.Reset();
    second.Reset();
    if (left) *left = leftFiles.Encoded(firstFolder, secondFolder);
    return err;
}

// ---- The program's own scratch files.

int ScratchFile::Create(const std::string& folder, const std::string& prefix) {
    Remove();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    RemoveAtExitOnce();
    std::string name;
    if (const int err = CreateRegistered(dir, prefix, "", 0600, &fd_, &slot_, &name)) {
        ::close(dir);
        return err;
    }
    folder_ = dir;
    path_ = JoinPath(folder, name);
    return 0;
}

int ScratchFile::Write(const void* data, size_t size) {
    if (fd_ < 0) return EBADF;
    return WriteAll(fd_, data, size);
}

int ScratchFile::Close() {
    if (fd_ < 0) return 0;
    if (slot_ >= 0) table::At(slot_).fd.store(-1);
    const int closed = ::close(fd_);
    fd_ = -1;
    return closed == 0 ? 0 : errno;
}

void ScratchFile::Remove() {
    Close();
    if (slot_ >= 0 && !RemoveRegistered(slot_, folder_)) folder_ = -1;  // left open to the handler that took it
    slot_ = -1;
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    path_.clear();
}

}  // namespace ostrel::platform
