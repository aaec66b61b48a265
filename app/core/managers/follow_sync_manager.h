#pragma once
// FollowSyncManager: tells every registered page about a favourite change made
// on another page. A page registers a callback under its page key and unregisters
// it when its state holder closes; `publishEvent` returns at once and the
// callbacks run later on the event loop, skipping the page that made the change.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace app {

struct FollowEvent {
    FollowEvent(QString avatarCode, bool isFavorited, QString sourceScreen);

    QString avatarCode;
    bool isFavorited = false;
    QString sourceScreen;
    QDateTime timestamp;

    // The time is not part of an event's identity.
    bool operator==(const FollowEvent &o) const
    {
        return avatarCode == o.avatarCode && isFavorited == o.isFavorited && sourceScreen == o.sourceScreen;
    }
    QString toString() const;
};

class FollowSyncManager : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const FollowEvent &)>;
    // Names one registration, so that a page leaving removes only its own.
    using Registration = quint64;

    explicit FollowSyncManager(QObject *parent = nullptr);

    static FollowSyncManager *instance();

    // A later registration under the same key replaces the callback in place.
    Registration registerPage(Callback callback, const QString &pageKey);
    void unregisterPage(const QString &pageKey);
    // Removes the key only while `registration` is still the one it holds: a page
    // that was replaced under its key leaves its successor registered.
    bool unregisterPage(const QString &pageKey, Registration registration);
    bool isRegistered(const QString &pageKey) const;

    void publishEvent(const FollowEvent &event);

Q_SIGNALS:
    // The broadcast stream: every published event, after delivery to the pages.
    void followEvent(const app::FollowEvent &event);

private:
    void deliver(const FollowEvent &event);

    struct Page {
        QString key;
        Callback callback;
        Registration registration = 0;
    };
    std::vector<Page> m_pages;
    Registration m_nextRegistration = 1;
};

}  // namespace app
