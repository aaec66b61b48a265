#pragma once
// Waiting for a signal that may fire several times in one event-loop turn.
//
// QCoro's qCoro(object, &Signal) resumes through a queued call per emission:
// a second emission queued before the first resumed calls into an awaiter that
// is gone (a crash seen with a media player's error and status signals). Here
// a one-shot timer of the waiter's own relays the first emission only.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace app {

// True when `sender` emitted `signal` within `timeout`; false at the limit or
// when the sender went away first.
template <typename Sender, typename Signal>
QCoro::Task<bool> waitForSignal(Sender *sender, Signal signal, std::chrono::milliseconds timeout)
{
    auto relay = std::make_unique<QTimer>();
    relay->setSingleShot(true);
    auto settled = std::make_shared<bool>(false);
    auto emitted = std::make_shared<bool>(false);
    QTimer *timer = relay.get();
    QObject::connect(timer, &QTimer::timeout, timer, [settled] { *settled = true; });
    if (sender) {
        QObject::connect(sender, signal, timer, [timer, settled, emitted] {
            if (*settled || *emitted)
                return;
            *emitted = true;
            timer->start(0);
        });
    }
    timer->start(timeout);
    co_await qCoro(timer, &QTimer::timeout);
    co_return bool(*emitted);
}

}  // namespace app
