#pragma once
// Waiting for a signal that may fire several times in one event-loop turn.
//
// QCoro's qCoro(object, &Signal) resumes through a queued call per emission:
// a second emission queued before the first resumed calls into an awaiter that
// is gone (a crash seen with a media player's error and status signals). Here
// a relay of the waiter's own passes on the first emission or the time limit,
// once.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace app {

class SignalRelay : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void settled(bool emitted);
};

// True when `sender` emitted `signal` within `timeout`; false at the limit or
// when the sender went away first.
template <typename Sender, typename Signal>
QCoro::Task<bool> waitForSignal(Sender *sender, Signal signal, std::chrono::milliseconds timeout)
{
    auto relay = std::make_unique<SignalRelay>();
    SignalRelay *target = relay.get();
    auto done = std::make_shared<bool>(false);
    const auto settle = [target, done](bool emitted) {
        if (*done)
            return;
        *done = true;
        Q_EMIT target->settled(emitted);
    };
    auto *timer = new QTimer(target);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, target, [settle] { settle(false); });
    if (sender)
        QObject::connect(sender, signal, target, [settle] { settle(true); });
    timer->start(timeout);
    const bool emitted = co_await qCoro(target, &SignalRelay::settled);
    co_return emitted;
}

}  // namespace app
