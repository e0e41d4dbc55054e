#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/Paths.h"

namespace ostrel::platform {
namespace {

// The live temporaries, where a signal handler can reach them without
// allocating: the folder's descriptor and the names in it. A slot is
// claimed (kFilling) and filled with the signals held, then made kLive.
// A forked child that has not run another program yet shares the table
// but not the files: only the process that made a temporary removes it.
enum SlotState : int { kFree, kFilling, kLive };
struct Slot {
    std::atomic<int> state{kFree};
    pid_t owner = 0;
    int folder = -1;
    char temporary[NAME_MAX + 1] = {};
    char target[NAME_MAX + 1] = {};
};
constexpr int kSlots = 64;
Slot g_slots[kSlots];
std::atomic<int> g_keptSlot{-1};  // the slot the stop signal commits
static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers read the slots");

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr char kMark[] = ".saving-";
constexpr size_t kRandomChars = 6;

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    sigaddset(&set, kStopSignal);
    return set;
}

// The handled signals wait while a temporary is made, put in place or
// removed, so that none is left between the file and its slot.
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = HandledSignals();
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

int ClaimSlot() {
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) return i;
    }
    return -1;
}

void ReleaseSlot(int slot) {
    int kept = slot;
    g_keptSlot.compare_exchange_strong(kept, -1);
    g_slots[slot].state.store(kFree);
}

// The temporary's name: the target's, cut where the mark and the random
// characters would pass the folder's limit (never inside a UTF-8
// sequence), then the mark and the random characters.
std::string TemporaryName(const std::string& name, size_t limit) {
    const size_t tail = sizeof kMark - 1 + kRandomChars;
    size_t keep = std::min(name.size(), limit > tail ? limit - tail : 0);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    unsigned char random[kRandomChars];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
        static unsigned counter = 0;
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long mix = (static_cast<unsigned long long>(now.tv_nsec) * 6364136223846793005ULL) ^
                                 (static_cast<unsigned long long>(getpid()) << 20) ^ ++counter;
        for (unsigned char& r : random) r = static_cast<unsigned char>(mix >>= 7);
    }
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out = name.substr(0, keep) + kMark;
    for (unsigned char r : random) out += kAlphabet[r % (sizeof kAlphabet - 1)];
    return out;
}

extern "C" void OnEndingSignal(int sig) {
    RemoveLiveTemporaries();
    // End as the signal would have ended the process.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + sig);  // not reached
}

extern "C" void OnStopSignal(int) { EndStopped(); }

void Install(int sig, void (*handler)(int)) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = HandledSignals();  // one cleanup at a time
    sigaction(sig, &action, nullptr);
}

extern "C" void RemoveAtExit() { RemoveLiveTemporaries(); }

}  // namespace

void RemoveLiveTemporaries() {
    const pid_t self = getpid();
    for (Slot& slot : g_slots) {
        int live = kLive;
        if (slot.state.load() == kLive && slot.owner == self && slot.state.compare_exchange_strong(live, kFilling)) {
            unlinkat(slot.folder, slot.temporary, 0);
            slot.state.store(kFree);
        }
    }
}

void EndStopped() {
    const int kept = g_keptSlot.exchange(-1);
    if (kept >= 0) {
        Slot& slot = g_slots[kept];
        int live = kLive;
        if (slot.state.load() == kLive && slot.owner == getpid() &&
            slot.state.compare_exchange_strong(live, kFilling)) {
            if (renameat(slot.folder, slot.temporary, slot.folder, slot.target) != 0)
                unlinkat(slot.folder, slot.temporary, 0);
            slot.state.store(kFree);
        }
    }
    RemoveLiveTemporaries();
    _exit(1);
}

void RemoveTemporariesOnSignals() {
    for (int sig : kEndingSignals) Install(sig, OnEndingSignal);
}

void CommitOnStopSignal() {
    RemoveTemporariesOnSignals();
    Install(kStopSignal, OnStopSignal);
}

