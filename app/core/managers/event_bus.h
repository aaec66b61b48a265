#pragma once
// EventBus: the process-wide replaying event stream.
//
//   auto sub = EventBus::instance()->subscribe(this, [](const AppEventPtr &e) {
//       if (auto *a = e->as<AuthStateChangedEvent>()) ...
//   });
//   EventBus::instance()->emit(std::make_shared<RefreshMyAvatarsEvent>());
//
// A new subscriber first receives the latest event ever emitted (if any), then
// every later one. Delivery is always queued on the bus's event loop, never
// inside `emit`, and goes to subscribers in subscription order. A subscription
// ends when its handle is cancelled or destroyed, or when its context object is
// destroyed; nothing is delivered to it afterwards, even if already queued.
#include "app/core/managers/app_events.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace app {

class EventBus : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const AppEventPtr &)>;

    // Move-only handle; cancels on destruction.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription() { cancel(); }
        void cancel();
        bool isActive() const;

    private:
        friend class EventBus;
        Subscription(EventBus *bus, quint64 id) : m_bus(bus), m_id(id) {}
        QPointer<EventBus> m_bus;
        quint64 m_id = 0;
    };

    explicit EventBus(QObject *parent = nullptr);

    // The one bus of the process, made on first use and never destroyed.
    static EventBus *instance();

    void emit(AppEventPtr event);

    // `context` (optional) ends the subscription when it is destroyed.
    [[nodiscard]] Subscription subscribe(QObject *context, Listener listener);

    // Only events of type T; the replayed latest event counts only if it is a T.
    template <typename T, typename F>
    [[nodiscard]] Subscription on(QObject *context, F &&handler)
    {
        return subscribe(context, [h = std::forward<F>(handler)](const AppEventPtr &e) {
            if (const T *typed = e->as<T>())
                h(*typed);
        });
    }

    // As `on`, for as long as `context` lives (it must not be null), with no handle to keep,
    // and live events only: a change announced before it followed is not news to it.
    template <typename T, typename F>
    void follow(QObject *context, F &&handler)
    {
        auto *keeper = new QObject(context);
        const AppEventPtr before = m_latest;
        auto subscription = std::make_shared<Subscription>(
            on<T>(context, [before, h = std::forward<F>(handler)](const T &event) {
                if (static_cast<const AppEvent *>(&event) != before.get())
                    h(event);
            }));
        QObject::connect(keeper, &QObject::destroyed, keeper, [subscription] { subscription->cancel(); });
    }

    AppEventPtr latest() const { return m_latest; }

private:
    struct Entry {
        quint64 id;
        quint64 firstEvent;  // the first emission this subscriber receives live
        bool hasContext;
        QPointer<QObject> context;
        Listener listener;
    };

    void deliver(const AppEventPtr &event, quint64 seq);
    void replay(quint64 id, const AppEventPtr &event);
    void unsubscribe(quint64 id);
    Entry *find(quint64 id);
    static bool usable(const Entry &e) { return !e.hasContext || e.context; }

    std::vector<Entry> m_entries;
    AppEventPtr m_latest;
    quint64 m_nextId = 1;
    quint64 m_nextSeq = 1;
};

}  // namespace app
