/*
 * Passes slots between threads and signal handlers by atomic changes of each slot's state, without
 * a lock. Claim takes a free slot and GiveBack makes it live; TakeLive or TakeSettled holds it
 * again, and Release frees it. The ending flag and the kept slot's index are separate atomics
 * beside the table.
 */
#include "platform/TemporaryTable.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace ostrel::platform::temporaries {
namespace {

constexpr int kFree = 0, kLive = -1;  // any other state: the id of the thread holding the slot

Slot g_slots[kSlots];
std::atomic<int> g_keptSlot{-1};
std::atomic<bool> g_ending{false};

int ThisThread() { return int(gettid()); }

}  // namespace

Slot& At(int slot) { return g_slots[slot]; }

sigset_t HandledSignals() { return EndingSignalSet(false); }

int Claim() {
    const int self = ThisThread();
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, self)) {
            // Tested after the slot is taken, not before: a flag set earlier is seen here, and a
            // sweep that starts later finds the slot held.
            if (g_ending.load()) {  // a handler is sweeping: it must not miss this one
                g_slots[i].state.store(kFree);
                return -1;
            }
            return i;
        }
    }
    return -1;
}

bool TakeLive(int slot) {
    int live = kLive;
    return g_slots[slot].state.compare_exchange_strong(live, ThisThread());
}

bool TakeSettled(int index) {
    Slot& slot = g_slots[index];
    const pid_t self = getpid();
    const int me = ThisThread();
    for (;;) {
        int state = slot.state.load();
        if (state == kFree) return false;
        if (state == kLive) {
            if (slot.owner != self) return false;
            if (slot.state.compare_exchange_strong(state, me)) return true;
            continue;
        }
        // Signal 0 delivers nothing and only asks whether the holder is a thread of this process;
        // waiting for one that is gone would never end.
        if (state == me || tgkill(self, state, 0) != 0) return false;
        const timespec pause{0, 200000};
        nanosleep(&pause, nullptr);
    }
}

void GiveBack(int slot) { g_slots[slot].state.store(kLive); }

void Release(int slot) {
    int kept = slot;
    g_keptSlot.compare_exchange_strong(kept, -1);
    g_slots[slot].fd.store(-1);
    g_slots[slot].state.store(kFree);
}

void MarkKept(int slot) { g_keptSlot.store(slot); }

int TakeKept() { return g_keptSlot.exchange(-1); }

void SetEnding() { g_ending.store(true); }

bool Ending() { return g_ending.load(); }

}  // namespace ostrel::platform::temporaries
