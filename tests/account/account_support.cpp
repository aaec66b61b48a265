/*
 * Builds the surroundings an account test runs in. start() brings up the fake service and points
 * the app's settings at it, then reset() rebuilds routes, storage, session, login state and window
 * for a test, and finish() takes the window and login state down. start() has to succeed first
 * because reset() reaches the service through m_fake, and toasts() and picture() rely on the host
 * and folder that reset() made.
 */
#include "tests/account/account_support.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/network/auth_interceptor.h"
#include "app/core/services/cache_service.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/services/token_service.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/data/repositories/auth_user_repository.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/samples.h"
#include "tests/support/storage_support.h"
#include "tests/support/toast_support.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace app;
using namespace std::chrono_literals;
namespace account = fakeservice::samples::account;

namespace accounttest {

Environment::Environment() = default;
// Defined here because the header just forward-declares QTemporaryDir and QWidget, and unique_ptr
// needs the complete types to delete them.
Environment::~Environment() = default;

bool Environment::start()
{
    m_fake = std::make_unique<fakeservice::FakeService>();
    if (!m_fake->start())
        return false;
    // Both variables are set before reload(), so the settings it builds already point at the
    // loopback service.
    qputenv("MIRELO_SERVICE_URL", m_fake->baseUrl().toString().toUtf8());
    qputenv("MIRELO_WEB_HOST", m_fake->baseUrl().toString().toUtf8());
    AppSettings::reload();
    AuthInterceptor::install();
    return true;
}

void Environment::reset()
{
    m_fake->clearRoutes();
    // The account samples start over: the user record, the tokens, the refusals.
    delete m_fake->findChild<QObject *>(QStringLiteral("accountSamples"), Qt::FindDirectChildrenOnly);
    fakeservice::samples::registerAll(*m_fake);
    m_dir = std::make_unique<QTemporaryDir>();
    testing_support::useFreshStorage(m_dir->path());
    CacheService::reset();

    AuthUserRepository repo;
    auto login = nettest::run(repo.login(QString::fromLatin1(account::kPhone), QString::fromLatin1(account::kSmsCode)));
    QVERIFY(login.value && login.value->isSuccess());
    const LoginResponse session = login.value->data();
    QVERIFY(nettest::run(finished(TokenService::saveToken(*session.accessToken, session.expiresTime->toLongLong(),
                                                          std::nullopt, session.refreshToken)))
                .value);
    // The sign-in above was a request too; clearing the log lets tests count requests from zero.
    m_fake->clearLog();

    m_auth = std::make_shared<AuthCubit>();
    UserInfo user;
    user.userId = QStringLiteral("1001");
    user.username = QStringLiteral("user1001");
    user.nickname = QStringLiteral("小镜");
    user.phone = QString::fromLatin1(account::kPhone);
    m_auth->emit(AuthState::authenticated(*session.accessToken, user));

    m_window = std::make_unique<QWidget>();
    m_host = testing_support::addToastHost(m_window.get(), {824, 560});
    m_window->show();
}

void Environment::restoreRoutes()
{
    // Unlike reset(), this does not delete the accountSamples object and leaves storage, login
    // state and window as they are.
    m_fake->clearRoutes();
    fakeservice::samples::registerAll(*m_fake);
}

void Environment::finish()
{
    QTest::qWait(20);  // let started-and-not-awaited work end inside its test
    m_window.reset();
    m_host = nullptr;
    // Still null when a failed QVERIFY made reset() return before creating it, since QtTest runs
    // cleanup() even then.
    if (m_auth)
        m_auth->close();
    m_auth.reset();
}

QStringList Environment::toasts() const
{
    return testing_support::toastTexts(m_host);
}

QString Environment::picture(const QString &name) const
{
    // The file lasts until the next reset() replaces the temporary folder.
    const QString path = m_dir->filePath(name);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "PNG");
    return path;
}

}  // namespace accounttest
