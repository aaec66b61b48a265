#pragma once
// What the page benches share: a clock, frames noticed as they end, waiting in the event
// loop, the process's memory and CPU, the load of the machine, and percentiles.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QPaintEvent>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace benchsupport {

// Milliseconds since the bench started.
inline double nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Calls `onFrame` after each frame of the watched window has been painted, and counts
// the pixels repainted in `page` (when set).
class FrameClockApp : public QApplication {
public:
    using QApplication::QApplication;
    QWidget *watched = nullptr;
    std::function<void(double)> onFrame;
    QWidget *page = nullptr;
    qint64 pagePixels = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (page && event->type() == QEvent::Paint && receiver == page) {
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pagePixels += qint64(r.width()) * r.height();
        }
        const bool frame = event->type() == QEvent::UpdateRequest && receiver == watched;
        const bool result = QApplication::notify(receiver, event);
        if (frame && onFrame)
            onFrame(nowMs());
        return result;
    }
};

// Runs the event loop busily until `done` or the time-out.
inline void spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Sleeps in the event loop until `done` or the time-out: a busy wait would count as CPU.
inline void waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(50);
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

inline void spinFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

inline double residentMb()
{
    malloc_trim(0);
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Bytes the allocator hands out: what the resident figure holds besides its free pages.
// The resident memory of one kind ("RssAnon", "RssFile"), in MB.
inline double residentOfKindMb(const char *kind)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(kind) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

inline double heapMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

inline double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A list of numbers from the environment ("250,2000"), else `fallback`.
inline QList<int> listFromEnv(const char *name, QList<int> fallback)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return fallback;
    QList<int> out;
    for (const QString &part : value.split(QLatin1Char(',')))
        out.append(part.toInt());
    return out;
}

// The machine's load averages over 1, 5 and 15 minutes.
inline QString loadavg()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace benchsupport
