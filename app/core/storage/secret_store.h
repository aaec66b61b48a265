#pragma once
// SecretStore: where the access and refresh tokens live, with the user id their
// stored user record belongs to; never a file of ours.
//
// KeychainSecretStore uses the operating system's credential store; when that
// cannot be reached, reads answer Unavailable and writes false.
// MemorySecretStore keeps the secrets for the life of the object (tests share
// one between storage instances to stand in for the system store).

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

namespace app {

struct SecretRead {
    enum Status { Found, NotFound, Unavailable };
    Status status = NotFound;
    QString value;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<SecretRead> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    // Removing an absent secret succeeds.
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Mirelo"));
    QCoro::Task<SecretRead> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString m_service;
};

class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<SecretRead> read(QString key) override
    {
        const auto it = m_secrets.constFind(key);
        if (it == m_secrets.constEnd())
            co_return SecretRead{SecretRead::NotFound, {}};
        co_return SecretRead{SecretRead::Found, it.value()};
    }
    QCoro::Task<bool> write(QString key, QString value) override
    {
        m_secrets.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override
    {
        m_secrets.remove(key);
        co_return true;
    }
    const QHash<QString, QString> &secrets() const { return m_secrets; }

private:
    QHash<QString, QString> m_secrets;
};

}  // namespace app
