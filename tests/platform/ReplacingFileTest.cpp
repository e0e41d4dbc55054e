#include <gtest/gtest.h>

#include <grp.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileWriting.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::platform;
using namespace std::string_literals;
using ostrel::test::FolderEntries;
using ostrel::test::ReadText;
using ostrel::test::TempDir;
using ostrel::test::WriteText;

namespace {
int WriteText(ReplacingFile& file, const std::string& text) { return file.Write(text.data(), text.size()); }

// A pair (a sequence and its header) written anew over "seq.yuv" and
// "seq.hdr" in `dir`, not yet put in place.
void WriteNewPair(const TempDir& dir, ReplacingFile& first, ReplacingFile& second) {
    ASSERT_EQ(first.Open(dir.File("seq.yuv")), 0);
    ASSERT_EQ(second.Open(dir.File("seq.hdr")), 0);
    ASSERT_EQ(WriteText(first, "new sequence"), 0);
    ASSERT_EQ(WriteText(second, "new header"), 0);
}

struct Ending {
    int status = -1;  // exit status, -1 when ended by a signal
    int signal = 0;
};
// Runs `body` in a child process and tells how it ended; a child that
// hangs ends by SIGALRM after a minute.
Ending InChild(const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60);
        body();
        _exit(99);
    }
    int status = 0;
    Ending e;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return e;
    if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    return e;
}

// The exit status of a child whose bounded wait below ran out.
constexpr int kWaitRanOut = 96;

// Seconds since `start` on the monotonic clock.
double Since(const timespec& start) {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
}

// A thread of a child that does nothing but take the signal sent to it,
// so that its handler runs beside the thread that writes.
class SignalTaker {
public:
    void Start() {
        std::thread thread([this] {
            tid_.store(gettid());
            for (;;) pause();
        });
        handle_ = thread.native_handle();
        thread.detach();
        while (tid_.load() == 0) sched_yield();
    }
    pid_t Tid() const { return tid_.load(); }
    void Send(int sig) { pthread_kill(handle_, sig); }
    // Sends it SIGTERM and returns once its handler waits (asleep) for
    // what this thread holds; a handler that does not wait ends the
    // process meanwhile. A child in which neither comes exits kWaitRanOut.
    void SignalAndWaitForTheHandler() {
        Send(SIGTERM);
        timespec start {};
        clock_gettime(CLOCK_MONOTONIC, &start);
        while (!InHandler() || !Asleep()) {
            if (Since(start) > 20) _exit(kWaitRanOut);
            sched_yield();
        }
    }

private:
    std::string Task(const char* file) const {
        return ReadText("/proc/self/task/" + std::to_string(tid_.load()) + "/" + file);
    }
    // The handlers hold the handled signals, SIGTERM among them, while they
    // run; the taker holds none otherwise.
    bool InHandler() const {
        const std::string status = Task("status");
        const size_t at = status.find("SigBlk:");
        return at != std::string::npos &&
               (std::strtoull(status.c_str() + at + 7, nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    }
    bool Asleep() const {
        const long call = std::strtol(Task("syscall").c_str(), nullptr, 10);
#ifdef SYS_nanosleep
        if (call == SYS_nanosleep) return true;
#endif
        return call == SYS_clock_nanosleep;
    }
    std::atomic<pid_t> tid_{0};
    pthread_t handle_{};
};

// Waits for `flag` in a child; a child in which it does not come exits
// kWaitRanOut. Async-signal-safe.
void AwaitFlag(const std::atomic<bool>& flag) {
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!flag.load()) {
        if (Since(start) > 20) _exit(kWaitRanOut);
        sched_yield();
    }
}

}  // namespace

// The old file stays until Commit; Discard, the destructor and a failed
// open leave it and no temporary; the temporary lies beside the target.
TEST(ReplacingFile, TheTargetChangesOnlyOnCommit) {
    TempDir dir;
    const std::string path = dir.File("out.bin");
    WriteText(path, "old");
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        {
            ReplacingFile file;
            ASSERT_EQ(file.Open(path), 0);
            EXPECT_EQ(file.WritingPath().rfind(dir.File("out.bin.saving-"), 0), 0u) << file.WritingPath();
            ASSERT_EQ(WriteText(file, "new "), 0);
            std::fputs("text", file.Stream());
            EXPECT_EQ(ReadText(path), "old");
            if (commit) {
                EXPECT_EQ(file.Commit(), 0);
            }
        }
        EXPECT_EQ(ReadText(path), commit ? "new text" : "old");
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.bin"});
    }
    ReplacingFile file;
    EXPECT_EQ(file.Open(dir.Path()), EISDIR);
    EXPECT_EQ(file.Open(dir.File("no/such.bin")), ENOENT);
    EXPECT_EQ(file.Open(dir.File("out.bin/x")), ENOTDIR);
    EXPECT_EQ(file.Open(dir.Path() + "/"), EISDIR);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.bin"});
}

