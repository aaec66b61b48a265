/*
 * Lets a burst of requests run once per display interval by comparing the clock with the last
 * painted frame. A request runs the call straight away or marks it pending; the timer and the
 * window's UpdateRequest event then compete to run it, and runPending clears the mark first, so
 * the later one finds nothing to do.
 */
#include "app/presentation/chat/frame_pacer.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace app {

FramePacer::FramePacer(QWidget *widget, std::function<void()> run, int refreshes)
    : QObject(widget), m_widget(widget), m_run(std::move(run)), m_refreshes(refreshes)
{
    m_elapsed.start();
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, [this] { runPending(); });
}

qint64 FramePacer::intervalNs() const
{
    const QScreen *screen = m_widget->screen();
    const qreal rate = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : 60.0;
    // One refresh at 60 Hz gives 16,666,666 ns; a missing screen or a rate below 1 counts as 60.
    return qint64(1e9 * m_refreshes / rate);
}

void FramePacer::followWindow()
{
    QWidget *window = m_widget->window();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    window->installEventFilter(this);
}

void FramePacer::request()
{
    followWindow();
    if (m_pending)
        return;
    const qint64 at = now();
    const qint64 wait = m_painted ? m_lastFrame + intervalNs() - at : 0;
    if (wait <= 0) {
        // What it changes is painted in the frame that follows at once.
        m_lastFrame = at;
        m_painted = true;
        // The frame's time is stored before this call, so a request made inside it is queued, not
        // nested.
        m_run();
        return;
    }
    m_pending = true;
    // Whole milliseconds, down: the timer comes late rather than early.
    m_due.start(int(wait / 1000000));
}

void FramePacer::cancel()
{
    m_pending = false;
    m_due.stop();
}

void FramePacer::runPending()
{
    if (!m_pending)
        return;
    cancel();
    m_lastFrame = now();
    m_painted = true;
    m_run();
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    // Before the window paints: what waits is painted in this frame.
    if (watched == m_window && event->type() == QEvent::UpdateRequest) {
        if (m_pending) {
            runPending();
        } else {
            m_lastFrame = now();
            m_painted = true;
        }
    }
    return false;
}

}  // namespace app
