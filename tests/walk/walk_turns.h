#pragma once
// Whose turn it is on the window's thread. The walk runs in the program's process: the
// program's events run only while the walk waits (`wait`, `waitFor`); the rest of the
// thread's time is the walk's own work (drawing steps, judging, painting pictures), which
// is no answer the program owes, and a crash there is the walk's, not the program's.
#include <QtGlobal>

#include <functional>

namespace walk {

// The window's thread on the clock, in ns: since an arbitrary start, on a core, and
// queued for one (from the kernel's accounting of the thread, /proc/.../schedstat).
struct ThreadTimes {
    qint64 wall = 0;
    qint64 run = 0;
    qint64 queued = 0;
};
ThreadTimes operator-(const ThreadTimes &a, const ThreadTimes &b);
// Call first on the window's thread: it is the one measured.
ThreadTimes windowThreadTimes();

// The program's turn: its events run meanwhile.
void wait(int ms);
bool waitFor(const std::function<bool()> &done, int timeoutMs);
// The walk's own time on the window's thread since this was last taken.
ThreadTimes takeWalksOwnTime();
// Where the program's last turn ended; null (wall 0) before the first.
ThreadTimes programTurnEnded();

// While the walk calls the program's own code (starts it, opens its window, paints it into a
// picture), a crash is the program's. Its time there is still the walk's: a start is no
// silence, nor is a paint the walk asked for.
class ProgramCalled {
public:
    ProgramCalled();
    ~ProgramCalled();
    ProgramCalled(const ProgramCalled &) = delete;
    ProgramCalled &operator=(const ProgramCalled &) = delete;

private:
    bool m_former;
};

// The walk's own code run from the program's event loop (its event filters and timers): a
// crash there is the walker's.
class WalkersCode {
public:
    WalkersCode();
    ~WalkersCode();
    WalkersCode(const WalkersCode &) = delete;
    WalkersCode &operator=(const WalkersCode &) = delete;

private:
    bool m_former;
};

// On a fatal signal, says on stdout whose code crashed (`CRASH walker` or `CRASH program`)
// and writes the stack to stderr, then dies of the signal as before.
void reportCrashes();

}  // namespace walk