// A failed write is an error of Commit, and the old file stays.
TEST(ReplacingFile, AFullDeviceIsAnErrorAndDevicesAreWrittenInPlace) {
    ReplacingFile full;
    ASSERT_EQ(full.Open("/dev/full"), 0);
    EXPECT_TRUE(full.InPlace());
    EXPECT_EQ(WriteText(full, "x"), ENOSPC);
    ReplacingFile stream;
    ASSERT_EQ(stream.Open("/dev/full"), 0);
    std::fputs("x", stream.Stream());
    EXPECT_EQ(stream.Commit(), ENOSPC);
    ReplacingFile null;
    ASSERT_EQ(null.Open("/dev/null"), 0);
    EXPECT_EQ(WriteText(null, "x"), 0);
    EXPECT_EQ(null.Commit(), 0);
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "a device stays a device";
}

// A write through the stream that fails drops the stream's buffer and keeps
// no reason: written a whole buffer at a time, the flush at Commit finds
// nothing left and only the error flag. Put (and NoteWriteFailure, for a
// write of the caller's own) keep the first write's reason for Commit: a
// full disk and the file-size limit are told as themselves, and the old
// file stays with no temporary beside it.
TEST(ReplacingFile, AStreamKeepsTheReasonOfItsFirstFailedWrite) {
    TempDir dir;
    const std::string chunk(2048, 'x');  // half the stream's buffer
    const std::string full = dir.File("full.bin");
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    ReplacingFile onFull;
    ASSERT_EQ(onFull.Open(full), 0);
    EXPECT_EQ(onFull.Put(chunk.data(), chunk.size()), 0);  // still in the buffer
    onFull.Put(chunk.data(), chunk.size());
    EXPECT_EQ(onFull.Put(chunk.data(), chunk.size()), ENOSPC);
    EXPECT_EQ(onFull.WriteFailure(), ENOSPC);
    EXPECT_EQ(onFull.Commit(), ENOSPC);

    WriteText(dir.File("out.bin"), "old");
    const Ending limit = InChild([&] {
        const rlimit small{2048, 2048};
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        ReplacingFile file;
        if (file.Open(dir.File("out.bin")) != 0) _exit(98);
        for (int i = 0; i < 3; ++i) file.Put(chunk.data(), chunk.size());
        _exit(file.Commit());
    });
    EXPECT_EQ(limit.status, EFBIG);
    // A write the caller made itself, noted: the first reason wins.
    ReplacingFile noted;
    ASSERT_EQ(noted.Open(dir.File("noted.bin")), 0);
    noted.NoteWriteFailure(ENOSPC);
    noted.NoteWriteFailure(EIO);
    EXPECT_EQ(noted.Commit(), ENOSPC);
    EXPECT_EQ(ReadText(dir.File("out.bin")), "old");
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"full.bin", "out.bin"}));
}

// A link stays a link; its target is replaced (or made, when it is not
// there yet), also through a chain of links and a relative link.
TEST(ReplacingFile, ALinkKeepsPointingAtItsReplacedTarget) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
    WriteText(dir.File("sub/target.bin"), "old");
    ASSERT_EQ(symlink("sub/target.bin", dir.File("relative.lnk").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("relative.lnk").c_str(), dir.File("chain.lnk").c_str()), 0);
    ASSERT_EQ(symlink("new.bin", dir.File("sub/dangling.lnk").c_str()), 0);
    ASSERT_EQ(chmod(dir.File("sub/target.bin").c_str(), 0640), 0);
    struct Case {
        std::string path, target;
    };
    for (const Case& c : {Case{dir.File("relative.lnk"), dir.File("sub/target.bin")},
                          Case{dir.File("chain.lnk"), dir.File("sub/target.bin")},
                          Case{dir.File("sub/dangling.lnk"), dir.File("sub/new.bin")}}) {
        SCOPED_TRACE(c.path);
        ReplacingFile file;
        ASSERT_EQ(file.Open(c.path), 0);
        EXPECT_EQ(file.WritingPath().rfind(file.TargetPath() + ".saving-", 0), 0u) << file.WritingPath();
        ASSERT_EQ(WriteText(file, c.path), 0);
        ASSERT_EQ(file.Commit(), 0);
        struct stat st {};
        ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(ReadText(c.target), c.path);
    }
    struct stat st {};
    ASSERT_EQ(stat(dir.File("sub/target.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "a replaced file keeps its permissions";
    EXPECT_EQ(FolderEntries(dir.File("sub")), (std::vector<std::string>{"dangling.lnk", "new.bin", "target.bin"}));
}

// Every name the folder takes can be saved: the temporary's name is cut to
// fit (never inside a character), not the target's.
TEST(ReplacingFile, NamesUpToTheFolderLimitSave) {
    TempDir dir;
    const std::string twoByte = "\xc3\xa9";  // é
    const std::vector<std::string> names = {std::string(241, 'a'), std::string(242, 'b'), std::string(255, 'c'),
                                            std::string(254, 'd') + ".", [&] {
                                                std::string n;
                                                while (n.size() + 2 <= 255) n += twoByte;
                                                return n + "x";
                                            }()};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ReplacingFile file;
        ASSERT_EQ(file.Open(dir.File(name)), 0);
        const std::string temporary = file.WritingPath().substr(dir.Path().size() + 1);
        EXPECT_LE(temporary.size(), 255u);
        // Cut at a character: the kept part is a whole prefix of the name.
        const std::string kept = temporary.substr(0, temporary.find(".saving-"));
        EXPECT_EQ(name.rfind(kept, 0), 0u);
        EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80u) << "cut inside a character";
        ASSERT_EQ(WriteText(file, "x"), 0);
        EXPECT_EQ(file.Commit(), 0);
        EXPECT_EQ(ReadText(dir.File(name)), "x");
    }
    ReplacingFile tooLong;
    EXPECT_EQ(tooLong.Open(dir.File(std::string(256, 'e'))), ENAMETOOLONG);
    EXPECT_EQ(FolderEntries(dir.Path()).size(), names.size());
}

