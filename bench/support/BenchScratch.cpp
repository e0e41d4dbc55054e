#include "bench/support/BenchScratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ReplacingFile.h"
#include "platform/Signals.h"
#include "platform/TextFormat.h"

namespace ostrel::bench {
namespace {

// What the handler reaches: the running child, the scratch folder and the
// folder that holds it (open descriptors, so no path is resolved then) and
// the folder's name. Changed only with the handled signals blocked.
std::atomic<pid_t> g_child{0};
std::atomic<int> g_folderFd{-1}, g_parentFd{-1};
char g_name[NAME_MAX + 1];
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Held while the child's pid or the folder changes hands, so the handler
// sees either before or after.
class SignalsHeld : public platform::SignalsHeld {
public:
    SignalsHeld() : platform::SignalsHeld(platform::EndingSignalSet(true)) {}
};

// Removes what the folder open as `fd` holds, folders `depth` levels deep
// at most. Async-signal-safe: getdents64, unlinkat, openat and close only.
// Removing entries while reading them may skip some, so it reads again
// until a pass removes nothing.
void EmptyFolder(int fd, int depth) {
    alignas(dirent64) char buffer[2048];
    for (bool removed = true; removed;) {
        removed = false;
        if (lseek(fd, 0, SEEK_SET) != 0) return;
        for (ssize_t n; (n = getdents64(fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                if (unlinkat(fd, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR || depth == 0) continue;
                if (const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); sub >= 0) {
                    EmptyFolder(sub, depth - 1);
                    close(sub);
                }
                if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
            }
        }
    }
}

// Ends the child and removes the folder; async-signal-safe. The handled
// signals are blocked (by the caller or as the handler's mask), so it
// runs once.
void CleanUp() {
    if (const pid_t child = g_child.exchange(0); child > 0) {
        kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    const int folder = g_folderFd.exchange(-1), parent = g_parentFd.exchange(-1);
    if (folder >= 0) {
        EmptyFolder(folder, 16);
        close(folder);
    }
    if (parent >= 0) {
        unlinkat(parent, g_name, AT_REMOVEDIR);
        close(parent);
    }
}

extern "C" void OnBenchEndingSignal(int sig) {
    CleanUp();
    platform::RemoveLiveTemporaries();
    platform::EndBySignal(sig);
}

void InstallHandlers() {
    const sigset_t ending = platform::EndingSignalSet(true);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&ending, sig) != 1) continue;
        struct sigaction old {};
        // A signal the driver was started ignoring (nohup) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnBenchEndingSignal;
        action.sa_mask = ending;
        sigaction(sig, &action, nullptr);
    }
}

[[noreturn]] void CannotMake(const std::filesystem::path& path, int err) {
    std::fprintf(stderr, "cannot make the scratch folder %s: %s\n", path.c_str(), platform::SystemReason(err).c_str());
    std::exit(1);
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(ec);
    if (ec) CannotMake(prefix, ec.value());
    path_ = parent / (prefix + std::to_string(getpid()));
    const std::string name = path_.filename().string();
    if (name.size() >= sizeof g_name) CannotMake(path_, ENAMETOOLONG);
    SignalsHeld held;
    if (g_parentFd.load() >= 0) CannotMake(path_, EEXIST);  // one per process
    const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) CannotMake(path_, errno);
    if (mkdirat(parentFd, name.c_str(), 0700) != 0 && errno != EEXIST) CannotMake(path_, errno);
    // One left by an earlier process with this pid is ours to empty; a link
    // or another user's folder is not.
    const int folderFd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (folderFd < 0) CannotMake(path_, errno);
    if (fstat(folderFd, &st) != 0 || st.st_uid != geteuid()) CannotMake(path_, EACCES);
    std::memcpy(g_name, name.c_str(), name.size() + 1);
    g_parentFd.store(parentFd);
    g_folderFd.store(folderFd);
    EmptyFolder(folderFd, 16);
    InstallHandlers();
}

ScratchFolder::~ScratchFolder() {
    SignalsHeld held;
    CleanUp();
}

int SpawnChild(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions, char* const argv[],
               char* const envp[]) {
    // The pid is known before a signal can ask for the child's end; the
    // child itself starts with the signal mask the driver had.
    SignalsHeld held;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &held.Previous());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int spawned = posix_spawnp(pid, file, actions, &attributes, argv, envp);
    posix_spawnattr_destroy(&attributes);
    if (spawned == 0) g_child.store(*pid);
    return spawned;
}

bool WaitChild(pid_t pid, int* status, rusage* usage) {
    // Waited for without reaping, so the pid cannot be taken by another
    // process while the handler may still send it SIGKILL.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0)
        if (errno != EINTR) return false;
    SignalsHeld held;
    g_child.store(0);
    pid_t reaped;
    while ((reaped = wait4(pid, status, 0, usage)) < 0 && errno == EINTR) {
    }
    return reaped == pid;
}

}  // namespace ostrel::bench
