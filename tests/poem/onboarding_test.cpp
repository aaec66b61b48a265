// The first-run state holder over the real storage: where a check leads, and that
// finishing is reported only once the flag was stored.
#include "app/core/services/token_service.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/presentation/onboarding/onboarding_bloc.h"
#include "app/presentation/onboarding/onboarding_screen.h"
#include "app/routes/app_router.h"
#include "tests/poem/poem_tests.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace app;

namespace {

// Holds the flag in memory but refuses every write, as a full disk does.
class RefusingStorage : public KVStorage {
public:
    QCoro::Task<> init() override { co_return; }
    std::optional<QString> getString(const QString &) const override { return std::nullopt; }
    // Refusal is a plain false result and not an exception, so a caller notices it only by looking
    // at the returned value.
    QCoro::Task<bool> setString(QString, QString) override { co_return false; }
    std::optional<bool> getBool(const QString &) const override { return std::nullopt; }
    QCoro::Task<bool> setBool(QString, bool) override { co_return false; }
    std::optional<qint64> getInt(const QString &) const override { return std::nullopt; }
    QCoro::Task<bool> setInt(QString, qint64) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return false; }
};

// Puts the store into a known state for one test. The flag and the tokens are cleared first,
// because the test functions and data rows share one data directory and would otherwise inherit
// what an earlier one stored. The storage goes back through the shared pointer, since finish()
// takes a Task without a result; holding it by value keeps the target alive while the coroutine is
// suspended.
QCoro::Task<> seed(std::shared_ptr<std::shared_ptr<KVStorage>> out, std::optional<bool> completed, bool loggedIn)
{
    std::shared_ptr<KVStorage> storage = co_await StorageFactory::create();
    co_await storage->remove(QStringLiteral("onboarding_completed"));
    co_await TokenService::clearTokens();
    // Tests whether a value was given, not what it is: nullopt leaves the key missing, while an
    // explicit false is written as false.
    if (completed)
        co_await storage->setBool(QStringLiteral("onboarding_completed"), *completed);
    // The expiry is in milliseconds, one hour (3600000 ms) from now, so the token stays current
    // for the length of the test.
    if (loggedIn)
        co_await TokenService::saveToken(QStringLiteral("t"), QDateTime::currentMSecsSinceEpoch() + 3600000);
    *out = storage;
}

std::shared_ptr<KVStorage> seededStorage(std::optional<bool> completed, bool loggedIn)
{
    auto out = std::make_shared<std::shared_ptr<KVStorage>>();
    // finish() returns false when the wait times out. The null pointer that results is what the
    // callers check with QVERIFY before they build a bloc.
    if (!poemtest::finish(seed(out, completed, loggedIn)))
        return nullptr;
    return *out;
}

}  // namespace

class OnboardingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void checkStatus_data();
    void checkStatus();
    void completeStoresTheFlag();
    void buttonWalksThePagesThenSignIn();
    void swipingStoresThePage();
};

void OnboardingTest::initTestCase()
{
    // Static because the directory is deleted with the object, and the test functions run after
    // this one has returned.
    static QTemporaryDir dir;
    StoragePaths::setDataDir(dir.path());
    StorageFactory::setSecretStore(std::make_shared<MemorySecretStore>());
    // Reset comes after the directory and the secret store are set, so that the first create() in
    // seed() works with both.
    StorageFactory::reset();
}

void OnboardingTest::checkStatus_data()
{
    QTest::addColumn<int>("completed");  // -1: missing
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<OnboardingState>("expected");
    QTest::newRow("first run") << -1 << false << OnboardingState::OnboardingInProgress;
    QTest::newRow("not completed") << 0 << false << OnboardingState::OnboardingInProgress;
    QTest::newRow("completed") << 1 << false << OnboardingState::OnboardingNavigateToLogin;
    // The sign-in outranks the flag: with a token present the check leads home, even though the
    // introduction was not completed.
    QTest::newRow("signed in, not completed") << 0 << true << OnboardingState::OnboardingNavigateToHome;
    QTest::newRow("signed in, completed") << 1 << true << OnboardingState::OnboardingNavigateToHome;
}

void OnboardingTest::checkStatus()
{
    QFETCH(int, completed);
    QFETCH(bool, loggedIn);
    QFETCH(OnboardingState, expected);
    // Maps -1 to nullopt (key missing), 0 to false and 1 to true.
    auto storage = seededStorage(completed < 0 ? std::nullopt : std::optional<bool>(completed == 1), loggedIn);
    QVERIFY(storage);
    OnboardingBloc bloc(storage);
    // Constructing the bloc must not start the check by itself; the state moves only after the
    // event is added.
    QCOMPARE(bloc.state(), OnboardingState::OnboardingInitial);
    QVERIFY(poemtest::finish(bloc.add(OnboardingEvent::CheckOnboardingStatus)));
    QCOMPARE(bloc.state(), expected);
}

