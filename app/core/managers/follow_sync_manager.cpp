/*
 * Keeps one callback per page key and broadcasts favourite changes from the event loop.
 * publishEvent() copies the event into a queued call; deliver() then runs the callbacks in
 * registration order, leaves out the source page and finally emits the signal.
 */
#include "app/core/managers/follow_sync_manager.h"
#include "app/core/utils/trace_log.h"

#include "app/core/managers/process_singleton.h"

#include <QDebug>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace app {

FollowEvent::FollowEvent(QString avatarCode, bool isFavorited, QString sourceScreen)
    : avatarCode(std::move(avatarCode)),
      isFavorited(isFavorited),
      sourceScreen(std::move(sourceScreen)),
      timestamp(QDateTime::currentDateTime())
{
}

QString FollowEvent::toString() const
{
    return QStringLiteral("FollowEvent{avatarCode: ") + avatarCode + QStringLiteral(", isFavorited: ")
        + (isFavorited ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", sourceScreen: ")
        + sourceScreen + QStringLiteral(", timestamp: ") + timestamp.toString(Qt::ISODateWithMs) + QLatin1Char('}');
}

FollowSyncManager::FollowSyncManager(QObject *parent) : QObject(parent) {}

FollowSyncManager *FollowSyncManager::instance()
{
    return processSingleton<FollowSyncManager>();
}

FollowSyncManager::Registration FollowSyncManager::registerPage(Callback callback, const QString &pageKey)
{
    // A replacement gets a new number too: if a page holds 1 and its successor under the same key
    // gets 2, the first page's late unregisterPage(key, 1) matches nothing and returns false.
    const Registration registration = m_nextRegistration++;
    auto it = std::find_if(m_pages.begin(), m_pages.end(), [&](const Page &p) { return p.key == pageKey; });
    if (it != m_pages.end()) {
        // Updating in place keeps the key unique and its position in the delivery order.
        it->callback = std::move(callback);
        it->registration = registration;
    } else {
        m_pages.push_back(Page{pageKey, std::move(callback), registration});
    }
    return registration;
}

void FollowSyncManager::unregisterPage(const QString &pageKey)
{
    // Removes the key whoever holds it now, a successor included.
    std::erase_if(m_pages, [&](const Page &p) { return p.key == pageKey; });
}

bool FollowSyncManager::unregisterPage(const QString &pageKey, Registration registration)
{
    return std::erase_if(m_pages, [&](const Page &p) { return p.key == pageKey && p.registration == registration; }) > 0;
}

bool FollowSyncManager::isRegistered(const QString &pageKey) const
{
    return std::any_of(m_pages.begin(), m_pages.end(), [&](const Page &p) { return p.key == pageKey; });
}

void FollowSyncManager::publishEvent(const FollowEvent &event)
{
    // The event is captured by value, since the caller's object may be gone when the queued call
    // runs.
    QMetaObject::invokeMethod(this, [this, event] { deliver(event); }, Qt::QueuedConnection);
}

void FollowSyncManager::deliver(const FollowEvent &event)
{
    // Callbacks may register or unregister pages while we walk: go by key.
    QStringList keys;
    for (const Page &page : m_pages)
        keys << page.key;
    for (const QString &key : keys) {
        if (key == event.sourceScreen)
            continue;
        // Looked up afresh: a page removed by an earlier callback is skipped, and a replaced one
        // gets its new callback.
        auto it = std::find_if(m_pages.begin(), m_pages.end(), [&](const Page &p) { return p.key == key; });
        if (it == m_pages.end() || !it->callback)
            continue;
        // A copy, because a callback that unregisters its own page would otherwise destroy the
        // function being run.
        Callback callback = it->callback;
        // One failing page must not keep the event from the others, nor let an exception escape
        // into Qt's event loop.
        try {
            callback(event);
        } catch (const std::exception &e) {
            qCDebug(app::lcTrace).noquote() << "[FollowSyncManager] page" << key << "failed:" << e.what();
        } catch (...) {
            qCDebug(app::lcTrace).noquote() << "[FollowSyncManager] page" << key << "failed";
        }
    }
    Q_EMIT followEvent(event);
}

}  // namespace app
