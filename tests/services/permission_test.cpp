/*
 * Checks PermissionUtil against a fake backend: when it answers from the known status, when it
 * asks, what it tells the user and how overlapping calls behave. A test sets statuses and answers
 * in the fake, starts one or more checks, lets the event loop run until they are done, then reads
 * the result, the calls the fake recorded and the error toasts. The platform probe chooses between
 * the ordinary path and the Harmony one, where storage stands for two photo permissions. Backend,
 * probe and busy marks are shared by the whole process, so init() and cleanup() set and reset the
 * first two around each test, and the tests check that the marks are released.
 */
#include "app/core/services/permission/permission_util.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "tests/services/shell_support.h"

#include <QTest>

using namespace app;
using namespace std::chrono_literals;
using shelltest::FakePermissionBackend;
using shelltest::start;

class PermissionTest : public QObject {
    Q_OBJECT

    std::shared_ptr<FakePermissionBackend> m_backend;
    // Created anew for each test, so toasts of one test cannot be counted in the next.
    std::unique_ptr<ToastOverlayHost> m_host;

    // Collects the texts of the error banners that exist under the host at this moment. Banners of
    // other kinds are passed over, so an empty list means only that no error was told.
    QStringList toasts() const
    {
        QStringList texts;
        for (ToastBanner *banner : m_host->findChildren<ToastBanner *>()) {
            if (banner->kind() == ToastKind::Error)
                texts << banner->message();
        }
        return texts;
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_shared<FakePermissionBackend>();
        PermissionBackend::setCurrent(m_backend);
        // The ordinary path is the default here, whatever the environment says. The Harmony tests
        // replace the probe themselves.
        PermissionUtil::setPlatformProbe([] { return false; });
        m_host = std::make_unique<ToastOverlayHost>(new QWidget);
        m_host->setTimings({10ms, 10s});
        m_host->resize(400, 300);
        m_host->show();
    }

    void cleanup()
    {
        m_host.reset();
        // Null puts the built-in backend back, and the empty probe below brings back the lookup of
        // the environment variable. Neither setting carries over into a later suite in the same
        // process.
        PermissionBackend::setCurrent(nullptr);
        PermissionUtil::setPlatformProbe({});
    }

    void aGrantedPermissionIsAnsweredWithoutARequest()
    {
        m_backend->statuses[Permission::camera] = PermissionStatus::granted;
        // Limited access counts as enough: it is returned as it is and no request follows.
        m_backend->statuses[Permission::photos] = PermissionStatus::limited;
        auto camera = start(PermissionUtil::checkAndRequestPermission(Permission::camera, true));
        auto photos = start(PermissionUtil::checkAndRequestPermission(Permission::photos, true));
        QVERIFY(QTest::qWaitFor([&] { return camera->done && photos->done; }));
        QCOMPARE(camera->value, PermissionStatus::granted);
        QCOMPARE(photos->value, PermissionStatus::limited);
        QVERIFY(m_backend->requests.isEmpty());
        QVERIFY(!PermissionUtil::isBusy(Permission::camera));
        QVERIFY(!PermissionUtil::isBusy(Permission::photos));
    }

    void aSecondCallWaitsForTheFirstAndDoesNotAskAgain()
    {
        // With the hold on, the first call stays inside the fake's request loop, which gives the
        // second call something to wait for.
        m_backend->holdRequests = true;
        auto first = start(PermissionUtil::checkAndRequestPermission(Permission::microphone, true));
        auto second = start(PermissionUtil::checkAndRequestPermission(Permission::microphone, true));
        // Another permission is not held up by the microphone.
        m_backend->statuses[Permission::camera] = PermissionStatus::granted;
        auto other = start(PermissionUtil::checkAndRequestPermission(Permission::camera, false));
        QVERIFY(QTest::qWaitFor([&] { return other->done; }));
        // The camera call has finished while both microphone calls are still open, so the waiting
        // is per permission.
        QVERIFY(!first->done && !second->done);
        QVERIFY(PermissionUtil::isBusy(Permission::microphone));

        // The fake looks at this flag every 5 ms, so clearing it lets the held request go on.
        m_backend->holdRequests = false;
        QVERIFY(QTest::qWaitFor([&] { return first->done && second->done; }));
        QCOMPARE(first->value, PermissionStatus::granted);
        QCOMPARE(second->value, PermissionStatus::granted);
        QCOMPARE(m_backend->requests, QList<Permission>{Permission::microphone});
        // Two status reads but a single request: the fake stores its answer as the new status, so
        // a read made after the request finds granted and has no reason to ask again.
        QCOMPARE(m_backend->statusReads.count(Permission::microphone), 2);
        QVERIFY(!PermissionUtil::isBusy(Permission::microphone));
    }

