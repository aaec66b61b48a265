// Storage under failure: a full disk, files that cannot be read, a credential
// store that refuses. Nothing may be reported as saved that is not stored, and
// nothing that was stored may be lost.
#include "storage_fixture.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/services/token_service.h"
#include "app/core/services/user_service.h"
#include "app/core/storage/file_kv_storage.h"
#include "app/core/storage/preferences_storage.h"
#include "app/core/storage/storage_keys.h"
#include "fakeservice/fake_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

using namespace app;

namespace {

// A credential store that can be told to refuse changes.
class RefusingSecretStore : public MemorySecretStore {
public:
    // Checked on every write and remove, so a test can flip it midway. Reads ignore it: whatever
    // was stored before the refusal can still be read back.
    bool refuse = false;
    QCoro::Task<bool> write(QString key, QString value) override
    {
        if (refuse)
            co_return false;
        co_return co_await MemorySecretStore::write(key, value);
    }
    QCoro::Task<bool> remove(QString key) override
    {
        if (refuse)
            co_return false;
        co_return co_await MemorySecretStore::remove(key);
    }
};

// Asks through TokenService rather than the credential store itself, so it shows what the app
// would see. The call blocks until the task ends.
std::optional<QString> storedToken()
{
    return QCoro::waitFor(TokenService::getToken());
}

}  // namespace

// Each test works on process-wide state (data folder, credential store, shared storage instance),
// which init() replaces before every test and every data row. Tests stay independent only as long
// as they go through fx or put back what they change themselves.
class StorageFailureTest : public QObject {
    Q_OBJECT

    StorageFixture fx;

    // The data folder inside the temporary one, so that it can be blocked.
    QString useDataFolder()
    {
        // BlockedFolder renames the folder to a sibling ending in ".away". One level down, that
        // sibling still lies inside the temporary folder and goes away with it. The reset comes
        // after setDataDir, so that the next create() opens its storage in the new place.
        const QString data = fx.file("data");
        QDir().mkpath(data);
        StoragePaths::setDataDir(data);
        StorageFactory::reset();
        return data;
    }

