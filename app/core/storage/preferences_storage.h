#pragma once
// PreferencesStorage: every key of the app, in "preferences.kv" of the data
// folder, except the tokens ("auth_token", "refresh_token") and whose the user
// record is ("user_info_owner"), which go to the SecretStore together and are
// held in memory from `init` on, so that reads stay synchronous. A change the
// credential store refuses is reported (false) and leaves memory as it was.
// When the store cannot be reached at the start, new tokens live in memory for
// this run only (the console says so), and a removal takes them out of memory
// (the console says the login was kept there only); tokens are never written to
// a file. Writes made before `init` run it first. A preferences file that is
// there but cannot be read fails `init` with StorageError and is not touched.

#include "app/core/storage/kv_file.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/shared_once.h"

#include <memory>

namespace app {

class SecretStore;

class PreferencesStorage : public KVStorage {
public:
    PreferencesStorage(const QString &dataDir, std::shared_ptr<SecretStore> secrets);
    ~PreferencesStorage() override;

    static QString fileName() { return QStringLiteral("preferences.kv"); }
    static bool isSecretKey(const QString &key);

    QCoro::Task<> init() override;
    std::optional<QString> getString(const QString &key) const override;
    QCoro::Task<bool> setString(QString key, QString value) override;
    std::optional<bool> getBool(const QString &key) const override;
    QCoro::Task<bool> setBool(QString key, bool value) override;
    std::optional<qint64> getInt(const QString &key) const override;
    QCoro::Task<bool> setInt(QString key, qint64 value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QCoro::Task<> load();
    QCoro::Task<bool> write(QString key, StoredValue value);
    QCoro::Task<bool> writeSecret(QString key, std::optional<QString> value);
    void secretStoreUnreachable();
    void memoryOnlyRemoval();
    static void secretNotStored(const QString &key);

    KVFile m_file;
    std::shared_ptr<SecretStore> m_secretStore;
    QHash<QString, QString> m_secrets;
    bool m_secretStoreReachable = true;  // the secrets could be read at the start
    bool m_memoryOnlyRemovalSaid = false;
    SharedOnce m_once;
};

}  // namespace app
