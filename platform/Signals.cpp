/*
 * Builds the signal sets, blocks a set for a scope, and ends the process by a given signal.
 */
#include "platform/Signals.h"

#include <pthread.h>
#include <unistd.h>

namespace ostrel::platform {

sigset_t EndingSignalSet(bool withWriteSignals) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    if (withWriteSignals)
        for (int sig : kWriteSignals) sigaddset(&set, sig);
    return set;
}

void EndBySignal(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    // If the signal is blocked, as it normally is inside its own handler, it stays pending here
    // and ends the process at the unblock.
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + sig);  // not reached: the signal ends the process once unblocked
}

SignalsHeld::SignalsHeld(const sigset_t& set) { pthread_sigmask(SIG_BLOCK, &set, &previous_); }

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace ostrel::platform
