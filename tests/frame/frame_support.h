#pragma once
// Helpers of the frame tests: conversation rows and pages for the loopback service,
// and running a task to its end.
#include "fakeservice/fake_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTest>

#include <memory>

#include <qcoro/qcorotask.h>

namespace frametest {

inline QString api(const char *path) { return QStringLiteral("/api/v2") + QString::fromLatin1(path); }
inline QString pagePath() { return api("/personality/conversation/page"); }

// A row: time as given (a JSON string, number or null); pinned and type when set.
inline QJsonObject row(qint64 id, const QString &code, QJsonValue time, bool pinned = false, int type = 1,
                       const QString &name = QString())
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("conversationType"), type},
                       {QStringLiteral("avatarCode"), code},
                       {QStringLiteral("avatarName"), name.isEmpty() ? code : name},
                       {QStringLiteral("lastConversationTime"), time},
                       {QStringLiteral("isPinned"), pinned}};
}

inline fakeservice::Response page(const QJsonArray &records)
{
    return fakeservice::Response::envelope(QJsonObject{{QStringLiteral("records"), records},
                                                       {QStringLiteral("total"), records.size()},
                                                       {QStringLiteral("size"), 20},
                                                       {QStringLiteral("current"), 1},
                                                       {QStringLiteral("pages"), 1}});
}

inline QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Spins the event loop until the task ends.
inline bool finish(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    markDone(std::move(task), done);
    return QTest::qWaitFor([&] { return *done; });
}

}  // namespace frametest
