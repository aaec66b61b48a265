#pragma once
// Runs a call at most once a display refresh, and without waiting when it can: at once when
// the window painted no frame within the last `refreshes` refresh intervals, else with the
// window's next frame or at the end of those intervals, whichever comes first. However often
// it is asked for meanwhile, it runs once.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

namespace app {

class FramePacer : public QObject {
public:
    // Frames are those of `widget`'s window (followed when the widget moves to another).
    FramePacer(QWidget *widget, std::function<void()> run, int refreshes = 1);

    void request();
    // Forgets a call that has not run yet.
    void cancel();
    bool isPending() const { return m_pending; }

    // Tests: a clock of their own, in nanoseconds.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qint64 now() const { return m_clock ? m_clock() : m_elapsed.nsecsElapsed(); }
    qint64 intervalNs() const;
    void followWindow();
    void runPending();

    QWidget *m_widget;
    std::function<void()> m_run;
    int m_refreshes;
    std::function<qint64()> m_clock;
    QElapsedTimer m_elapsed;
    QPointer<QWidget> m_window;
    QTimer m_due;
    qint64 m_lastFrame = 0;
    bool m_painted = false;  // m_lastFrame holds a frame
    bool m_pending = false;
};

}  // namespace app
