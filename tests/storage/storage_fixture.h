#pragma once
#include "app/core/services/cache_service.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/core/utils/clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <stdexcept>

// A fresh data folder and an in-memory credential store for each test.
struct StorageFixture {
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<app::MemorySecretStore> secrets;

    void setUp(std::shared_ptr<app::SecretStore> store = nullptr)
    {
        dir = std::make_unique<QTemporaryDir>();
        secrets = std::make_shared<app::MemorySecretStore>();
        app::StoragePaths::setDataDir(dir->path());
        app::StorageFactory::setSecretStore(store ? store : secrets);
        app::StorageFactory::reset();
        app::CacheService::reset();
        app::Clock::setSource({});
    }

    QString path() const { return dir->path(); }
    QString file(const QString &name) const { return QDir(dir->path()).filePath(name); }

    // Every file under the data folder whose bytes contain `needle`.
    QStringList filesContaining(const QByteArray &needle) const
    {
        QStringList hits;
        QDirIterator it(dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
                hits << f.fileName();
        }
        return hits;
    }
};

// While it lives nothing can be written in `folder`, whoever runs the test
// (root included): the folder is moved aside and a plain file takes its name.
class BlockedFolder {
public:
    explicit BlockedFolder(QString folder) : m_folder(std::move(folder))
    {
        QFile blocker(m_folder);
        if (!QDir().rename(m_folder, aside()) || !blocker.open(QIODevice::WriteOnly))
            qFatal("cannot block %s", qPrintable(m_folder));
    }
    ~BlockedFolder()
    {
        QFile::remove(m_folder);
        QDir().rename(aside(), m_folder);
    }
    BlockedFolder(const BlockedFolder &) = delete;
    BlockedFolder &operator=(const BlockedFolder &) = delete;

private:
    QString aside() const { return m_folder + QStringLiteral(".away"); }
    QString m_folder;
};

// Runs tests/storage/kv_helper, a second process over a data folder; its output.
inline QByteArray runKvHelper(const QStringList &args)
{
    QProcess helper;
    helper.start(QStringLiteral(KV_HELPER_PATH), args);
    if (!helper.waitForFinished(60000) || helper.exitCode() != 0)
        qWarning() << "helper failed" << args << helper.readAllStandardError();
    return helper.readAllStandardOutput();
}

// QCoro::waitFor never returns when the task throws; catch inside instead:
// QVERIFY(QCoro::waitFor(throws<StorageError>(task))).
template <typename Error, typename T>
QCoro::Task<bool> throws(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const Error &) {
        co_return true;
    }
    co_return false;
}

// A credential store that answers late and counts its reads.
class SlowSecretStore : public app::MemorySecretStore {
public:
    int reads = 0;
    QCoro::Task<app::SecretRead> read(QString key) override
    {
        ++reads;
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return co_await MemorySecretStore::read(key);
    }
};

// The headless machine: no credential store to reach.
class UnreachableSecretStore : public app::SecretStore {
public:
    QCoro::Task<app::SecretRead> read(QString) override { co_return app::SecretRead{app::SecretRead::Unavailable, {}}; }
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return false; }
};

// A credential store whose every read fails after a while.
class FailingSecretStore : public app::MemorySecretStore {
public:
    int reads = 0;
    QCoro::Task<app::SecretRead> read(QString) override
    {
        ++reads;
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        throw std::runtime_error("credential store broke");
    }
};
