/*
 * Backs the debounce interface with one single-shot QTimer, whose timeout runs the callback kept
 * from the latest start.
 */
#include "app/core/utils/debounce_timer.h"

#include <QTimer>

namespace app {
namespace {

class EventLoopDebounceTimer final : public DebounceTimer {
public:
    EventLoopDebounceTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The call may restart or drop this timer: run a copy.
            const std::function<void()> call = m_onFire;
            if (call)
                call();
        });
    }

    void start(std::chrono::milliseconds interval, std::function<void()> onFire) override
    {
        // Starting a running QTimer restarts it: with a 100 ms interval, starts at 0 and 50 ms
        // give one call, at 150 ms.
        m_onFire = std::move(onFire);
        m_timer.start(interval);
    }

    // The stored callback and its captures stay until the next start or destruction.
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
    std::function<void()> m_onFire;
};

}  // namespace

std::unique_ptr<DebounceTimer> makeEventLoopDebounceTimer() { return std::make_unique<EventLoopDebounceTimer>(); }

}  // namespace app
