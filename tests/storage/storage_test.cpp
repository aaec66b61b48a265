/*
 * Checks that the two file-backed stores, the factory that shares one instance, and the token and
 * user services above them keep what they are given. Values are mostly written through one
 * instance and read back through another, or through a second process, so that the file or the
 * credential store has to supply the answer and not memory. A restart is played by building a new
 * store on the same folder or by resetting the factory. Expected warnings must be announced before
 * the call that prints them. Tasks that may throw go through throws(), because waitFor would not
 * return otherwise.
 */
#include "storage_fixture.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/token_service.h"
#include "app/core/services/user_service.h"
#include "app/core/storage/file_kv_storage.h"
#include "app/core/storage/preferences_storage.h"
#include "app/core/storage/storage_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace app;

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the rows for its
// namesake, which then runs once per row.
class StorageTest : public QObject {
    Q_OBJECT

    StorageFixture fx;

    static QByteArray runHelper(const QStringList &args) { return runKvHelper(args); }

    // Replaces the whole file, since WriteOnly truncates. The QFile closes on return, so the bytes
    // are written out before a store opens the file.
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(fx.file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Lists the copies a store made of a damaged file: the full file name, then ".damaged-" and
    // any ending. For the box that is app_cache.kv.damaged-*.
    QStringList setAside(const QString &name) const
    {
        return QDir(fx.path()).entryList({name + QStringLiteral(".damaged-*")}, QDir::Files);
    }

private Q_SLOTS:
    void init() { fx.setUp(); }

    void valuesKeepTheirTypesAcrossARestart()
    {
        // One process writes and another reads, so the folder is all they share.
        runHelper({fx.path(), "write-types"});
        const QJsonObject seen = QJsonDocument::fromJson(runHelper({fx.path(), "read-types"})).object();
        // Integers are compared as text because JSON numbers pass through doubles in many parsers:
        // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992.
        const QJsonObject expected = QJsonDocument::fromJson(R"({
            "text": ["string", "Grüße 你好"], "yes": ["bool", true], "no": ["bool", false],
            "big_int": ["int", "9007199254740993"], "negative": ["int", "-5"], "empty_text": ["string", ""]
        })").object();
        QCOMPARE(seen, expected);

        // The same file read by a new instance in this process, and a type
        // asked for that is not the stored one.
        PreferencesStorage storage(fx.path(), fx.secrets);
        QCoro::waitFor(storage.init());
        QCOMPARE(storage.getInt("big_int"), std::optional<qint64>(9007199254740993LL));
        QCOMPARE(storage.getBool("no"), std::optional<bool>(false));
        // A missing key gives an empty optional, while a key stored with another type throws.
        // Callers can thus tell "not there" from "asked wrongly".
        QCOMPARE(storage.getString("never_written"), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(StorageTypeError, storage.getString("yes"));
        QVERIFY_THROWS_EXCEPTION(StorageTypeError, storage.getBool("text"));
    }

    void aKilledWriteLeavesThePreviousFile()
    {
        // Sixteen million characters make each write long enough for the kill to have a fair
        // chance of landing inside one.
        constexpr qsizetype size = 16 * 1024 * 1024;
        {
            PreferencesStorage storage(fx.path(), fx.secrets);
            QVERIFY(QCoro::waitFor(storage.setString("keep", "old")));
            QVERIFY(QCoro::waitFor(storage.setString("big", QString(size, QChar('x')))));
        }
        QTest::failOnWarning(QRegularExpression("damaged"));
        // Three delays aim at different moments of a write. Each round starts from the file that
        // the previous kill left behind.
        for (int delayMs : {40, 110, 190}) {
            QProcess writer;
            writer.start(QStringLiteral(KV_HELPER_PATH), {fx.path(), "write-large", QString::number(size)});
            QVERIFY(writer.waitForStarted());
            // Past the first rounds, then kill it somewhere inside a write.
            while (!writer.readAllStandardOutput().contains("writing 2") && writer.state() == QProcess::Running)
                writer.waitForReadyRead(5000);
            QTest::qSleep(delayMs);
            writer.kill();
            writer.waitForFinished();

            PreferencesStorage after(fx.path(), fx.secrets);
            QCoro::waitFor(after.init());
            QCOMPARE(after.getString("keep"), std::optional<QString>("old"));
            const QString big = after.getString("big").value_or(QString());
            // The size is checked first for a reason: a failed QCOMPARE leaves the test, so
            // front() below is not called on an empty string.
            QCOMPARE(big.size(), size);
            // One character repeated throughout means that the value comes whole from a single
            // write. A blend of two different fills would give a count below the size.
            QCOMPARE(big.count(big.front()), size);
            QVERIFY(setAside(PreferencesStorage::fileName()).isEmpty());
        }
    }

    void aDamagedFileIsSetAsideAndWhatCanBeReadIsKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("kept");
        const QByteArray a = R"(["s","a","one"])";
        const QByteArray b = R"(["b","b",true])";
        // The end line counts three entries including the unreadable one. The entries on both
        // sides of the garbage must survive, so reading may not stop at the first bad line.
        QTest::newRow("garbage line") << "MIRELO-KV 1\n" + a + "\n\x01\xff{oops\n" + b + "\n#end 3\n" << QStringList{"a", "b"};
        // The second entry breaks off after ["b", and the end line is missing, as after an
        // interrupted copy.
        QTest::newRow("cut short") << "MIRELO-KV 1\n" + a + "\n" + b.left(5) << QStringList{"a"};
        // The single entry is fine in itself; only the end line, which promises two, shows that
        // something is gone.
        QTest::newRow("lines lost") << "MIRELO-KV 1\n" + a + "\n#end 2\n" << QStringList{"a"};
        // The count is right and the line is valid JSON, but a text stands where the tag "b" calls
        // for a bool. That entry is dropped and not converted.
        QTest::newRow("wrong type tag") << "MIRELO-KV 1\n" + a + "\n[\"b\",\"b\",\"yes\"]\n#end 2\n" << QStringList{"a"};
        // The explicit length of 17 is needed because the data holds zero bytes; without it the
        // array would end after the first 8.
        QTest::newRow("not ours") << QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 17) << QStringList{};
        // A file of zero bytes counts as damaged too, unlike a file that does not exist, because
        // even an empty store writes a header.
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }

    void aDamagedFileIsSetAsideAndWhatCanBeReadIsKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, kept);
        for (const QString &name : {PreferencesStorage::fileName(), QStringLiteral("app_cache.kv")}) {
            writeFile(name, content);
            std::unique_ptr<KVStorage> storage;
            if (name == PreferencesStorage::fileName())
                storage = std::make_unique<PreferencesStorage>(fx.path(), fx.secrets);
            else
                storage = std::make_unique<FileKVStorage>(fx.path());
            // The number in the message is checked as well: the "garbage line" row must say that 2
            // were kept, the "not ours" row 0.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was damaged; set aside as .*kept " +
                                                                  QString::number(kept.size()) + " readable"));
            QCoro::waitFor(storage->init());
            QCOMPARE(setAside(name).size(), 1);
            // Compares presence with the expected list in both directions, so an entry that should
            // have been dropped fails the test just as a lost one does.
            QCOMPARE(storage->getString("a").has_value(), kept.contains("a"));
            QCOMPARE(storage->getBool("b").has_value(), kept.contains("b"));
            QVERIFY(QCoro::waitFor(storage->setInt("after", 1)));

            // What is on disk now reads cleanly.
            FileKVStorage again(fx.path(), QFileInfo(name).completeBaseName());
            // The box takes its name without the extension, so app_cache.kv is opened as
            // app_cache. The preferences file can be read the same way, since both share one
            // format.
            QCoro::waitFor(again.init());
            QCOMPARE(again.getInt("after"), std::optional<qint64>(1));
            // Still the one copy from the first opening: the rewritten file was not found damaged
            // again.
            QCOMPARE(setAside(name).size(), 1);
        }
    }

    void createSharesOneInstanceAndInitialisesItOnce()
    {
        auto slow = std::make_shared<SlowSecretStore>();
        fx.setUp(slow);
        // Both calls are made before either is waited for. The slow store holds the first opening
        // up, so the second call arrives in the middle of it.
        auto first = StorageFactory::create();
        auto second = StorageFactory::create();
        QVERIFY(!first.isReady());
        const auto a = QCoro::waitFor(first);
        const auto b = QCoro::waitFor(second);
        QCOMPARE(a.get(), b.get());
        // Two separate openings would have made six reads.
        QCOMPARE(slow->reads, 3);  // the two tokens and the record's owner, read by the one init
        // A second init() on an open store must do nothing, which the unchanged read count at the
        // end confirms.
        QCoro::waitFor(a->init());
        QCOMPARE(QCoro::waitFor(StorageFactory::create()).get(), a.get());
        QCOMPARE(slow->reads, 3);
    }

    void aFailedFirstOpeningIsEveryCallersFailure()
    {
        auto failing = std::make_shared<FailingSecretStore>();
        fx.setUp(failing);
        auto first = StorageFactory::create();
        auto second = StorageFactory::create();
        // A task can be moved but not copied, and throws() takes it by value.
        QVERIFY(QCoro::waitFor(throws<std::runtime_error>(std::move(first))));
        QVERIFY(QCoro::waitFor(throws<std::runtime_error>(std::move(second))));
        QVERIFY(QCoro::waitFor(throws<std::runtime_error>(StorageFactory::create())));
        // The first read throws, so one opening makes one read. A count of 1 after three callers
        // means that they shared that failure and that the later create() did not try again.
        QCOMPARE(failing->reads, 1);
    }

    void clearAllRemovesExactlyTheSessionKeys()
    {
        const auto storage = QCoro::waitFor(StorageFactory::create());
        // Spelled out as literals, so a changed constant in StorageKeys shows up here instead of
        // altering both sides of the comparison.
        const QStringList session = {"auth_token",         "token_expiry",           "refresh_token",
                                     "user_info",          "user_info_owner",        "selected_avatar_id",
                                     "group_chat_anchor_state", "payment_order_no", "push_device_registered"};
        // Everything is stored as text, whatever type the app uses for the key, so that
        // getString() below can check them all without a type error.
        for (const QString &key : session)
            QVERIFY(QCoro::waitFor(storage->setString(key, "v")));
        QCoro::waitFor(storage->setBool(StorageKeys::privacyPolicyAgreed, true));
        // Stored as false on purpose: it must come back as false, which differs from a missing
        // value.
        QCoro::waitFor(storage->setBool(StorageKeys::onboardingCompleted, false));
        QCoro::waitFor(storage->setString("unrelated", "stays"));

        QCoro::waitFor(StorageKeys::clearAll());
        for (const QString &key : session)
            QVERIFY2(!storage->getString(key), qPrintable(key));
        QCOMPARE(storage->getBool(StorageKeys::privacyPolicyAgreed), std::optional<bool>(true));
        QCOMPARE(storage->getBool(StorageKeys::onboardingCompleted), std::optional<bool>(false));
        QCOMPARE(storage->getString("unrelated"), std::optional<QString>("stays"));
        QVERIFY(fx.secrets->secrets().isEmpty());

        // And after a restart.
        PreferencesStorage restarted(fx.path(), fx.secrets);
        // Reads the file anew, so the keys must be gone from disk and not just from the shared
        // instance.
        QCoro::waitFor(restarted.init());
        for (const QString &key : session)
            QVERIFY2(!restarted.getString(key), qPrintable(key));
        QCOMPARE(restarted.getBool(StorageKeys::privacyPolicyAgreed), std::optional<bool>(true));
    }

    void tokensNeverReachAFile()
    {
        QCoro::waitFor(TokenService::saveToken("access-SECRET-1", std::nullopt, 3600, QString("refresh-SECRET-2")));
        QCoro::waitFor(UserService::saveUserInfo(UserInfo{.userId = "7"}));
        QCOMPARE(QCoro::waitFor(TokenService::getToken()), std::optional<QString>("access-SECRET-1"));
        QCOMPARE(fx.secrets->secrets().value("refresh_token"), QString("refresh-SECRET-2"));
        // Without a file the search below would find nothing and prove nothing. Both tokens
        // contain "SECRET", so one search covers them.
        QVERIFY(QFile::exists(fx.file(PreferencesStorage::fileName())));
        QCOMPARE(fx.filesContaining("SECRET"), QStringList{});

        // A restart finds them in the credential store.
        StorageFactory::reset();
        QCOMPARE(QCoro::waitFor(TokenService::getRefreshToken()), std::optional<QString>("refresh-SECRET-2"));
        QVERIFY(QCoro::waitFor(TokenService::isLoggedIn()));
    }

    void withoutACredentialStoreTokensLiveForThisRunOnly()
    {
        auto unreachable = std::make_shared<UnreachableSecretStore>();
        fx.setUp(unreachable);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("credential store cannot be reached.*not survive a restart"));
        QCoro::waitFor(TokenService::saveToken("access-SECRET-3", std::nullopt, 3600, QString("refresh-SECRET-4")));
        QCOMPARE(QCoro::waitFor(TokenService::getToken()), std::optional<QString>("access-SECRET-3"));
        QVERIFY(QCoro::waitFor(TokenService::isLoggedIn()));
        // Keeping the tokens in a file would be the tempting way out when there is no credential
        // store, and it must not happen.
        QCOMPARE(fx.filesContaining("SECRET"), QStringList{});

        // Signing out ends that login and says plainly where it was.
        AuthCubit cubit;
        QCoro::waitFor(cubit.login("access-SECRET-3", std::nullopt));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("signed out: the login was kept in memory only"));
        QCoro::waitFor(cubit.logout());
        // No failure message: having no store to clear does not count as a failed logout, whereas
        // a store that refuses does.
        QCOMPARE(cubit.state(), AuthState::unauthenticated());
        QCOMPARE(QCoro::waitFor(TokenService::getToken()), std::nullopt);

        // The reset leads to a new opening, which meets the unreachable store again and warns
        // again.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("credential store cannot be reached"));
        StorageFactory::reset();
        QCOMPARE(QCoro::waitFor(TokenService::getToken()), std::nullopt);
        QVERIFY(!QCoro::waitFor(TokenService::isLoggedIn()));
    }

    void boxReadsNeedInitButWritesOpenIt()
    {
        {
            FileKVStorage writer(fx.path());
            QVERIFY(QCoro::waitFor(writer.setString("k", "v")));  // before init: opens the box
            QVERIFY(QCoro::waitFor(writer.putJson("obj", QJsonObject{{"a", 1}})));
            QVERIFY(QCoro::waitFor(writer.putJson("list", QJsonArray{QJsonObject{{"a", 1}}, 2})));
            QVERIFY(QCoro::waitFor(writer.setString("broken", "{not json")));
        }
        FileKVStorage box(fx.path());
        // The file already holds "k", but a read does not open the box. It answers as if the key
        // were missing, without an error.
        QCOMPARE(box.getString("k"), std::nullopt);
        QCOMPARE(box.getJson("obj"), std::nullopt);
        QCoro::waitFor(box.init());
        QCOMPARE(box.getString("k"), std::optional<QString>("v"));
        QCOMPARE(box.getJson("obj"), std::optional<QJsonObject>(QJsonObject{{"a", 1}}));
        // Text that is valid JSON of the wrong shape, or no JSON at all, gives an empty optional.
        // A wrong stored type, as with getInt("k") below, throws.
        QCOMPARE(box.getJson("list"), std::nullopt);
        QCOMPARE(box.getJson("broken"), std::nullopt);
        QCOMPARE(box.getJsonList("obj"), std::nullopt);
        // An object and a bare number sit side by side in the list, and both are counted.
        QCOMPARE(box.getJsonList("list")->size(), 2);
        QVERIFY_THROWS_EXCEPTION(StorageTypeError, box.getInt("k"));
        // Removing a key that is not there counts as success, so callers need not look first.
        QVERIFY(QCoro::waitFor(box.remove("never_written")));
    }
};

// Hands the test object to the caller, who owns it and sees only a QObject.
std::unique_ptr<QObject> makeStorageTest()
{
    return std::make_unique<StorageTest>();
}

#include "storage_test.moc"
