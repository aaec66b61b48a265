#pragma once
// The program answers: its event loop never stalls long, and Qt never warns.
#include "tests/walk/walk_check.h"

#include <QTimer>

#include <atomic>
#include <thread>

namespace walk {

class AnswerCheck : public Check {
public:
    AnswerCheck(Scene &scene, Report &report);
    ~AnswerCheck() override;

    // Hears Qt's messages and times the event loop from here on.
    void start();
    // What was heard so far is the start's own, before the window shows.
    void forgetHeard();
    // What was heard since the window showed; the wait for it to show is no stall.
    void judgeStart();
    void after(const Step &) override { judge(); }
    void judge();

private:
    void judgeWarnings();

    QTimer m_beat;
    std::thread m_watchdog;
    std::atomic<qint64> m_beatMs{0};
    std::atomic<qint64> m_longestSilence{0};
    std::atomic<bool> m_watching{false};
};

}  // namespace walk