// SIGINT and SIGTERM remove the live temporaries and end the process by
// the signal; the stop signal puts the kept file in place with what was
// written (a piece written with the stop held whole) and exits 1, or
// leaves the old file when none was kept.
TEST(ReplacingFile, SignalsLeaveNoTemporaryAndAStopKeepsWhatWasWritten) {
    struct Case {
        const char* name;
        int signal;
        bool keep;          // the stream is marked KeepOnStop
        int status, ended;  // the exit status, or the ending signal
        std::string stream;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, true, -1, SIGTERM, "old"},
        {"SIGINT", SIGINT, false, -1, SIGINT, "old"},
        {"stop, kept", kStopSignal, true, 1, 0, "frame 1 frame 2 "},
        {"stop, nothing kept yet", kStopSignal, false, 1, 0, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteText(dir.File("stream.bin"), "old");
        WriteText(dir.File("other.bin"), "old");
        const Ending e = InChild([&] {
            CommitOnStopSignal();
            // Set again later (a library's start-up): the stop still commits.
            RemoveTemporariesOnSignals();
            ReplacingFile stream, other;
            if (stream.Open(dir.File("stream.bin")) != 0 || other.Open(dir.File("other.bin")) != 0) _exit(98);
            WriteText(other, "other");
            WriteText(stream, "frame 1 ");
            if (c.keep) stream.KeepOnStop();
            {
                // The signal comes in the middle of a frame, which is
                // written whole before it is taken.
                StopSignalHeld held;
                if (c.signal == kStopSignal) raise(c.signal);
                WriteText(stream, "frame 2 ");
            }
            if (c.signal != kStopSignal) raise(c.signal);
            WriteText(stream, "frame 3 ");
            _exit(97);
        });
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.signal, c.ended);
        EXPECT_EQ(ReadText(dir.File("stream.bin")), c.stream);
        EXPECT_EQ(ReadText(dir.File("other.bin")), "old");
        EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"other.bin", "stream.bin"}));
    }
}

// A signal ignored when the program started stays ignored (nohup, a
// background job), and an exit that skips destructors leaves no temporary.
TEST(ReplacingFile, IgnoredSignalsStayIgnoredAndExitRemovesTemporaries) {
    TempDir dir;
    const Ending e = InChild([&] {
        signal(SIGHUP, SIG_IGN);
        RemoveTemporariesOnSignals();
        static ReplacingFile* file = new ReplacingFile;  // never destroyed, still reachable
        if (file->Open(dir.File("out.bin")) != 0) _exit(98);
        raise(SIGHUP);
        std::exit(3);
    });
    EXPECT_EQ(e.status, 3);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{});
}

// A forked child that has not run another program shares the table of
// temporaries but not the files: its signal or exit removes nothing of its
// parent's.
TEST(ReplacingFile, AForkedChildLeavesItsParentsTemporaries) {
    TempDir dir;
    ReplacingFile file;
    ASSERT_EQ(file.Open(dir.File("out.bin")), 0);
    for (const int sig : {SIGTERM, kStopSignal, 0}) {
        SCOPED_TRACE(sig);
        const Ending e = InChild([&] {
            CommitOnStopSignal();
            if (sig) raise(sig);
            std::exit(0);
        });
        EXPECT_EQ(e.signal, sig == SIGTERM ? SIGTERM : 0);
        EXPECT_EQ(access(file.WritingPath().c_str(), F_OK), 0) << "the parent's temporary was removed";
    }
    ASSERT_EQ(WriteText(file, "x"), 0);
    EXPECT_EQ(file.Commit(), 0);
    EXPECT_EQ(ReadText(dir.File("out.bin")), "x");
}

// Every signal whose default ends the process removes the temporaries and
// the program's scratch files, and ends the process by that signal.
TEST(ReplacingFile, EveryEndingSignalRemovesTheTemporariesAndEndsByIt) {
    const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                           SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGABRT, SIGRTMIN, SIGRTMAX};
    for (const int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        WriteText(dir.File("out.bin"), "old");
        const Ending e = InChild([&] {
            const rlimit noCore{0, 0};  // SIGQUIT and SIGABRT would leave a core file
            setrlimit(RLIMIT_CORE, &noCore);
            RemoveTemporariesOnSignals();
            ReplacingFile file;
            ScratchFile scratch;
            if (file.Open(dir.File("out.bin")) != 0 || scratch.Create(dir.Path(), "scratch") != 0) _exit(98);
            WriteText(file, "new");
            raise(sig);
            _exit(97);
        });
        EXPECT_EQ(e.signal, sig) << "status " << e.status;
        EXPECT_EQ(ReadText(dir.File("out.bin")), "old");
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.bin"});
    }
}