    // Hidden entries and folders are listed too, so a leftover temporary file shows up whatever
    // its form. QDir sorts by name, which lets two listings be compared directly.
    QStringList files() const { return QDir(fx.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

private Q_SLOTS:
    void init() { fx.setUp(); }

    void aFullDiskReportsFailureAndKeepsTheOldFiles()
    {
        {
            // Both stores go out of scope before the helper process opens the same folder, so the
            // later checks read fresh instances and not these ones' memory.
            PreferencesStorage prefs(fx.path(), fx.secrets);
            QVERIFY(QCoro::waitFor(prefs.setString("keep", "old")));
            FileKVStorage box(fx.path());
            QVERIFY(QCoro::waitFor(box.setString("keep", "old")));
        }
        const QStringList before = files();

        // Small enough to sit in the file's write buffer, too big for the disk.
        const QJsonObject reported = QJsonDocument::fromJson(runKvHelper({fx.path(), "write-limited", "1024", "4000"})).object();
        // Both stores must report false. A helper that printed nothing would parse to an empty
        // object and fail here as well, so a broken helper cannot pass for a refused write.
        QCOMPARE(reported, (QJsonObject{{"prefs", false}, {"cache", false}}));

        // From here on a warning that speaks of damage fails the test. Without it, a file cut
        // short by the helper could be repaired on opening, still yield "keep", and go unnoticed.
        QTest::failOnWarning(QRegularExpression("damaged"));
        PreferencesStorage prefs(fx.path(), fx.secrets);
        QCoro::waitFor(prefs.init());
        FileKVStorage box(fx.path());
        QCoro::waitFor(box.init());
        // The base class pointer puts both stores through the same checks: the old value is there
        // and the refused one is absent.
        for (const KVStorage *storage : std::initializer_list<const KVStorage *>{&prefs, &box}) {
            QCOMPARE(storage->getString("keep"), std::optional<QString>("old"));
            QCOMPARE(storage->getString("big"), std::nullopt);
        }
        QCOMPARE(files(), before);  // no half-written temporary file left behind
    }

    void anUnreadableFileIsReportedAndLeftAlone_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder in its place") << true;
        QTest::newRow("no read permission") << false;
    }

    void anUnreadableFileIsReportedAndLeftAlone()
    {
        QFETCH(bool, folder);
        if (!folder && ::geteuid() == 0)
            QSKIP("running as root, which reads any file; the folder row covers a failed open");
        // A complete file in the stores' own format: header, one entry, and an end line that
        // counts it. The contents give no cause for complaint, so the errors below come from the
        // failed read alone.
        const QByteArray content = "MIRELO-KV 1\n[\"b\",\"privacy_policy_agreed\",true]\n#end 1\n";
        for (const QString &name : {PreferencesStorage::fileName(), QStringLiteral("app_cache.kv")}) {
            const QString path = fx.file(name);
            if (folder) {
                QVERIFY(QDir().mkpath(path));
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
                file.close();
                // An empty permission set takes reading away from the owner too, so opening the
                // file fails for an ordinary user.
                QVERIFY(file.setPermissions({}));
            }
            std::unique_ptr<KVStorage> storage;
            if (name == PreferencesStorage::fileName())
                storage = std::make_unique<PreferencesStorage>(fx.path(), fx.secrets);
            else
                storage = std::make_unique<FileKVStorage>(fx.path());
            // The box tries the file again on the write; the preferences keep their failed start.
            const int attempts = name == PreferencesStorage::fileName() ? 1 : 2;
            // Qt Test fails the test when an expected message does not come, so the count matters:
            // one warning for the preferences, two for the box, from init() and then from
            // setBool().
            for (int i = 0; i < attempts; ++i)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot read .*left as it is"));
            QVERIFY(QCoro::waitFor(throws<StorageError>(storage->init())));
            // The entry on disk is true and this tries to store false. It has to throw: writing
            // out an empty memory would replace a file whose entries were never read.
            QVERIFY(QCoro::waitFor(throws<StorageError>(storage->setBool("privacy_policy_agreed", false))));

            // A file that cannot be read is not a damaged one, so no copy may be set aside under a
            // new name.
            QCOMPARE(files().filter(".damaged-"), QStringList{});
            QCOMPARE(QFileInfo(path).isDir(), folder);
            if (!folder) {
                // Reading is allowed again just for this check. The bytes must match exactly,
                // which shows that the attempted false did not reach the file.
                QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), content);
            }
        }
    }

    void aFailedWriteChangesNeitherDiskNorMemory()
    {
        const QString data = useDataFolder();
        PreferencesStorage prefs(data, fx.secrets);
        FileKVStorage box(data);
        // The list holds plain pointers to the two locals above; it owns nothing and must not
        // outlive them.
        const std::initializer_list<KVStorage *> stores{&prefs, &box};
        for (KVStorage *storage : stores) {
            QCoro::waitFor(storage->init());
            QVERIFY(QCoro::waitFor(storage->setString("kept", "old")));
            QVERIFY(QCoro::waitFor(storage->setInt("n", 1)));
        }
        {
            // The block lasts to the closing brace, where the destructor puts the real folder
            // back. The writes after it depend on that.
            BlockedFolder blocked(data);
            // Two stores with two refused changes each, setString and remove, give four warnings.
            for (int i = 0; i < 4; ++i)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create"));
            for (KVStorage *storage : stores) {
                // A write that fails after a good start returns false, whereas a store whose file
                // could not be read throws. Callers have to handle both.
                QVERIFY(!QCoro::waitFor(storage->setString("kept", "new")));
                QVERIFY(!QCoro::waitFor(storage->remove("n")));
                // Memory must agree with the disk: had the new value stayed here, the app would
                // show something that a restart takes back.
                QCOMPARE(storage->getString("kept"), std::optional<QString>("old"));
                QCOMPARE(storage->getInt("n"), std::optional<qint64>(1));
            }
        }
        // The next write that succeeds does not carry the failed ones along.
        for (KVStorage *storage : stores)
            QVERIFY(QCoro::waitFor(storage->setBool("later", true)));
        // New instances know only what the files hold. If a refused change had stayed pending, the
        // write of "later" would have saved it too, and "kept" would now read "new".
        PreferencesStorage prefsAgain(data, fx.secrets);
        FileKVStorage boxAgain(data);
        for (KVStorage *storage : std::initializer_list<KVStorage *>{&prefsAgain, &boxAgain}) {
            QCoro::waitFor(storage->init());
            QCOMPARE(storage->getString("kept"), std::optional<QString>("old"));
            QCOMPARE(storage->getInt("n"), std::optional<qint64>(1));
            QCOMPARE(storage->getBool("later"), std::optional<bool>(true));
        }
    }

    void theSessionsStoreFailuresReachTheirCallers()
    {
        // Signing in loads the avatars: a loopback service answers (404).
        fakeservice::FakeService service;
        // The service has to be running before its address is known, and the settings are reloaded
        // after the variable is set so that they pick that address up.
        QVERIFY(service.start());
        qputenv("MIRELO_SERVICE_URL", service.baseUrl().toString().toUtf8());
        AppSettings::reload();

        const QString data = useDataFolder();
        const UserInfo before{.userId = "1", .phone = "13800138000"};
        QCoro::waitFor(TokenService::saveToken("t1", Clock::nowMs() + 3'600'000, std::nullopt, QString("r1")));
        QCoro::waitFor(UserService::saveUserInfo(before));
        const auto storage = QCoro::waitFor(StorageFactory::create());
        QVERIFY(QCoro::waitFor(storage->setString(StorageKeys::selectedAvatarId, "AV1")));
        AuthCubit cubit;
        // The login happens while the folder is still writable, so the cubit starts from a good
        // state that the failed updates below can be compared with.
        QCoro::waitFor(cubit.login("t1", before));
        {
            BlockedFolder blocked(data);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create"));  // one per failed write below
            // Here the services turn a refused write into a StorageError, so a caller that ignores
            // the result cannot take the record as saved.
            QVERIFY(QCoro::waitFor(throws<StorageError>(UserService::saveUserInfo(UserInfo{.userId = "2"}))));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create"));
            QVERIFY(QCoro::waitFor(throws<StorageError>(cubit.updateUserInfo(UserInfo{.userId = "2"}))));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create"));
            QVERIFY(QCoro::waitFor(throws<StorageError>(cubit.updatePhone("13900000000"))));
            // Neither the new user id nor the new phone number may show in the state, since
            // neither was stored.
            QCOMPARE(cubit.state().userInfo, std::optional(before));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create"));
            QVERIFY(QCoro::waitFor(throws<StorageError>(TokenService::saveToken("t2", Clock::nowMs() + 7'200'000))));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create"));
            QVERIFY(QCoro::waitFor(throws<StorageError>(UserService::clearUserInfo())));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create"));
            QVERIFY(QCoro::waitFor(throws<StorageError>(TokenService::clearTokens())));
            for (int i = 0; i < 3; ++i)  // expiry, user record, avatar; the rest were never stored
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create"));
            // Unlike the calls above, logout() does not throw. It ends the session in the state
            // anyway and reports the failure as the message there.
            QCoro::waitFor(cubit.logout());
            QCOMPARE(cubit.state(), AuthState::unauthenticated(QStringLiteral("登出失败")));
        }
        // What the failed calls left is what a restart finds: the record stays in the file, but
        // the credential store took the tokens and its owner away, so it is nobody's login now.
        StorageFactory::reset();
        const auto restarted = QCoro::waitFor(StorageFactory::create());
        // Read straight from the storage, because UserService holds the same record back once its
        // owner is gone, as the next check shows.
        QCOMPARE(restarted->getString(StorageKeys::userInfo), std::optional(QString::fromUtf8(before.toJsonText())));
        QCOMPARE(QCoro::waitFor(UserService::getUserInfo()), std::nullopt);
        QCOMPARE(restarted->getString(StorageKeys::selectedAvatarId), std::optional<QString>("AV1"));
        // The service ends with this function, so later tests must not inherit its address. The
        // reload makes the removal take effect.
        qunsetenv("MIRELO_SERVICE_URL");
        AppSettings::reload();
    }

    void credentialStoreRefusalsAreReportedAndTheStoreTriedAgain()
    {
        auto store = std::make_shared<RefusingSecretStore>();
        // With a store passed in, fx.secrets is a separate, unused one. Checks in this test must
        // look at the local store.
        fx.setUp(store);
        QCoro::waitFor(TokenService::saveToken("old", Clock::nowMs() + 3'600'000, std::nullopt, QString("r-old")));
        AuthCubit cubit;

        store->refuse = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("credential store did not take .*auth_token"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("credential store did not take .*refresh_token"));
        QCoro::waitFor(cubit.logout());
        QCOMPARE(cubit.state(), AuthState::unauthenticated(QStringLiteral("登出失败")));
        QCOMPARE(storedToken(), std::optional<QString>("old"));  // as the store still holds it
        // No refresh token is passed this time, so the only refusal expected is the one for the
        // access token.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("credential store did not take .*auth_token"));
        QVERIFY(QCoro::waitFor(throws<StorageError>(TokenService::saveToken("new"))));
        QCOMPARE(storedToken(), std::optional<QString>("old"));

        // The refusals did not give up on the store: once it takes changes
        // again, a new login and the logout reach it.
        store->refuse = false;
        QCoro::waitFor(TokenService::saveToken("new", std::nullopt, std::nullopt, QString("r-new")));
        // Looks into the credential store itself, since a token kept in memory alone would also
        // satisfy storedToken().
        QCOMPARE(store->secrets().value("auth_token"), QString("new"));
        QCoro::waitFor(cubit.logout());
        // No failure message this time, in contrast to the refused logout above.
        QCOMPARE(cubit.state(), AuthState::unauthenticated());
        QVERIFY(store->secrets().isEmpty());
        // Drops the shared instance, so the answer comes from a newly opened storage and not from
        // what the old one remembered.
        StorageFactory::reset();
        QCOMPARE(storedToken(), std::nullopt);
    }

    void withoutACredentialStoreALogoutEndsTheRunOnlyLogin()
    {
        // This store refuses each write as well, yet saveToken() must not throw: a machine without
        // a credential store still gets a login for the current run.
        fx.setUp(std::make_shared<UnreachableSecretStore>());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("credential store cannot be reached"));
        QCoro::waitFor(TokenService::saveToken("run-only", Clock::nowMs() + 3'600'000));
        QCOMPARE(storedToken(), std::optional<QString>("run-only"));
        // This run forgets the token, and the console says where it was, once.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[PreferencesStorage\\] signed out: the login was kept in memory only"));
        // throws() gives false when the task ends without that error, so the negation says that
        // clearing succeeded although there was no store to clear.
        QVERIFY(!QCoro::waitFor(throws<StorageError>(TokenService::clearTokens())));
        QCOMPARE(storedToken(), std::nullopt);
    }
};

// The class is visible in this file alone, so the runner gets it as a plain QObject and owns it.
// Q_OBJECT in a .cpp file also needs the .moc include at the end.
std::unique_ptr<QObject> makeStorageFailureTest()
{
    return std::make_unique<StorageFailureTest>();
}

#include "storage_failure_test.moc"
