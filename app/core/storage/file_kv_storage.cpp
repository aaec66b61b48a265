/*
 * Offers typed and JSON access to one KVFile. Writes pass through `open`, which loads the file if
 * that has not happened yet, and then rewrite it; reads only look at the entries already in
 * memory. JSON goes through the same string entries as `setString`, and `decoded` turns the text
 * back for both JSON getters. The coroutines here contain no `co_await`, so their disk work runs
 * on the caller's thread.
 */
#include "app/core/storage/file_kv_storage.h"

#include <QDir>
#include <QJsonDocument>

namespace app {

FileKVStorage::FileKVStorage(const QString &dataDir, const QString &box)
    : m_file(QDir(dataDir).filePath(box + QStringLiteral(".kv")), QStringLiteral("FileKVStorage"))
{
}

void FileKVStorage::open()
{
    // The `isLoaded` test keeps later writes from reading the file again. A failed load leaves it
    // false.
    if (!m_file.isLoaded() && !m_file.load())
        throw StorageError(QStringLiteral("[FileKVStorage] cannot read %1").arg(m_file.path()).toStdString());
}

QCoro::Task<> FileKVStorage::init()
{
    // Called inside the coroutine, so a StorageError travels in the task and is thrown where it is
    // awaited.
    open();
    co_return;
}

std::optional<QString> FileKVStorage::getString(const QString &key) const
{
    return m_file.get<QString>(key);
}

std::optional<bool> FileKVStorage::getBool(const QString &key) const
{
    return m_file.get<bool>(key);
}

std::optional<qint64> FileKVStorage::getInt(const QString &key) const
{
    return m_file.get<qint64>(key);
}

bool FileKVStorage::put(const QString &key, StoredValue value)
{
    open();
    return m_file.put(key, std::move(value));
}

QCoro::Task<bool> FileKVStorage::setString(QString key, QString value)
{
    co_return put(key, std::move(value));
}

QCoro::Task<bool> FileKVStorage::setBool(QString key, bool value)
{
    co_return put(key, value);
}

QCoro::Task<bool> FileKVStorage::setInt(QString key, qint64 value)
{
    co_return put(key, value);
}

QCoro::Task<bool> FileKVStorage::remove(QString key)
{
    open();
    co_return m_file.erase(key);
}

QCoro::Task<bool> FileKVStorage::putJson(QString key, QJsonValue value)
{
    // A QJsonDocument has an array or an object at its top, so a bare string, number, bool or null
    // is refused here, before the file is opened.
    if (!value.isArray() && !value.isObject())
        co_return false;
    const QByteArray text = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    co_return put(key, QString::fromUtf8(text));
}

std::optional<QJsonValue> FileKVStorage::decoded(const QString &key) const
{
    // Uses `find` with `get_if` because `get<QString>` would throw StorageTypeError for a bool or
    // integer entry; here that answers empty.
    const StoredValue *stored = m_file.find(key);
    const QString *text = stored ? std::get_if<QString>(stored) : nullptr;
    if (!text)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // The text `[1]` comes back as an array, which `getJsonList` returns and `getJson` answers
    // with nullopt.
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

std::optional<QJsonObject> FileKVStorage::getJson(const QString &key) const
{
    const auto value = decoded(key);
    if (!value || !value->isObject())
        return std::nullopt;
    return value->toObject();
}

std::optional<QJsonArray> FileKVStorage::getJsonList(const QString &key) const
{
    const auto value = decoded(key);
    if (!value || !value->isArray())
        return std::nullopt;
    return value->toArray();
}

}  // namespace app
