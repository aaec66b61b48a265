/*
 * Starts one loopback service, points the app's settings at it, and gives each test fresh routes,
 * storage and a window. start() must succeed before reset(), which dereferences the service made
 * there. finish() takes down only the window; the folder stays until the next reset() or
 * destruction. The scripted handler and the test share one Script, so answers can change after the
 * cubit is built.
 */
#include "tests/login/login_support.h"

#include "app/core/config/app_settings.h"
#include "app/core/network/auth_interceptor.h"
#include "app/core/services/cache_service.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "fakeservice/samples/account.h"
#include "tests/support/storage_support.h"
#include "tests/support/toast_support.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace app;
using namespace std::chrono_literals;

namespace logintest {

// Defined here because the header only forward-declares QTemporaryDir and QWidget, and unique_ptr
// needs the full types to delete them.
Environment::Environment() = default;
Environment::~Environment() = default;

bool Environment::start()
{
    m_fake = std::make_unique<fakeservice::FakeService>();
    if (!m_fake->start())
        return false;
    qputenv("MIRELO_SERVICE_URL", m_fake->baseUrl().toString().toUtf8());
    AppSettings::reload();
    AuthInterceptor::install();
    return true;
}

void Environment::reset()
{
    m_fake->clearRoutes();
    fakeservice::samples::account::registerAccountSamples(*m_fake);
    m_fake->clearLog();
    // The new folder is created before the old one is deleted, so their paths differ.
    m_dir = std::make_unique<QTemporaryDir>();
    testing_support::useFreshStorage(m_dir->path());
    CacheService::reset();

    m_window = std::make_unique<QWidget>();
    m_host = testing_support::addToastHost(m_window.get(), {824, 560});
    m_window->show();
}

void Environment::finish()
{
    QTest::qWait(20);  // let started-and-not-awaited work end inside its test
    m_window.reset();
    m_host = nullptr;
}

QStringList Environment::toasts() const
{
    return toastTexts(m_host);
}

QCoro::Task<WechatLoginResult> ScriptedWechatHandler::loginDesktop(QWidget *)
{
    const std::shared_ptr<Script> script = m_script;
    ++script->calls;
    // The answer is copied, not used up: further calls repeat it until the test sets another.
    co_return script->next;
}

LoginCubit *scriptedCubit(std::shared_ptr<MonotonicClock> clock, std::shared_ptr<AuthCubit> auth,
                          std::shared_ptr<ScriptedWechatHandler::Script> script)
{
    return new LoginCubit(
        std::make_shared<AuthUserRepository>(), std::move(auth),
        LoginCubitOptions{.clock = std::move(clock),
                          .wechatHandler = [script = std::move(script)](std::shared_ptr<AuthUserRepository> repo) {
                              // The script is copied, not moved, so every handler made here counts
                              // into the same one.
                              return std::make_unique<ScriptedWechatHandler>(std::move(repo), script);
                          }});
}

}  // namespace logintest
