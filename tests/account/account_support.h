#pragma once
// What the account tests share: the loopback service with every sample set, a fresh
// data folder and a signed-in session per test, the login state and a toast host.
#include "fakeservice/fake_service.h"
#include "tests/network/net_support.h"
#include "tests/support/task_support.h"

#include <QStringList>

#include <memory>

class QTemporaryDir;
class QWidget;
namespace app {
class AuthCubit;
class ToastOverlayHost;
}  // namespace app

namespace accounttest {

inline const QString kCancel = QStringLiteral("/api/v2/auth/user/cancel");
inline const QString kUpdateProfile = QStringLiteral("/api/v2/auth/user/update-profile");
inline const QString kSubmit = QStringLiteral("/api/v2/suggestion/submit");

class Environment {
public:
    Environment();
    ~Environment();

    bool start();
    // Before each test: the samples again, empty storage, a stored session, a new window
    // and a signed-in login state.
    void reset();
    void finish();
    // The sample routes again, without the routes a test put over them.
    void restoreRoutes();

    fakeservice::FakeService &fake() { return *m_fake; }
    QWidget *window() const { return m_window.get(); }
    app::AuthCubit &auth() { return *m_auth; }
    std::shared_ptr<app::AuthCubit> authPointer() const { return m_auth; }
    // "success: text" / "error: text" for each toast shown, oldest first.
    QStringList toasts() const;
    // A picture file in the test's folder.
    QString picture(const QString &name) const;

private:
    std::unique_ptr<fakeservice::FakeService> m_fake;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    std::shared_ptr<app::AuthCubit> m_auth;
    app::ToastOverlayHost *m_host = nullptr;
};

using testing_support::finished;
using testing_support::run;
using testing_support::text;
using testing_support::value;

}  // namespace accounttest
