#pragma once
// What the sign-in tests share: the loopback service with the account samples,
// a fresh data folder per test, a toast host to read the toasts from, and a
// WeChat handler that answers as a test scripts it.
#include "app/presentation/login/login_cubit.h"
#include "app/presentation/login/wechat_login_handler.h"
#include "fakeservice/fake_service.h"
#include "tests/network/net_support.h"
#include "tests/support/task_support.h"
#include "tests/support/toast_support.h"

#include <QStringList>

#include <functional>
#include <memory>

class QTemporaryDir;
class QWidget;
namespace app {
class ToastOverlayHost;
}

namespace logintest {

class Environment {
public:
    Environment();
    ~Environment();

    bool start();
    // Before each test: the samples again, empty storage, a new window.
    void reset();
    void finish();

    fakeservice::FakeService &fake() { return *m_fake; }
    QWidget *window() const { return m_window.get(); }
    // "error: text" for each toast shown, oldest first.
    QStringList toasts() const;

private:
    std::unique_ptr<fakeservice::FakeService> m_fake;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    app::ToastOverlayHost *m_host = nullptr;
};

class ScriptedWechatHandler : public app::WechatLoginHandler {
public:
    struct Script {
        app::WechatLoginResult next = app::WechatLoginResult::cancelled();
        int calls = 0;
    };

    ScriptedWechatHandler(std::shared_ptr<app::AuthUserRepository> repository, std::shared_ptr<Script> script)
        : WechatLoginHandler(std::move(repository)), m_script(std::move(script))
    {
    }

    QCoro::Task<app::WechatLoginResult> loginDesktop(QWidget *) override;

private:
    std::shared_ptr<Script> m_script;
};

// A LoginCubit on `clock` whose WeChat logins answer as `script` says.
app::LoginCubit *scriptedCubit(std::shared_ptr<app::MonotonicClock> clock, std::shared_ptr<app::AuthCubit> auth,
                               std::shared_ptr<ScriptedWechatHandler::Script> script);

using testing_support::finished;
using testing_support::run;
using testing_support::text;
using testing_support::value;
using testing_support::toastTexts;

}  // namespace logintest