StopSignalHeld::StopSignalHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, kStopSignal);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

StopSignalHeld::~StopSignalHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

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
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    const size_t nameLimit = limit > 0 ? std::min<size_t>(size_t(limit), NAME_MAX) : NAME_MAX;

    static std::atomic<bool> atExitSet{false};
    if (!atExitSet.exchange(true)) std::atexit(RemoveAtExit);

    int err = 0;
    {
        SignalsHeld held;
        const int slot = ClaimSlot();
        if (slot < 0) {
            err = EMFILE;
        } else {
            Slot& s = g_slots[slot];
            std::string name;
            int fd = -1;
            for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
                name = TemporaryName(where.name, nameLimit);
                fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
                if (fd < 0 && errno != EEXIST) break;
            }
            if (fd < 0) {
                err = errno;
                ReleaseSlot(slot);
            } else {
                s.owner = getpid();
                s.folder = folder;
                std::memcpy(s.temporary, name.c_str(), name.size() + 1);
                std::memcpy(s.target, where.name.c_str(), where.name.size() + 1);
                s.state.store(kLive);
                slot_ = slot;
                fd_ = fd;
                folder_ = folder;
                writing_ = where.folder + name;
                target_ = where.path;
                open_ = true;
            }
        }
    }
    if (err) {
        ::close(folder);
        return err;
    }
    // A replaced file keeps its permissions (a new one was made with the
    // usual ones); a file system that cannot set them is taken as it is
    // only when they are what was asked.
    if (exists) {
        const mode_t mode = st.st_mode & 07777;
        struct stat now {};
        if (::fchmod(fd_, mode) != 0 && (::fstat(fd_, &now) != 0 || (now.st_mode & 07777) != mode)) {
            err = errno;
            Discard();
            return err ? err : EPERM;
        }
    }
    return 0;
}

int ReplacingFile::OpenInPlace() {
    fd_ = ::open(writing_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    return fd_ < 0 ? errno : 0;
}

int ReplacingFile::Descriptor() {
    if (!open_) {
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

int ReplacingFile::Write(const void* data, size_t size) {
    if (Descriptor() < 0) return errno;
    if (stream_ && std::fflush(stream_) != 0) return errno ? errno : EIO;
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        at += n;
        size -= size_t(n);
    }
    return 0;
}

int ReplacingFile::Commit() {
    if (!open_) return EBADF;
    int err = 0;
    if (stream_) {
        errno = 0;
        const bool failed = std::ferror(stream_) != 0;
        if (std::fflush(stream_) != 0 || failed) err = errno ? errno : EIO;
        errno = 0;
        if (std::fclose(stream_) != 0 && !err) err = errno ? errno : EIO;
    } else if (fd_ >= 0 && ::close(fd_) != 0) {
        err = errno;
    }
    stream_ = nullptr;
    fd_ = -1;
    if (!err && slot_ >= 0) {
        SignalsHeld held;
        if (renameat(folder_, g_slots[slot_].temporary, folder_, g_slots[slot_].target) != 0) {
            err = errno;
        } else {
            ReleaseSlot(slot_);
            slot_ = -1;
        }
    }
    if (err) {
        Discard();
        return err;
    }
    Reset();
    return 0;
}

void ReplacingFile::Discard() {
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (slot_ >= 0) {
        SignalsHeld held;
        // The slot may have been emptied by RemoveLiveTemporaries already.
        int live = kLive;
        if (g_slots[slot_].state.compare_exchange_strong(live, kFilling)) {
            unlinkat(folder_, g_slots[slot_].temporary, 0);
            ReleaseSlot(slot_);
        }
        slot_ = -1;
    }
    Reset();
}

void ReplacingFile::Reset() {
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    open_ = inPlace_ = false;
    writing_.clear();
    target_.clear();
}

void ReplacingFile::KeepOnStop() {
    if (slot_ >= 0) g_keptSlot.store(slot_);
}

}  // namespace ostrel::platform
