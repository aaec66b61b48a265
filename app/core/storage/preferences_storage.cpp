/*
 * Divides the keys between two stores: those in `kSecretKeys` go to the SecretStore with a copy in
 * `m_secrets`, the others to the KVFile. `init` runs `load` once through `m_once`, reading the
 * file first and then the secrets. Writes and removals await `init` before touching either store,
 * while reads answer at once from memory. `load` settles `m_secretStoreReachable`, which later
 * decides whether `writeSecret` reports a refused change as a failure or keeps it in memory only.
 */
#include "app/core/storage/preferences_storage.h"

#include "app/core/storage/secret_store.h"

#include <QDebug>
#include <QDir>
#include <QStringList>

namespace app {

namespace {
// This list decides where a key is stored and that it takes only text. A key dropped from it would
// be written to the preferences file as plain text.
const QStringList kSecretKeys = {QStringLiteral("auth_token"), QStringLiteral("refresh_token"),
                                 QStringLiteral("user_info_owner")};

std::string unreadable(const QString &path)
{
    return QStringLiteral("[PreferencesStorage] cannot read %1").arg(path).toStdString();
}
}  // namespace

PreferencesStorage::PreferencesStorage(const QString &dataDir, std::shared_ptr<SecretStore> secrets)
    : m_file(QDir(dataDir).filePath(fileName()), QStringLiteral("PreferencesStorage")),
      m_secretStore(std::move(secrets))
{
}

PreferencesStorage::~PreferencesStorage() = default;

bool PreferencesStorage::isSecretKey(const QString &key)
{
    return kSecretKeys.contains(key);
}

QCoro::Task<> PreferencesStorage::init()
{
    // `m_once` keeps the outcome, so after a failed `load` each later `init` or write on this
    // object throws the same error. The lambda holds `this`, so the object must outlive the load.
    return m_once.run([this] { return load(); });
}

QCoro::Task<> PreferencesStorage::load()
{
    if (!m_file.load())
        throw StorageError(unreadable(m_file.path()));
    for (const QString &key : kSecretKeys) {
        const SecretRead read = co_await m_secretStore->read(key);
        if (read.status == SecretRead::Unavailable) {
            secretStoreUnreachable();
            // The remaining keys are not tried, but secrets found before this one stay in
            // `m_secrets`.
            break;
        }
        if (read.status == SecretRead::Found)
            m_secrets.insert(key, read.value);
    }
}

void PreferencesStorage::secretStoreUnreachable()
{
    if (!m_secretStoreReachable)
        return;
    // Nothing sets this back to true, so the choice holds for the life of the object.
    m_secretStoreReachable = false;
    qWarning().noquote() << "[PreferencesStorage] the system credential store cannot be reached: "
                            "the login is kept in memory and will not survive a restart";
}

std::optional<QString> PreferencesStorage::getString(const QString &key) const
{
    // Secrets are answered from memory alone; an entry of the same name in the file would be
    // ignored.
    if (isSecretKey(key)) {
        const auto it = m_secrets.constFind(key);
        return it == m_secrets.constEnd() ? std::nullopt : std::optional<QString>(it.value());
    }
    return m_file.get<QString>(key);
}

std::optional<bool> PreferencesStorage::getBool(const QString &key) const
{
    // Only a secret that is present is a type mismatch. Without one the call goes on to the file,
    // where `write` never puts these keys.
    if (isSecretKey(key) && m_secrets.contains(key))
        throw StorageTypeError(QStringLiteral("\"%1\" holds text").arg(key).toStdString());
    return m_file.get<bool>(key);
}

std::optional<qint64> PreferencesStorage::getInt(const QString &key) const
{
    if (isSecretKey(key) && m_secrets.contains(key))
        throw StorageTypeError(QStringLiteral("\"%1\" holds text").arg(key).toStdString());
    return m_file.get<qint64>(key);
}

QCoro::Task<bool> PreferencesStorage::setString(QString key, QString value)
{
    if (isSecretKey(key))
        return writeSecret(std::move(key), std::move(value));
    return write(std::move(key), StoredValue(std::move(value)));
}

QCoro::Task<bool> PreferencesStorage::setBool(QString key, bool value)
{
    return write(std::move(key), StoredValue(value));
}

QCoro::Task<bool> PreferencesStorage::setInt(QString key, qint64 value)
{
    return write(std::move(key), StoredValue(value));
}

QCoro::Task<bool> PreferencesStorage::write(QString key, StoredValue value)
{
    co_await init();
    // `setString` has already sent secret text elsewhere, so a secret key arrives here only with a
    // bool or an integer, and must not reach the file.
    if (isSecretKey(key)) {
        qWarning().noquote() << "[PreferencesStorage]" << key << "only holds text";
        co_return false;
    }
    co_return m_file.put(key, std::move(value));
}

QCoro::Task<bool> PreferencesStorage::remove(QString key)
{
    co_await init();
    if (isSecretKey(key))
        co_return co_await writeSecret(std::move(key), std::nullopt);
    co_return m_file.erase(key);
}

QCoro::Task<bool> PreferencesStorage::writeSecret(QString key, std::optional<QString> value)
{
    // `setString` comes here directly, so the wait is needed; after `remove`, which has waited
    // already, it completes at once.
    co_await init();
    // Tried every time: one failure says nothing about the next, and a token
    // left behind in the store would come back at the next start.
    const bool stored = value ? co_await m_secretStore->write(key, *value) : co_await m_secretStore->remove(key);
    // Memory follows the store, except when the store was unreachable at the start. If a reachable
    // store refuses a new token, the old one stays readable and the result is false; if it was
    // unreachable, the new one is readable and the result is true.
    if (stored || !m_secretStoreReachable) {
        if (value)
            m_secrets.insert(key, *value);
        else
            m_secrets.remove(key);
    }
    // Also taken when a store that was unreachable at the start accepts this change after all.
    if (stored)
        co_return true;
    if (!m_secretStoreReachable) {
        // Not reached since the start: a new token lives for this run, as the
        // console said then, and a removal takes it out of memory.
        if (!value)
            memoryOnlyRemoval();
        co_return true;
    }
    secretNotStored(key);
    co_return false;
}

void PreferencesStorage::memoryOnlyRemoval()
{
    // Signing out can remove several secrets in a row; the flag keeps that to one message.
    if (m_memoryOnlyRemovalSaid)
        return;
    m_memoryOnlyRemovalSaid = true;
    qWarning().noquote() << "[PreferencesStorage] signed out: the login was kept in memory only, as the system "
                            "credential store could not be reached since the start";
}

void PreferencesStorage::secretNotStored(const QString &key)
{
    qWarning().noquote() << QStringLiteral("[PreferencesStorage] the system credential store did not take the change to \"%1\"").arg(key);
}

}  // namespace app
