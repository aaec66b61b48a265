/*
 * Queues events and hands them to subscribers from the bus's event loop. emit() stamps each event
 * with a sequence number and subscribe() records the next one, so a live event reaches only
 * entries that existed when it was emitted, while the latest earlier event is replayed separately.
 * Handles and queued calls refer to entries by id, because the vector may change in between.
 */
#include "app/core/managers/event_bus.h"

#include "app/core/managers/process_singleton.h"

#include <QMetaObject>

#include <algorithm>

namespace app {

EventBus::Subscription::Subscription(Subscription &&other) noexcept
    : m_bus(std::move(other.m_bus)), m_id(std::exchange(other.m_id, 0))
{
    other.m_bus.clear();
}

EventBus::Subscription &EventBus::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // Without this the old entry would stay on the bus with no handle left to cancel it.
        cancel();
        m_bus = std::move(other.m_bus);
        other.m_bus.clear();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void EventBus::Subscription::cancel()
{
    if (m_bus && m_id)
        m_bus->unsubscribe(m_id);
    m_bus.clear();
    m_id = 0;
}

bool EventBus::Subscription::isActive() const
{
    if (!m_bus || !m_id)
        return false;
    Entry *e = m_bus->find(m_id);
    return e && usable(*e);
}

EventBus::EventBus(QObject *parent) : QObject(parent) {}

EventBus *EventBus::instance()
{
    return processSingleton<EventBus>();
}

void EventBus::emit(AppEventPtr event)
{
    if (!event)
        return;
    m_latest = event;
    const quint64 seq = m_nextSeq++;
    QMetaObject::invokeMethod(this, [this, event, seq] { deliver(event, seq); }, Qt::QueuedConnection);
}

EventBus::Subscription EventBus::subscribe(QObject *context, Listener listener)
{
    const quint64 id = m_nextId++;
    // If m_nextSeq is 5, a still queued event 4 is passed over in deliver() and arrives through
    // the replay alone, not twice.
    m_entries.push_back(Entry{id, m_nextSeq, context != nullptr, context, std::move(listener)});
    if (AppEventPtr last = m_latest)
        QMetaObject::invokeMethod(this, [this, id, last] { replay(id, last); }, Qt::QueuedConnection);
    return Subscription(this, id);
}

void EventBus::deliver(const AppEventPtr &event, quint64 seq)
{
    // Listeners may subscribe or cancel while we call them: walk by id.
    std::vector<quint64> ids;
    ids.reserve(m_entries.size());
    for (const Entry &e : m_entries) {
        if (e.firstEvent <= seq)
            ids.push_back(e.id);
    }
    for (quint64 id : ids) {
        Entry *e = find(id);
        if (!e || !usable(*e))
            continue;
        Listener listener = e->listener;  // a copy: the entry may go away inside the call
        listener(event);
    }
    // Drops entries whose context has died, once the walk is over.
    std::erase_if(m_entries, [](const Entry &e) { return !usable(e); });
}

void EventBus::replay(quint64 id, const AppEventPtr &event)
{
    Entry *e = find(id);
    if (!e || !usable(*e))
        return;
    Listener listener = e->listener;
    listener(event);
}

void EventBus::unsubscribe(quint64 id)
{
    std::erase_if(m_entries, [id](const Entry &e) { return e.id == id; });
}

EventBus::Entry *EventBus::find(quint64 id)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
    // Points into the vector, so it must not be used after an entry is added or erased.
    return it == m_entries.end() ? nullptr : &*it;
}

}  // namespace app