// SIGPIPE and SIGXFSZ end nothing: the write fails (EPIPE, EFBIG) and the
// program goes the way of a full disk.
TEST(ReplacingFile, AClosedPipeAndTheFileSizeLimitMakeTheWriteFail) {
    TempDir dir;
    WriteText(dir.File("out.bin"), "old");
    const Ending pipeEnd = InChild([&] {
        RemoveTemporariesOnSignals();
        int fds[2];
        if (pipe(fds) != 0) _exit(98);
        close(fds[0]);
        ReplacingFile file;
        if (file.Open("/proc/self/fd/" + std::to_string(fds[1])) != 0) _exit(98);
        _exit(WriteText(file, "x"));
    });
    EXPECT_EQ(pipeEnd.signal, 0);
    EXPECT_EQ(pipeEnd.status, EPIPE);
    const Ending limit = InChild([&] {
        RemoveTemporariesOnSignals();
        const rlimit small{4, 4};
        setrlimit(RLIMIT_FSIZE, &small);
        ReplacingFile file;
        if (file.Open(dir.File("out.bin")) != 0) _exit(98);
        const int err = WriteText(file, "more than four bytes");
        file.Discard();
        _exit(err);
    });
    EXPECT_EQ(limit.signal, 0);
    EXPECT_EQ(limit.status, EFBIG);
    EXPECT_EQ(ReadText(dir.File("out.bin")), "old");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.bin"});
}

// A signal taken by one thread while another makes and discards
// temporaries: the file made is removed all the same (the other thread
// holds the signals only for itself, and leaves the folder of a temporary
// the handler has taken open to it).
TEST(ReplacingFile, ASignalWhileAnotherThreadMakesATemporaryLeavesNone) {
    TempDir dir;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const Ending e = InChild([&] {
            RemoveTemporariesOnSignals();
            static std::atomic<int> made{0};
            std::thread([&] {
                for (;;) {
                    ReplacingFile file;
                    file.Open(dir.File("out.bin"));
                    ++made;
                }
            }).detach();
            while (made.load() < 200 + run * 10) {
            }
            kill(getpid(), SIGTERM);  // taken by this thread, which holds nothing
            for (;;) pause();
        });
        EXPECT_EQ(e.signal, SIGTERM);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{});
    }
}

// Replacing another user's file keeps its owner and group where the
// process may give them (root), and drops the set-id bits where it may
// not, so that a set-id file never becomes one of the replacing user's.
TEST(ReplacingFile, AnotherOwnersFileKeepsItsOwnerOrLosesItsSetIdBits) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const uid_t nobody = 65534;
    struct Case {
        const char* name;
        uid_t runAs, owner;
        uid_t expectedOwner;
        mode_t expectedMode;
    };
    const Case cases[] = {
        {"root replaces nobody's", 0, nobody, nobody, 06755},
        {"nobody replaces another's", nobody, 4321, nobody, 0777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("tool");
        WriteText(path, "old");
        ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(path.c_str(), c.runAs ? 06777 : 06755), 0);
        // Run in the folder, so that the other user needs no way through
        // the folders above it (TMPDIR may lie in a private one).
        const Ending e = InChild([&] {
            if (chdir(dir.Path().c_str()) != 0) _exit(96);
            if (c.runAs && (setgid(c.runAs) != 0 || setuid(c.runAs) != 0)) _exit(98);
            ReplacingFile file;
            if (file.Open("tool") != 0 || WriteText(file, "new") != 0) _exit(97);
            _exit(file.Commit());
        });
        EXPECT_EQ(e.status, 0);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(ReadText(path), "new");
        EXPECT_EQ(st.st_uid, c.expectedOwner);
        EXPECT_EQ(st.st_gid, c.expectedOwner);
        EXPECT_EQ(st.st_mode & 07777, c.expectedMode);
        unlink(path.c_str());
    }
}

// A file that may be written in a folder that takes no new file cannot be
// replaced, and the reason says it is the folder.
TEST(ReplacingFile, AFolderThatTakesNoNewFileIsNamedAsTheReason) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("locked").c_str(), 0755), 0);
    const std::string path = dir.File("locked/out.bin");
    WriteText(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.File("locked").c_str(), 0555), 0);
    const Ending e = InChild([&] {
        if (chdir(dir.Path().c_str()) != 0) _exit(96);  // no way needed through the folders above
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(98);
        ReplacingFile file;
        const int err = file.Open("locked/out.bin");
        _exit(err == kFolderDeniesReplacing ? 0 : 1);
    });
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(WriteErrorReason(kFolderDeniesReplacing), "the folder does not let the file be replaced");
    EXPECT_EQ(SaveErrorText(ClassifyFileError(kFolderDeniesReplacing)), std::string("Sorry, Access Denied"));
    EXPECT_EQ(ReadText(path), "old");
    chmod(dir.File("locked").c_str(), 0755);
}

