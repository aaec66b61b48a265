#pragma once
// The program answers: its window's thread never works long at a stretch nor waits long
// for something, and Qt never warns.
#include "tests/walk/walk_check.h"
#include "tests/walk/walk_turns.h"

#include <QTimer>

namespace walk {

class AnswerCheck : public Check {
public:
    using Check::Check;

    // Hears Qt's messages and times the window's thread from here on.
    void start();
    // What was heard so far is the start's own, before the window shows.
    void forgetHeard();
    // What was heard since the window showed; the wait for it to show is no stall.
    void judgeStart();
    void after(const Step &) override { judge(); }
    void judge();
    // The longest work and wait of the walk's silences, for its end.
    QString longest() const;

private:
    // A silence of the window's thread ends: at a beat, or where the program's last turn
    // ended when the walk judges.
    void endSilence(const ThreadTimes &at);
    void judgeWarnings();

    QTimer m_beat;
    ThreadTimes m_silenceFrom;  // the last beat
    // The silence that broke a limit since the last judgement, in ms: its length, the
    // thread's work on a core, its wait for a core, its wait for anything else.
    struct Silence {
        qint64 wall = 0;
        qint64 work = 0;
        qint64 queued = 0;
        qint64 waited = 0;
    };
    Silence m_worst;
    Silence m_longestWork;
    Silence m_longestWait;
    int m_longestWorkStep = 0;
    int m_longestWaitStep = 0;
};

}  // namespace walk
