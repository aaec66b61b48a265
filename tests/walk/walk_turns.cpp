#include "tests/walk/walk_turns.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <execinfo.h>
#include <fcntl.h>
#include <utility>
#include <sys/syscall.h>
#include <unistd.h>

namespace walk {
namespace {

pid_t windowThread = 0;
int schedstatFile = -1;
std::atomic<int> programWaits{0};    // the walk's waits under way
std::atomic<bool> programRuns{false};  // whose code runs on the window's thread, innermost
ThreadTimes ownSoFar;                // the walk's own time since it was last taken
ThreadTimes turnEnded;               // when the walk's own work began again

qint64 wallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct ProgramTurn {
    ProgramCalled program;

    ProgramTurn()
    {
        if (programWaits++ == 0 && turnEnded.wall) {
            const ThreadTimes own = windowThreadTimes() - turnEnded;
            ownSoFar = {ownSoFar.wall + own.wall, ownSoFar.run + own.run, ownSoFar.queued + own.queued};
        }
    }
    ~ProgramTurn()
    {
        if (--programWaits == 0)
            turnEnded = windowThreadTimes();
    }
    ProgramTurn(const ProgramTurn &) = delete;
    ProgramTurn &operator=(const ProgramTurn &) = delete;
};

void writeOut(int fd, const char *text)
{
    const ssize_t ignored = ::write(fd, text, __builtin_strlen(text));
    (void)ignored;
}

void onFatalSignal(int signal)
{
    // Another thread's crash is the program's: the walk runs on the window's thread alone.
    const bool walkers = pid_t(::syscall(SYS_gettid)) == windowThread && !programRuns.load();
    writeOut(STDOUT_FILENO, walkers ? "CRASH walker\n" : "CRASH program\n");
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

ThreadTimes operator-(const ThreadTimes &a, const ThreadTimes &b)
{
    return {a.wall - b.wall, a.run - b.run, a.queued - b.queued};
}

ThreadTimes windowThreadTimes()
{
    ThreadTimes times{wallNs(), 0, 0};
    if (!windowThread) {
        windowThread = pid_t(::syscall(SYS_gettid));
        schedstatFile = ::open(qPrintable(QStringLiteral("/proc/self/task/%1/schedstat").arg(windowThread)), O_RDONLY | O_CLOEXEC);
    }
    char text[96];
    const ssize_t size = schedstatFile >= 0 ? ::pread(schedstatFile, text, sizeof text - 1, 0) : -1;
    if (size > 0) {
        text[size] = '\0';
        char *end = nullptr;
        times.run = std::strtoll(text, &end, 10);
        times.queued = std::strtoll(end, nullptr, 10);
    }
    return times;
}

void wait(int ms)
{
    const ProgramTurn turn;
    QTest::qWait(ms);
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    const ProgramTurn turn;
    return QTest::qWaitFor(done, timeoutMs);
}

ThreadTimes takeWalksOwnTime()
{
    return std::exchange(ownSoFar, ThreadTimes());
}

ThreadTimes programTurnEnded()
{
    return turnEnded;
}

ProgramCalled::ProgramCalled() : m_former(programRuns.exchange(true)) {}
ProgramCalled::~ProgramCalled() { programRuns = m_former; }

WalkersCode::WalkersCode() : m_former(programRuns.exchange(false)) {}
WalkersCode::~WalkersCode() { programRuns = m_former; }

void reportCrashes()
{
    (void)windowThreadTimes();
    void *frame[1];
    (void)backtrace(frame, 1);  // loads what it needs now, not inside the handler
    // SIGQUIT is the driver's, sent to the window's thread when it stopped answering: the
    // same words then say whose code held it there.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
        std::signal(signal, onFatalSignal);
}

}  // namespace walk