// In a sticky folder (mode 1777) only the file's owner, the folder's
// owner or a process with CAP_FOWNER may replace a file: anyone else is
// refused at Open, before any byte is written, with the folder as the
// reason, and the file stays. (Run in the folder, so that the other user
// needs no way through the folders above it.)
TEST(ReplacingFile, AStickyFolderRefusesAnotherUsersFileAtOpen) {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
    const auto capabilities = [](__user_cap_data_struct* caps, bool set) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(set ? SYS_capset : SYS_capget, &header, caps) == 0;
    };
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    ASSERT_TRUE(capabilities(caps, false));
    const bool fowner = caps[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER);
    const uid_t nobody = 65534, other = 4321;
    struct Case {
        const char* name;
        uid_t runAs, fileOwner, folderOwner;
        bool dropFowner, refused;
    };
    const Case cases[] = {
        {"another user's file", nobody, 0, 0, false, true},
        {"root without CAP_FOWNER", 0, other, other, true, true},
        {"its own file", nobody, nobody, 0, false, false},
        {"in its own folder", nobody, 0, nobody, false, false},
        {"root", 0, other, other, false, false},
    };
    TempDir dir;
    const std::string sticky = dir.File("shared");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runAs == 0 && !c.dropFowner && !fowner) continue;  // a root without it is the row above
        ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
        ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
        ASSERT_EQ(chown(sticky.c_str(), c.folderOwner, c.folderOwner), 0);
        const std::string path = sticky + "/out.bin";
        WriteText(path, "old");
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        ASSERT_EQ(chown(path.c_str(), c.fileOwner, c.fileOwner), 0);
        const Ending e = InChild([&] {
            if (chdir(sticky.c_str()) != 0) _exit(90);
            if (c.runAs && (setgroups(0, nullptr) != 0 || setgid(c.runAs) != 0 || setuid(c.runAs) != 0)) _exit(91);
            if (c.dropFowner) {
                __user_cap_data_struct mine[_LINUX_CAPABILITY_U32S_3] = {};
                if (!capabilities(mine, false)) _exit(92);
                mine[CAP_TO_INDEX(CAP_FOWNER)].effective &= ~CAP_TO_MASK(CAP_FOWNER);
                if (!capabilities(mine, true)) _exit(92);
            }
            ReplacingFile file;
            const int opened = file.Open("out.bin");
            if (opened) _exit(opened == kFolderDeniesReplacing ? 10 : 11);
            if (WriteText(file, "new") != 0) _exit(12);
            _exit(file.Commit() == 0 ? 0 : 13);  // 13: refused only after the writing
        });
        EXPECT_EQ(e.status, c.refused ? 10 : 0);
        EXPECT_EQ(ReadText(path), c.refused ? "old" : "new");
        EXPECT_EQ(FolderEntries(sticky), std::vector<std::string>{"out.bin"});
        unlink(path.c_str());
        rmdir(sticky.c_str());
    }
}

