#pragma once
#include <QWidget>

#include <memory>

namespace app {

class AppRouter;
class AuthCubit;

// The root view: the routed application over the app-wide AuthCubit. It starts the
// check of the stored login and opens the router's first location.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget *parent = nullptr);
    ~MyApp() override;

    AuthCubit *authCubit() const { return m_auth.get(); }
    AppRouter *router() const { return m_router; }

private:
    std::shared_ptr<AuthCubit> m_auth;
    AppRouter *m_router = nullptr;
};

}  // namespace app
