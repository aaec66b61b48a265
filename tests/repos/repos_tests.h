/*
 * Declares factories that return test objects as plain QObject pointers, so the test classes can
 * stay inside their source files, and adds helpers that turn JSON and call outcomes into values
 * easy to compare.
 */
#pragma once
#include "app/core/network/result.h"
#include "tests/network/net_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>

QObject *makeRecordsTest();
QObject *makeAvatarRepositoryTest();
QObject *makeLibraryRepositoryTest();
QObject *makeCodeTableTest();
QObject *makeSamplesTest();

namespace repostest {

// Malformed text, or text whose top level is an array, comes back as an empty object with no
// error.
inline QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// "ok", "fail <code> <message>" or "<threw>".
template <typename T>
QString describe(const nettest::Outcome<app::Result<T>> &out)
{
    if (!out.value)
        return QStringLiteral("<threw>");
    if (out.value->isFailure())
        return QStringLiteral("fail %1 %2").arg(out.value->error().code).arg(out.value->error().message);
    return QStringLiteral("ok");
}

}  // namespace repostest
