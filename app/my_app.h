#pragma once
#include <QWidget>

namespace app {

class AuthCubit;

// The root view of the application. It makes the app-wide AuthCubit (parented
// to the application, so it lives as long as the process) and starts the check
// of the stored login.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget *parent = nullptr);

    AuthCubit *authCubit() const { return m_auth; }

private:
    AuthCubit *m_auth = nullptr;
};

}  // namespace app
