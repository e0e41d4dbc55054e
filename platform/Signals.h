#pragma once
// The signals that end a program, in one list for every handler that
// cleans up before the program goes: the replacing writer's and the
// benchmarks' scratch folders.
#include <csignal>

namespace ostrel::platform {

// Every signal whose default action ends the process and that a handler
// can catch (not SIGKILL or SIGSTOP), but the real-time ones and the two
// below.
inline constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                         SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                         SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};
// The signals a failed write raises (a closed pipe, the file size limit):
// a writer that catches them sees the write fail instead.
inline constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};

// kEndingSignals and the real-time signals; kWriteSignals too when asked.
sigset_t EndingSignalSet(bool withWriteSignals);

// Ends the process as `sig` would have ended it without a handler (its
// status says so to the parent). Async-signal-safe; for a handler's end.
[[noreturn]] void EndBySignal(int sig);

// The signals of a set wait in the calling thread while this lives.
class SignalsHeld {
public:
    explicit SignalsHeld(const sigset_t& set);
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    // The mask the thread had before.
    const sigset_t& Previous() const { return previous_; }

private:
    sigset_t previous_;
};

}  // namespace ostrel::platform