void OnboardingTest::completeStoresTheFlag()
{
    auto storage = seededStorage(std::nullopt, false);
    QVERIFY(storage);
    OnboardingBloc bloc(storage);
    QVERIFY(poemtest::finish(bloc.add(OnboardingEvent::CompleteOnboarding)));
    QCOMPARE(bloc.state(), OnboardingState::OnboardingNavigateToLogin);
    // Reads the same storage object the bloc was given, so this shows the stored flag and not just
    // the reported state.
    QCOMPARE(storage->getBool(QStringLiteral("onboarding_completed")), std::optional<bool>(true));

    // A store that refuses the write is an error, not a finished introduction.
    OnboardingBloc refused(std::make_shared<RefusingStorage>());
    // The event still runs to its end when the write is refused, so finish() is true here as well;
    // the failure shows only in the state.
    QVERIFY(poemtest::finish(refused.add(OnboardingEvent::CompleteOnboarding)));
    QCOMPARE(refused.state(), OnboardingState::OnboardingError);
}

void OnboardingTest::buttonWalksThePagesThenSignIn()
{
    auto storage = seededStorage(std::nullopt, false);
    QVERIFY(storage);
    // Declared before the router, and so destroyed after it, because the route builder captures
    // the bloc by reference and hands its address to the screen.
    OnboardingBloc bloc(storage);
    AppRouter router(std::vector<AppRouter::Route>{
                         {QStringLiteral("/onboarding"),
                          [&bloc](const RouteState &, RouteScope &) -> QWidget * { return new OnboardingScreen(&bloc); }},
                         {QStringLiteral("/login"),
                          [](const RouteState &, RouteScope &) -> QWidget * { return new QLabel(QStringLiteral("login")); }}},
                     [](const QString &) -> std::optional<QString> { return std::nullopt; },
                     QStringLiteral("/onboarding"));
    AppRouter::setRoot(&router);
    router.view()->resize(390, 844);
    router.start();
    router.view()->show();
    // The cast yields null if the start location did not build an onboarding screen, which the
    // next check catches.
    auto *screen = qobject_cast<OnboardingScreen *>(router.currentPage());
    QVERIFY(screen);

    // One label per page: the first two pages say the same thing, the last has its own text and
    // leads on to sign-in.
    const QStringList labels{QStringLiteral("继续"), QStringLiteral("继续"), QStringLiteral("开始使用")};
    for (int page = 0; page < 2; ++page) {
        QCOMPARE(screen->button()->text(), labels[page]);
        QTest::mouseClick(screen->button(), Qt::LeftButton);
        // The page change need not be complete when the click returns, so the index is awaited
        // before the next label is compared.
        QVERIFY(QTest::qWaitFor([&] { return screen->currentIndex() == page + 1; }));
        QCOMPARE(router.currentLocation(), QStringLiteral("/onboarding"));
    }
    QCOMPARE(screen->button()->text(), labels[2]);
    QTest::mouseClick(screen->button(), Qt::LeftButton);
    // Sign-in opens at once; the flag is stored behind it.
    QCOMPARE(router.currentLocation(), QStringLiteral("/login"));
    // Depth 2 means sign-in was pushed on top of the introduction and did not replace it.
    QCOMPARE(router.depth(), 2);
    // Wait for the state before reading the flag. The location changes at the click, but the write
    // may still be running then, and this state is reported after it.
    QVERIFY(QTest::qWaitFor([&] { return bloc.state() == OnboardingState::OnboardingNavigateToLogin; }));
    QCOMPARE(storage->getBool(QStringLiteral("onboarding_completed")), std::optional<bool>(true));
    // The router is a local object, so the root pointer is cleared before it goes out of scope.
    AppRouter::setRoot(nullptr);
}

void OnboardingTest::swipingStoresThePage()
{
    // No bloc is needed, because this test only moves between pages and never finishes the
    // introduction.
    OnboardingScreen screen(nullptr);
    screen.resize(390, 844);
    screen.show();
    QWidget *pager = screen.pager();
    // Drag two thirds of a page to the left, then back less than half a page.
    QTest::mousePress(pager, Qt::LeftButton, {}, QPoint(300, 400));
    QTest::mouseMove(pager, QPoint(40, 400));
    // The index changes during the drag, before the button is released: 300 to 40 is 260 of 390
    // pixels, past the middle of the page.
    QCOMPARE(screen.currentIndex(), 1);
    QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(40, 400));
    // The second direct child is the second page. Its x reaches 0 once the pager has settled with
    // that page flush against the left edge.
    QVERIFY(QTest::qWaitFor([&] { return pager->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)[1]->x() == 0; }));
    QCOMPARE(screen.currentIndex(), 1);
    QCOMPARE(screen.button()->text(), QStringLiteral("继续"));

    QTest::mousePress(pager, Qt::LeftButton, {}, QPoint(200, 400));
    // Moves 100 of 390 pixels to the right, about a quarter of a page, which is too little to go
    // back.
    QTest::mouseMove(pager, QPoint(300, 400));
    QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(300, 400));
    // The index is expected to stay the same, so there is no change to wait for. The fixed pause
    // lets the pager settle before the check.
    QTest::qWait(400);
    QCOMPARE(screen.currentIndex(), 1);
}

int runOnboardingTests(int argc, char **argv)
{
    // qExec() runs the private slots as tests and returns the number of failures, so 0 means
    // success to the caller.
    OnboardingTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "onboarding_test.moc"
