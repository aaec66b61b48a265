#pragma once
// Runs a call at the next tick of the animation clock, the tick that moves every running
// animation of the program: what it changes is painted in the same frame as they are, and
// however often it is asked for before then, it runs once.
#include <QAbstractAnimation>

#include <functional>
#include <utility>

namespace app {

class NextFrame : public QAbstractAnimation {
public:
    NextFrame(std::function<void()> run, QObject *parent) : QAbstractAnimation(parent), m_run(std::move(run)) {}

    int duration() const override { return -1; }

    void request()
    {
        if (state() == Running)
            return;
        // Starting sets the time to zero at once: that is not a tick yet.
        m_starting = true;
        start();
        m_starting = false;
    }

protected:
    void updateCurrentTime(int) override
    {
        if (m_starting)
            return;
        stop();
        m_run();
    }

private:
    std::function<void()> m_run;
    bool m_starting = false;
};

}  // namespace app
