#pragma once
// What the sign-in tests share: the loopback service with the account samples,
// a fresh data folder per test, a toast host to read the toasts from, and a
// WeChat handler that answers as a test scripts it.
#include "app/presentation/login/wechat_login_handler.h"
#include "fakeservice/fake_service.h"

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

QString text(const char *utf8);

}  // namespace logintest
