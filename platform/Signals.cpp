#include "platform/Signals.h"

#include <pthread.h>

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

SignalsHeld::SignalsHeld(const sigset_t& set) { pthread_sigmask(SIG_BLOCK, &set, &previous_); }

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace ostrel::platform