// Two files that belong together go in place together: when the second
// cannot follow, the first is its old self again (or not there, as it was
// not), and no temporary is left.
TEST(ReplacingFile, APairGoesInPlaceTogetherOrNotAtAll) {
    struct Case {
        const char* name;
        bool firstExists, secondBlocked;
    };
    for (const Case& c : {Case{"both replaced", true, false}, Case{"second blocked", true, true},
                          Case{"second blocked, first new", false, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.firstExists) WriteText(dir.File("seq.yuv"), "old sequence");
        WriteText(dir.File("seq.hdr"), "old header");
        ReplacingFile first, second;
        ASSERT_NO_FATAL_FAILURE(WriteNewPair(dir, first, second));
        if (c.secondBlocked) {  // its target becomes a folder that a file cannot replace
            ASSERT_EQ(unlink(dir.File("seq.hdr").c_str()), 0);
            ASSERT_EQ(mkdir(dir.File("seq.hdr").c_str(), 0755), 0);
            WriteText(dir.File("seq.hdr/x"), "x");
        }
        const int err = CommitBoth(first, second);
        EXPECT_EQ(err != 0, c.secondBlocked);
        std::vector<std::string> expected = {"seq.hdr"};
        if (c.firstExists || !c.secondBlocked) expected.push_back("seq.yuv");
        EXPECT_EQ(FolderEntries(dir.Path()), expected);
        if (!c.secondBlocked) {
            EXPECT_EQ(ReadText(dir.File("seq.yuv")), "new sequence");
            EXPECT_EQ(ReadText(dir.File("seq.hdr")), "new header");
        } else if (c.firstExists) {
            EXPECT_EQ(ReadText(dir.File("seq.yuv")), "old sequence");
        }
        unlink(dir.File("seq.hdr/x").c_str());
        rmdir(dir.File("seq.hdr").c_str());
    }
}

namespace {
// The pair's hook: the exchange refused as a FAT folder refuses it, and
// SIGTERM sent to the taker at the chosen flush.
struct PairRun {
    bool refuseExchange = false;
    int signalAtFlush = 0;
    int flushes = 0;
    bool sent = false;
    SignalTaker taker;
};
PairRun* g_pairRun = nullptr;

int PairHook(WriterCall call) {
    PairRun& run = *g_pairRun;
    if (call == WriterCall::kExchange && run.refuseExchange) return EINVAL;
    if (call == WriterCall::kFlush && ++run.flushes == run.signalAtFlush) {
        run.sent = true;
        run.taker.SignalAndWaitForTheHandler();
    }
    return 0;
}
}  // namespace

// A pair stays a pair whatever comes: an ending signal taken by another
// thread at each flush of CommitBoth (the two files', then the folder's
// after each rename), where the folder exchanges two names and where it
// cannot (FAT, whose old file is set aside under a name of its own), with
// the header put in place or refused. Before the pair is taken the signal
// leaves the old pair; once it is taken, the handler waits until it has
// settled. No temporary and no old file set aside is left.
TEST(ReplacingFile, APairStaysAPairThroughSignalsAndFoldersThatCannotExchange) {
    for (const bool refuseExchange : {false, true}) {
        for (const bool headerRefused : {false, true}) {
            for (int signalAt = 0; signalAt <= 4; ++signalAt) {
                SCOPED_TRACE(std::string(refuseExchange ? "no exchange" : "exchange") +
                             (headerRefused ? ", header refused" : ", header taken") + ", signal at flush " +
                             std::to_string(signalAt));
                TempDir dir;
                WriteText(dir.File("seq.yuv"), "old sequence");
                WriteText(dir.File("seq.hdr"), "old header");
                const Ending e = InChild([&] {
                    RemoveTemporariesOnSignals();
                    static PairRun run;
                    run.refuseExchange = refuseExchange;
                    run.signalAtFlush = signalAt;
                    run.taker.Start();
                    g_pairRun = &run;
                    ReplacingFile first, second;
                    if (first.Open(dir.File("seq.yuv")) != 0 || second.Open(dir.File("seq.hdr")) != 0 ||
                        WriteText(first, "new sequence") != 0 || WriteText(second, "new header") != 0)
                        _exit(98);
                    if (headerRefused) {  // its target becomes a folder that a file cannot replace
                        unlink(dir.File("seq.hdr").c_str());
                        mkdir(dir.File("seq.hdr").c_str(), 0755);
                        WriteText(dir.File("seq.hdr/x"), "x");
                    }
                    SetWriterHookForTesting(PairHook);
                    const int err = CommitBoth(first, second);
                    if (run.sent)
                        for (;;) pause();  // the handler ends the process now
                    _exit(err == 0 ? 0 : 1);
                });
                ASSERT_NE(e.status, kWaitRanOut) << "the handler neither ended the process nor waited";
                if (signalAt == 0) {
                    EXPECT_EQ(e.status, headerRefused ? 1 : 0);
                } else {
                    EXPECT_EQ(e.signal, SIGTERM) << "status " << e.status;
                }
                const bool committed = !headerRefused && (signalAt == 0 || signalAt > 2);
                EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"seq.hdr", "seq.yuv"}));
                EXPECT_EQ(ReadText(dir.File("seq.yuv")), committed ? "new sequence" : "old sequence");
                if (!headerRefused) {
                    EXPECT_EQ(ReadText(dir.File("seq.hdr")), committed ? "new header" : "old header");
                }
            }
        }
    }
}

namespace {
// Fails the chosen calls of the writer: the nth of a kind (counted from 1)
// with an errno value; the exchange refused throughout as a FAT folder
// refuses it.
struct FailingCall {
    WriterCall call;
    int nth, err;
};
struct FailingRun {
    bool exchange = true;
    std::vector<FailingCall> failing;
    int seen[4] = {};
};
FailingRun* g_failingRun = nullptr;
int FailingHook(WriterCall call) {
    FailingRun& run = *g_failingRun;
    if (call == WriterCall::kExchange && !run.exchange) return EINVAL;
    const int nth = ++run.seen[int(call)];
    for (const FailingCall& f : run.failing)
        if (f.call == call && f.nth == nth) return f.err;
    return 0;
}
}  // namespace

