#pragma once
// What a list shows while it has nothing to list: loading, an error (with "重试" for a
// signed-in user), or its empty text. The first that applies wins.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace app {
class AuthCubit;
}

namespace app::ui {

class CircularProgress;
class ErrorView;

class StateHandlerWidget : public QWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, empty, nothing };

    explicit StateHandlerWidget(QWidget *parent = nullptr);

    struct Config {
        bool isLoading = false;
        std::optional<QString> errorMessage{};
        bool isEmpty = false;
        std::optional<QString> emptyText{};
        std::function<void()> onRetry{};
        QWidget *emptyView = nullptr;  // taken over
    };
    void setConfig(Config config);

    // The login state the retry button follows; the app's one AuthCubit unless set.
    void setAuthCubit(AuthCubit *cubit);

    Shown shown() const { return m_shown; }
    bool retryVisible() const;

private:
    void refresh();
    void followAuth(AuthCubit *cubit);

    Config m_config;
    Shown m_shown = Shown::nothing;
    QPointer<AuthCubit> m_auth;
    QMetaObject::Connection m_authConnection;
    CircularProgress *m_spinner;
    ErrorView *m_errorBox;
    QLabel *m_emptyText;
    QPointer<QWidget> m_emptyView;
};

class UnauthenticatedView : public QWidget {
    Q_OBJECT
public:
    // icon: a symbol name; empty gives the outlined heart.
    UnauthenticatedView(const QString &message, const QString &icon = {},
                        std::function<void()> onLogin = {}, QWidget *parent = nullptr);

    QPushButton *loginButton() const { return m_login; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_login = nullptr;
};


}  // namespace app::ui
