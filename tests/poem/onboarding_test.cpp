// The first-run state holder over the real storage: where a check leads, and that
// finishing is reported only once the flag was stored.
#include "app/core/services/token_service.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/presentation/onboarding/onboarding_bloc.h"
#include "tests/poem/poem_tests.h"

#include <QDateTime>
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
    QCoro::Task<bool> setString(QString, QString) override { co_return false; }
    std::optional<bool> getBool(const QString &) const override { return std::nullopt; }
    QCoro::Task<bool> setBool(QString, bool) override { co_return false; }
    std::optional<qint64> getInt(const QString &) const override { return std::nullopt; }
    QCoro::Task<bool> setInt(QString, qint64) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return false; }
};

QCoro::Task<> seed(std::shared_ptr<std::shared_ptr<KVStorage>> out, std::optional<bool> completed, bool loggedIn)
{
    std::shared_ptr<KVStorage> storage = co_await StorageFactory::create();
    co_await storage->remove(QStringLiteral("onboarding_completed"));
    co_await TokenService::clearTokens();
    if (completed)
        co_await storage->setBool(QStringLiteral("onboarding_completed"), *completed);
    if (loggedIn)
        co_await TokenService::saveToken(QStringLiteral("t"), QDateTime::currentMSecsSinceEpoch() + 3600000);
    *out = storage;
}

std::shared_ptr<KVStorage> seededStorage(std::optional<bool> completed, bool loggedIn)
{
    auto out = std::make_shared<std::shared_ptr<KVStorage>>();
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
};

void OnboardingTest::initTestCase()
{
    static QTemporaryDir dir;
    StoragePaths::setDataDir(dir.path());
    StorageFactory::setSecretStore(std::make_shared<MemorySecretStore>());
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
    QTest::newRow("signed in, not completed") << 0 << true << OnboardingState::OnboardingNavigateToHome;
    QTest::newRow("signed in, completed") << 1 << true << OnboardingState::OnboardingNavigateToHome;
}

void OnboardingTest::checkStatus()
{
    QFETCH(int, completed);
    QFETCH(bool, loggedIn);
    QFETCH(OnboardingState, expected);
    auto storage = seededStorage(completed < 0 ? std::nullopt : std::optional<bool>(completed == 1), loggedIn);
    QVERIFY(storage);
    OnboardingBloc bloc(storage);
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
    QCOMPARE(storage->getBool(QStringLiteral("onboarding_completed")), std::optional<bool>(true));

    // A store that refuses the write is an error, not a finished introduction.
    OnboardingBloc refused(std::make_shared<RefusingStorage>());
    QVERIFY(poemtest::finish(refused.add(OnboardingEvent::CompleteOnboarding)));
    QCOMPARE(refused.state(), OnboardingState::OnboardingError);
}

int runOnboardingTests(int argc, char **argv)
{
    OnboardingTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "onboarding_test.moc"