// Every file a pair's commit leaves under a name of its own is named by
// CommitBoth, with what it holds: the first's old file that cannot be
// removed once the pair is in place, or cannot be put back after a failure
// (the exchanged temporary, or where the folder cannot exchange, the name
// it was set aside under), and a new file that cannot be removed after a
// failure (the first's temporary, or its target where it had no old file;
// the second's temporary). Nothing else is left.
TEST(ReplacingFile, APairsCommitNamesEveryFileItLeaves) {
    constexpr WriterCall kRemove = WriterCall::kRemove, kRename = WriterCall::kRename,
                         kExchange = WriterCall::kExchange;
    using Holds = LeftFile::Holds;
    struct Left {
        Holds holds;
        const char* file;      // whose name it starts with
        const char* mark;      // what follows that name ("": it is the file itself)
        const char* contents;
    };
    struct Case {
        const char* name;
        bool exchange, firstOld;
        std::vector<FailingCall> failing;
        int err;  // CommitBoth's answer
        std::vector<Left> left;
        const char* sequence;  // what seq.yuv holds after, null when it is not there
        const char* header;
    };
    const Left oldExchanged{Holds::kFirstsOld, "seq.yuv", ".saving-", "old sequence"},
        oldSetAside{Holds::kFirstsOld, "seq.yuv", ".old-", "old sequence"},
        newSequence{Holds::kFirstsNew, "seq.yuv", ".saving-", "new sequence"},
        newHeader{Holds::kSecondsNew, "seq.hdr", ".saving-", "new header"};
    const Case cases[] = {
        {"nothing fails", true, true, {}, 0, {}, "new sequence", "new header"},
        {"nothing fails, no exchange", false, true, {}, 0, {}, "new sequence", "new header"},
        {"old file not removed", true, true, {{kRemove, 1, EIO}}, 0, {oldExchanged}, "new sequence", "new header"},
        {"old file busy, no exchange", false, true, {{kRemove, 1, EBUSY}}, 0, {oldSetAside}, "new sequence",
         "new header"},
        {"header refused, no exchange back", true, true, {{kRename, 1, EIO}, {kExchange, 2, EIO}}, EIO,
         {oldExchanged}, "new sequence", "old header"},
        // set aside, put in place, the header refused, not put back
        {"header refused, no rename back, no exchange", false, true, {{kRename, 3, EIO}, {kRename, 4, EIO}}, EIO,
         {oldSetAside}, "new sequence", "old header"},
        // set aside, not put in place, not put back
        {"sequence refused, no rename back, no exchange", false, true, {{kRename, 2, EIO}, {kRename, 3, EIO}}, EIO,
         {oldSetAside}, nullptr, "old header"},
        // put back, but the new sequence stays in its temporary
        {"header refused, new sequence not removed", true, true, {{kRename, 1, EIO}, {kRemove, 1, EIO}}, EIO,
         {newSequence}, "old sequence", "old header"},
        // no old sequence: the new one stays at its target
        {"header refused, new sequence not removed, none before", true, false, {{kRename, 2, EIO}, {kRemove, 1, EIO}},
         EIO, {{Holds::kFirstsNew, "seq.yuv", "", "new sequence"}}, "new sequence", "old header"},
        {"header refused, new header not removed", true, true, {{kRename, 1, EIO}, {kRemove, 2, EIO}}, EIO,
         {newHeader}, "old sequence", "old header"},
        // set aside and put back; neither temporary removed
        {"sequence refused, neither new file removed, no exchange", false, true,
         {{kRename, 2, EIO}, {kRemove, 1, EIO}, {kRemove, 2, EIO}}, EIO, {newSequence, newHeader}, "old sequence",
         "old header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.firstOld) WriteText(dir.File("seq.yuv"), "old sequence");
        WriteText(dir.File("seq.hdr"), "old header");
        ReplacingFile first, second;
        ASSERT_NO_FATAL_FAILURE(WriteNewPair(dir, first, second));
        FailingRun run;
        run.exchange = c.exchange;
        run.failing = c.failing;
        g_failingRun = &run;
        SetWriterHookForTesting(FailingHook);
        std::string left = "from before";
        const int err = CommitBoth(first, second, &left);
        SetWriterHookForTesting(nullptr);
        EXPECT_EQ(err, c.err);
        std::vector<std::string> expected = {"seq.hdr"};
        if (c.sequence) expected.push_back("seq.yuv");
        const std::vector<LeftFile> files = DecodeLeftFiles(left);
        ASSERT_EQ(files.size(), c.left.size()) << left;
        for (size_t i = 0; i < files.size(); ++i) {
            const Left& want = c.left[i];
            EXPECT_EQ(files[i].holds, want.holds) << files[i].path;
            EXPECT_EQ(files[i].path.rfind(dir.File(want.file) + want.mark, 0), 0u) << files[i].path;
            if (!*want.mark) {
                EXPECT_EQ(files[i].path, dir.File(want.file));
            }
            EXPECT_EQ(ReadText(files[i].path), want.contents) << files[i].path;
            expected.push_back(FileName(files[i].path));
        }
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(FolderEntries(dir.Path()), expected);
        if (c.sequence) {
            EXPECT_EQ(ReadText(dir.File("seq.yuv")), c.sequence);
        }
        EXPECT_EQ(ReadText(dir.File("seq.hdr")), c.header);
    }
}

// The words for what a pair's commit left, each file said for what it
// holds.
TEST(ReplacingFile, WhatAPairsCommitLeftIsWorded) {
    const std::string old = "oa/x.saving-1\0"s, newFirst = "na/x\0"s, newSecond = "sa/y.saving-2\0"s;
    EXPECT_EQ(OldFileLeftText("x", old, true), "the old x could not be removed: it stays as a/x.saving-1");
    EXPECT_EQ(OldFileLeftText("x", old + newSecond, false),
              "the old x could not be put back: it is now a/x.saving-1; "
              "a new file could not be removed: it stays as a/y.saving-2");
    EXPECT_EQ(OldFileLeftText("x", newFirst, false), "the new x could not be removed: it stays as a/x");
    EXPECT_EQ(OldFileLeftText("x", "", false), "");
}

namespace {
// Holds the slot of the file being put in place far longer than a
// handler used to wait for it (a thread preempted on a loaded machine, a
// slow disk), once the taker's handler waits for it.
SignalTaker* g_stallTaker = nullptr;
int StallHook(WriterCall call) {
    if (call == WriterCall::kRename) {
        g_stallTaker->SignalAndWaitForTheHandler();
        timespec start {};
        clock_gettime(CLOCK_MONOTONIC, &start);
        while (Since(start) < 2.5) {
            const timespec pause{0, 10000000};
            nanosleep(&pause, nullptr);
        }
    }
    return 0;
}
}  // namespace

// A handler taken while another thread holds a temporary's slot waits for
// that thread however long it holds it, and then leaves no temporary.
TEST(ReplacingFile, AHandlerWaitsForAThreadThatHoldsATemporaryLong) {
    TempDir dir;
    WriteText(dir.File("out.bin"), "old");
    const Ending e = InChild([&] {
        RemoveTemporariesOnSignals();
        static SignalTaker taker;
        taker.Start();
        g_stallTaker = &taker;
        ReplacingFile file;
        if (file.Open(dir.File("out.bin")) != 0 || WriteText(file, "new") != 0) _exit(98);
        SetWriterHookForTesting(StallHook);
        if (file.Commit() != 0) _exit(1);
        for (;;) pause();  // the handler ends the process now
    });
    ASSERT_NE(e.status, kWaitRanOut) << "the handler neither ended the process nor waited";
    EXPECT_EQ(e.signal, SIGTERM) << "status " << e.status;
    EXPECT_EQ(ReadText(dir.File("out.bin")), "new");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.bin"});
}

namespace {
// Raises SIGTERM in the calling thread at the first call of a kind.
WriterCall g_raiseAt = WriterCall::kFlush;
int RaiseHook(WriterCall call) {
    static std::atomic<bool> raised{false};
    if (call == g_raiseAt && !raised.exchange(true)) raise(SIGTERM);
    return 0;
}
}  // namespace

// A signal that comes while a stop or an exit's cleanup runs outside a
// handler (a program that learnt of the stop another way, an exit that
// runs no destructors) waits until that is done: the stop keeps its file
// and exits 1, the cleanup removes every temporary before the signal ends
// the process.
TEST(ReplacingFile, ASignalDuringAStopOrAnExitsCleanupLeavesNoTemporary) {
    struct Case {
        const char* name;
        WriterCall at;  // the call at which the signal comes
        bool stop;
        int status, ended;
        std::string stream;
    };
    const Case cases[] = {
        {"EndStopped, at the kept file's flush", WriterCall::kFlush, true, 1, 0, "frame 1 "},
        {"EndStopped, at the other's removal", WriterCall::kRemove, true, 1, 0, "frame 1 "},
        {"RemoveLiveTemporaries", WriterCall::kRemove, false, -1, SIGTERM, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteText(dir.File("stream.bin"), "old");
        WriteText(dir.File("other.bin"), "old");
        const Ending e = InChild([&] {
            RemoveTemporariesOnSignals();
            ReplacingFile stream, other;
            if (stream.Open(dir.File("stream.bin")) != 0 || other.Open(dir.File("other.bin")) != 0) _exit(98);
            WriteText(other, "other");
            WriteText(stream, "frame 1 ");
            stream.KeepOnStop();
            g_raiseAt = c.at;
            SetWriterHookForTesting(RaiseHook);
            if (c.stop) EndStopped();
            RemoveLiveTemporaries();
            _exit(0);
        });
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.signal, c.ended);
        EXPECT_EQ(ReadText(dir.File("stream.bin")), c.stream);
        EXPECT_EQ(ReadText(dir.File("other.bin")), "old");
        EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"other.bin", "stream.bin"}));
    }
}

