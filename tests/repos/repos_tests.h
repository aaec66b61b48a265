#pragma once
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

inline QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace repostest
