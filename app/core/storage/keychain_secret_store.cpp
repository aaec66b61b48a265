#include "app/core/storage/secret_store.h"

#include <QDebug>
#include <QLoggingCategory>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace app {

namespace {

// The store's own error texts are for whoever debugs it (QT_LOGGING_RULES="mirelo.keychain.debug=true");
// the user is told in plain words by the storage that uses it.
Q_LOGGING_CATEGORY(lcKeychain, "mirelo.keychain", QtInfoMsg)

// The job is deleted here once read: its `finished` reaches us queued, and a
// job that deleted itself could be gone by then.
QCoro::Task<std::pair<QKeychain::Error, QString>> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);  // never a plain-text file
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    QString text;
    if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
        text = read->textData();
    const auto error = job->error();
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        qCDebug(lcKeychain).noquote() << "[KeychainSecretStore]" << job->errorString();
    job->deleteLater();
    co_return std::pair{error, text};
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<SecretRead> KeychainSecretStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const auto [error, text] = co_await runJob(job);
    if (error == QKeychain::NoError)
        co_return SecretRead{SecretRead::Found, text};
    if (error == QKeychain::EntryNotFound)
        co_return SecretRead{SecretRead::NotFound, {}};
    co_return SecretRead{SecretRead::Unavailable, {}};
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const auto result = co_await runJob(job);
    co_return result.first == QKeychain::NoError;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const auto result = co_await runJob(job);
    co_return result.first == QKeychain::NoError || result.first == QKeychain::EntryNotFound;
}

}  // namespace app