    void aPermanentDenialIsToldOnlyWhenAsked()
    {
        // A status that is already permanently denied is final: neither of the two calls below
        // sends a request. The flag decides only whether a toast appears, not the result.
        m_backend->statuses[Permission::camera] = PermissionStatus::permanentlyDenied;
        auto silent = start(PermissionUtil::checkAndRequestPermission(Permission::camera, false));
        QVERIFY(QTest::qWaitFor([&] { return silent->done; }));
        QCOMPARE(silent->value, PermissionStatus::permanentlyDenied);
        QVERIFY(toasts().isEmpty());

        auto told = start(PermissionUtil::checkAndRequestPermission(Permission::camera, true));
        QVERIFY(QTest::qWaitFor([&] { return told->done; }));
        QCOMPARE(told->value, PermissionStatus::permanentlyDenied);
        QCOMPARE(toasts(), QStringList{QStringLiteral("相机权限被永久拒绝，请在设置中开启")});
        QVERIFY(m_backend->requests.isEmpty());
    }

    void aRequestThatEndsInPermanentDenialIsTold()
    {
        // No status is set, so the fake reports denied and a request follows. The permanent denial
        // comes from the answer and not from the first read.
        m_backend->requestAnswers[Permission::microphone] = PermissionStatus::permanentlyDenied;
        auto outcome = start(PermissionUtil::checkAndRequestPermission(Permission::microphone, true));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QCOMPARE(outcome->value, PermissionStatus::permanentlyDenied);
        QCOMPARE(toasts(), QStringList{QStringLiteral("麦克风权限被永久拒绝，请在设置中开启")});

        m_backend->requestAnswers[Permission::photos] = PermissionStatus::denied;
        auto denied = start(PermissionUtil::checkAndRequestPermission(Permission::photos, true));
        QVERIFY(QTest::qWaitFor([&] { return denied->done; }));
        QCOMPARE(denied->value, PermissionStatus::denied);
        // A plain denial adds no toast. The one counted here is still the microphone's from above.
        QCOMPARE(toasts().size(), 1);
    }

    void aFailedRequestBecomesAPermissionErrorAndFreesThePermission()
    {
        // The fake throws this text from its request. The caller must see it behind the Chinese
        // prefix, in an error of its own.
        m_backend->requestFailure = "service unavailable";
        auto outcome = start(PermissionUtil::checkAndRequestPermission(Permission::camera, true));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QCOMPARE(outcome->error, QStringLiteral("权限请求失败: service unavailable"));
        QVERIFY(!PermissionUtil::isBusy(Permission::camera));

        // A second call would wait forever if the failed one had kept its mark. It gets through,
        // and the fake answers granted by default.
        m_backend->requestFailure.reset();
        auto again = start(PermissionUtil::checkAndRequestPermission(Permission::camera, true));
        QVERIFY(QTest::qWaitFor([&] { return again->done; }));
        QCOMPARE(again->value, PermissionStatus::granted);
    }

    void harmonyStorageAsksForBothPhotoPermissionsAtOnce()
    {
        PermissionUtil::setPlatformProbe([] { return true; });
        // One of the two is missing, so both are requested together in one call, although the
        // add-only permission is granted already.
        m_backend->statuses[Permission::photos] = PermissionStatus::denied;
        m_backend->statuses[Permission::photosAddOnly] = PermissionStatus::granted;
        auto outcome = start(PermissionUtil::checkAndRequestPermission(Permission::storage, true));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QCOMPARE(outcome->value, PermissionStatus::granted);
        QCOMPARE(m_backend->statusReads, (QList<Permission>{Permission::photos, Permission::photosAddOnly}));
        // The pair goes through requestAll() once, so the user is asked in a single step. The
        // order in the list is fixed too: photos first.
        QCOMPARE(m_backend->requestAllCalls.size(), 1);
        QCOMPARE(m_backend->requestAllCalls.first(),
                 (QList<Permission>{Permission::photos, Permission::photosAddOnly}));
        QVERIFY(!PermissionUtil::isBusy(Permission::photos));
    }