namespace {
// Stops the taker's handler at its first call into the writer until the
// thread that owns the file has discarded or committed it.
std::atomic<pid_t> g_handlerThread{0};
std::atomic<bool> g_handlerReached{false}, g_ownerDone{false};
int HandlerHook(WriterCall) {
    if (gettid() == g_handlerThread.load() && !g_handlerReached.exchange(true)) AwaitFlag(g_ownerDone);
    return 0;
}
}  // namespace

// A handler in another thread that has taken a temporary uses its folder
// (and, for the stop, its file) while the thread that owns it discards or
// commits it: that thread leaves them open to the handler, which removes
// the temporary, or puts the kept one in place, all the same.
TEST(ReplacingFile, AHandlerKeepsTheFolderAndFileOfATemporaryItTook) {
    struct Case {
        const char* name;
        int signal;
        bool commit;  // what the owner does meanwhile: Commit, or Discard
        int status, ended;
        std::string target;
    };
    const Case cases[] = {
        {"SIGTERM, discarded meanwhile", SIGTERM, false, -1, SIGTERM, "old"},
        {"SIGTERM, committed meanwhile", SIGTERM, true, -1, SIGTERM, "old"},
        {"stop, committed meanwhile", kStopSignal, true, 1, 0, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteText(dir.File("out.bin"), "old");
        const Ending e = InChild([&] {
            CommitOnStopSignal();
            static SignalTaker taker;
            taker.Start();
            g_handlerThread.store(taker.Tid());
            ReplacingFile file;
            if (file.Open(dir.File("out.bin")) != 0 || WriteText(file, "new") != 0) _exit(98);
            file.KeepOnStop();
            SetWriterHookForTesting(HandlerHook);
            taker.Send(c.signal);
            AwaitFlag(g_handlerReached);
            if (c.commit) {
                file.Commit();
            } else {
                file.Discard();
            }
            g_ownerDone.store(true);
            for (;;) pause();  // the handler ends the process now
        });
        ASSERT_NE(e.status, kWaitRanOut) << "the handler did not come";
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.signal, c.ended);
        EXPECT_EQ(ReadText(dir.File("out.bin")), c.target);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.bin"});
    }
}
