#include "app/core/managers/follow_sync_manager.h"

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

void FollowSyncManager::registerPage(Callback callback, const QString &pageKey)
{
    auto it = std::find_if(m_pages.begin(), m_pages.end(), [&](const auto &p) { return p.first == pageKey; });
    if (it != m_pages.end())
        it->second = std::move(callback);
    else
        m_pages.emplace_back(pageKey, std::move(callback));
}

void FollowSyncManager::unregisterPage(const QString &pageKey)
{
    std::erase_if(m_pages, [&](const auto &p) { return p.first == pageKey; });
}

bool FollowSyncManager::isRegistered(const QString &pageKey) const
{
    return std::any_of(m_pages.begin(), m_pages.end(), [&](const auto &p) { return p.first == pageKey; });
}

void FollowSyncManager::publishEvent(const FollowEvent &event)
{
    QMetaObject::invokeMethod(this, [this, event] { deliver(event); }, Qt::QueuedConnection);
}

void FollowSyncManager::deliver(const FollowEvent &event)
{
    // Callbacks may register or unregister pages while we walk: go by key.
    QStringList keys;
    for (const auto &page : m_pages)
        keys << page.first;
    for (const QString &key : keys) {
        if (key == event.sourceScreen)
            continue;
        auto it = std::find_if(m_pages.begin(), m_pages.end(), [&](const auto &p) { return p.first == key; });
        if (it == m_pages.end() || !it->second)
            continue;
        Callback callback = it->second;
        try {
            callback(event);
        } catch (const std::exception &e) {
            qDebug().noquote() << "[FollowSyncManager] page" << key << "failed:" << e.what();
        } catch (...) {
            qDebug().noquote() << "[FollowSyncManager] page" << key << "failed";
        }
    }
    Q_EMIT followEvent(event);
}

}  // namespace app
