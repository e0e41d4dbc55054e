#pragma once
// The replacing writer's table of live temporaries (ReplacingFile.cpp's
// own; nothing else uses it): where a signal handler finds them without
// allocating, the folder's descriptor and the names in it.
//
// A slot is free, live (its file made), or held by one thread, whose id it
// then holds: the thread that fills it and makes its file, puts the file in
// place or removes it. Its rules:
// - A slot is held only with the handled signals held in that thread
//   (HandledSignalsHeld), and nothing done while holding one allocates,
//   takes a lock or waits for another thread: a held slot is let go after a
//   few calls into the system.
// - A handler or an exit's cleanup that meets a slot held by another thread
//   of the process waits until that thread lets it go, however long it
//   takes while the thread lives (a preempted thread, a slow disk), so no
//   temporary is missed.
// - A slot a handler took is left to it: the owner's TakeLive fails, and
//   the owner leaves the folder and the file open to the handler.
// - A forked child that has not run another program yet shares the table
//   but not the files or the threads: only the process that made a
//   temporary removes it, and a slot held by a thread it does not have is
//   no wait.
// Every step here is async-signal-safe.
#include <sys/types.h>

#include <atomic>
#include <climits>
#include <csignal>

#include "platform/Signals.h"

namespace ostrel::platform::temporaries {

inline constexpr int kSlots = 64;

struct Slot {
    std::atomic<int> state{0};  // free, live, or the id of the thread holding it (the steps below change it)
    std::atomic<int> fd{-1};    // the open temporary, flushed by the stop signal
    pid_t owner = 0;
    int folder = -1;
    char temporary[NAME_MAX + 1] = {};
    char target[NAME_MAX + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers read the slots");

Slot& At(int slot);

// The signals the writer's handlers take: they wait in this thread while
// it holds a slot.
sigset_t HandledSignals();
class HandledSignalsHeld : public SignalsHeld {
public:
    HandledSignalsHeld() : SignalsHeld(HandledSignals()) {}
};

// A free slot, now held by this thread (its fields for the caller to fill);
// -1 when every slot is taken or the process is ending.
int Claim();
// Takes a live slot for this thread; false when a handler or another path
// took it first.
bool TakeLive(int slot);
// For a handler or an exit's cleanup: takes a live slot of this process,
// once another thread of the process holding it has let it go; false when
// it is free, another process's, or held by this thread itself or by a
// thread that is gone.
bool TakeSettled(int slot);
// A held slot given back: live again, its file still there for the
// handlers to remove.
void GiveBack(int slot);
// A held slot whose file is gone or put in place: free, no longer kept on
// the stop signal.
void Release(int slot);

// The slot whose file the stop signal puts in place (one per process).
void MarkKept(int slot);
// The kept slot, -1 when none, and none is kept any more.
int TakeKept();

// A handler is removing the temporaries: no slot is claimed any more.
void SetEnding();
bool Ending();

}  // namespace ostrel::platform::temporaries