    void harmonyAnswers_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("addOnly");
        QTest::addColumn<int>("photosAnswer");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("told");
        using S = PermissionStatus;
        // Granted and limited together are reported as granted, without a request.
        QTest::newRow("both granted already") << int(S::granted) << int(S::limited) << int(S::granted)
                                              << int(S::granted) << QStringList();
        // Here the denial is found in the status before any request. It outweighs the plain denial
        // of the other permission, and the toast names storage, the permission that was asked for.
        QTest::newRow("one permanently denied")
            << int(S::permanentlyDenied) << int(S::denied) << int(S::granted) << int(S::permanentlyDenied)
            << QStringList{QStringLiteral("存储权限被永久拒绝，请在设置中开启")};
        // The add-only permission would be granted by the request, yet one refusal is enough to
        // make the whole answer denied.
        QTest::newRow("request refused") << int(S::denied) << int(S::denied) << int(S::denied) << int(S::denied)
                                         << QStringList();
        // Here the denial comes from the request itself. The result is then plain denied, and the
        // toast names photos, the permission refused, where the row above names storage.
        QTest::newRow("request refused for good")
            << int(S::denied) << int(S::granted) << int(S::permanentlyDenied) << int(S::denied)
            << QStringList{QStringLiteral("相册权限被永久拒绝，请在设置中开启")};
    }

    void harmonyAnswers()
    {
        QFETCH(int, photos);
        QFETCH(int, addOnly);
        QFETCH(int, photosAnswer);
        QFETCH(int, expected);
        QFETCH(QStringList, told);
        PermissionUtil::setPlatformProbe([] { return true; });
        m_backend->statuses[Permission::photos] = PermissionStatus(photos);
        m_backend->statuses[Permission::photosAddOnly] = PermissionStatus(addOnly);
        // Only the answer for photos is set. The add-only permission falls back to the fake's
        // default, granted.
        m_backend->requestAnswers[Permission::photos] = PermissionStatus(photosAnswer);
        auto outcome = start(PermissionUtil::checkAndRequestPermission(Permission::storage, true));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QCOMPARE(outcome->value, PermissionStatus(expected));
        QCOMPARE(toasts(), told);
    }

    void harmonyRefusesWhileAnEquivalentIsBeingRequested()
    {
        m_backend->holdRequests = true;
        auto running = start(PermissionUtil::checkAndRequestPermission(Permission::photos, false));
        // The mark is set before start() returns, so a call made right afterwards already sees it.
        QVERIFY(PermissionUtil::isBusy(Permission::photos));

        // The probe is switched while the photos request is still held, so the storage call finds
        // one of its two permissions busy.
        PermissionUtil::setPlatformProbe([] { return true; });
        auto refused = start(PermissionUtil::checkAndRequestPermission(Permission::storage, false));
        QVERIFY(QTest::qWaitFor([&] { return refused->done; }));
        // This path does not wait for the running request as the ordinary one does. It fails at
        // once and names the busy permission.
        QCOMPARE(refused->error, QStringLiteral("权限请求失败: 权限 相册 正在请求中，请稍后再试"));
        QVERIFY(m_backend->requestAllCalls.isEmpty());
        QVERIFY(PermissionUtil::isBusy(Permission::photos));  // the running request keeps its mark

        m_backend->holdRequests = false;
        QVERIFY(QTest::qWaitFor([&] { return running->done; }));
        QVERIFY(!PermissionUtil::isBusy(Permission::photos));

        // The finished request left photos granted in the fake. Clearing makes both permissions
        // read as denied again, as on a fresh fake.
        m_backend->statuses.clear();
        m_backend->requestFailure = "boom";
        auto failed = start(PermissionUtil::checkAndRequestPermission(Permission::storage, false));
        QVERIFY(QTest::qWaitFor([&] { return failed->done; }));
        QCOMPARE(failed->error, QStringLiteral("权限请求失败: boom"));
        // The failure has to release both marks, since the storage call works on the pair.
        QVERIFY(!PermissionUtil::isBusy(Permission::photos));
        QVERIFY(!PermissionUtil::isBusy(Permission::photosAddOnly));
    }

    void theDesktopBackendGrantsEverything()
    {
        // Removes the fake that init() installed, so the built-in backend answers.
        PermissionBackend::setCurrent(nullptr);
        auto outcome = start(PermissionUtil::checkAndRequestPermission(Permission::microphone, true));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QCOMPARE(outcome->value, PermissionStatus::granted);
    }

    void displayNames_data()
    {
        QTest::addColumn<int>("permission");
        QTest::addColumn<QString>("name");
        QTest::newRow("camera") << int(Permission::camera) << "相机";
        QTest::newRow("photos add only") << int(Permission::photosAddOnly) << "相册（仅添加）";
        QTest::newRow("location always") << int(Permission::locationAlways) << "位置信息（始终）";
        QTest::newRow("manage external storage") << int(Permission::manageExternalStorage) << "外部存储管理";
        QTest::newRow("bluetooth advertise") << int(Permission::bluetoothAdvertise) << "蓝牙广播";
        // A permission without a name of its own gets the general word for permission, not an
        // empty text.
        QTest::newRow("not in the table") << int(Permission::speech) << "权限";
    }

    void displayNames()
    {
        QFETCH(int, permission);
        QFETCH(QString, name);
        QCOMPARE(PermissionUtil::getPermissionDisplayName(Permission(permission)), name);
    }

    void theHarmonyProbeDefaultsToTheVariable()
    {
        PermissionUtil::setPlatformProbe({});
        // Removed first, so a value inherited from the shell cannot decide the result.
        qunsetenv("OHOS_APP");
        QVERIFY(!PermissionUtil::isHarmonyOs());
        qputenv("OHOS_APP", "1");
        QVERIFY(PermissionUtil::isHarmonyOs());
        // The variable belongs to the process and would otherwise turn on the Harmony path for
        // later code that uses the default probe.
        qunsetenv("OHOS_APP");
    }
};

QObject *makePermissionTest() { return new PermissionTest; }

#include "permission_test.moc"
