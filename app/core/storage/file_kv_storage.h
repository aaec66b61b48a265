#pragma once
// FileKVStorage: the cache box "app_cache" (the file "app_cache.kv" of the data
// folder). Reads before `init` answer empty and never open the box; writes
// open it first. A box that is there but cannot be read fails `init` and the
// writes with StorageError, and is tried again by the next of them. JSON values
// are stored as their text.

#include "app/core/storage/kv_file.h"
#include "app/core/storage/kv_storage.h"

#include <QJsonArray>
#include <QJsonObject>

namespace app {

class FileKVStorage : public KVStorage {
public:
    explicit FileKVStorage(const QString &dataDir, const QString &box = QStringLiteral("app_cache"));

    QCoro::Task<> init() override;
    std::optional<QString> getString(const QString &key) const override;
    QCoro::Task<bool> setString(QString key, QString value) override;
    std::optional<bool> getBool(const QString &key) const override;
    QCoro::Task<bool> setBool(QString key, bool value) override;
    std::optional<qint64> getInt(const QString &key) const override;
    QCoro::Task<bool> setInt(QString key, qint64 value) override;
    QCoro::Task<bool> remove(QString key) override;

    // Stores the JSON text of an object or a list.
    QCoro::Task<bool> putJson(QString key, QJsonValue value);
    // Empty when absent, unreadable, or of the other JSON kind.
    std::optional<QJsonObject> getJson(const QString &key) const;
    // The elements are expected to be objects; the caller checks as it reads.
    std::optional<QJsonArray> getJsonList(const QString &key) const;

private:
    void open();
    bool put(const QString &key, StoredValue value);
    std::optional<QJsonValue> decoded(const QString &key) const;

    KVFile m_file;
};

}  // namespace app
