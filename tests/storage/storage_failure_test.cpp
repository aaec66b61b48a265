// Storage under failure: a full disk, files that cannot be read, a credential
// store that refuses. Nothing may be reported as saved that is not stored, and
// nothing that was stored may be lost.
#include "storage_fixture.h"

#include "app/core/storage/file_kv_storage.h"
#include "app/core/storage/preferences_storage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace app;

class StorageFailureTest : public QObject {
    Q_OBJECT

    StorageFixture fx;

    QStringList files() const { return QDir(fx.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

private Q_SLOTS:
    void init() { fx.setUp(); }

    void aFullDiskReportsFailureAndKeepsTheOldFiles()
    {
        {
            PreferencesStorage prefs(fx.path(), fx.secrets);
            QVERIFY(QCoro::waitFor(prefs.setString("keep", "old")));
            FileKVStorage box(fx.path());
            QVERIFY(QCoro::waitFor(box.setString("keep", "old")));
        }
        const QStringList before = files();

        // Small enough to sit in the file's write buffer, too big for the disk.
        const QJsonObject reported = QJsonDocument::fromJson(runKvHelper({fx.path(), "write-limited", "1024", "4000"})).object();
        QCOMPARE(reported, (QJsonObject{{"prefs", false}, {"cache", false}}));

        QTest::failOnWarning(QRegularExpression("damaged"));
        PreferencesStorage prefs(fx.path(), fx.secrets);
        QCoro::waitFor(prefs.init());
        FileKVStorage box(fx.path());
        QCoro::waitFor(box.init());
        for (const KVStorage *storage : std::initializer_list<const KVStorage *>{&prefs, &box}) {
            QCOMPARE(storage->getString("keep"), std::optional<QString>("old"));
            QCOMPARE(storage->getString("big"), std::nullopt);
        }
        QCOMPARE(files(), before);  // no half-written temporary file left behind
    }
};

std::unique_ptr<QObject> makeStorageFailureTest()
{
    return std::make_unique<StorageFailureTest>();
}

#include "storage_failure_test.moc"
