#pragma once
// WeChat sign-in on the desktop: the QR-connect page in a page dialog, the
// callback caught, the code exchanged with the service.
#include "app/data/entity/auth_user_entity.h"
#include "app/data/repositories/auth_user_repository.h"

#include <qcoro/qcorotask.h>

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

namespace app {

enum class WechatLoginResultStatus { success, needBindPhone, cancelled, failed };

struct WechatLoginResult {
    WechatLoginResultStatus status = WechatLoginResultStatus::cancelled;
    std::optional<LoginResponse> loginResponse;             // success
    std::optional<WechatCheckStatusResponse> checkStatus;   // needBindPhone
    QString message;                                        // failed

    static WechatLoginResult success(LoginResponse response);
    static WechatLoginResult needBindPhone(WechatCheckStatusResponse checkStatus);
    static WechatLoginResult failed(QString message);
    static WechatLoginResult cancelled();
};

// What the authorisation page answers.
struct WechatAuthResult {
    std::optional<QString> code;
    std::optional<QString> state;
    bool isCancelled = true;

    static WechatAuthResult success(QString code, QString state);
    static WechatAuthResult cancelled();
};

class WechatLoginHandler {
public:
    explicit WechatLoginHandler(std::shared_ptr<AuthUserRepository> repository);
    virtual ~WechatLoginHandler() = default;

    virtual QCoro::Task<bool> isAvailable() const;
    // Never throws. `view` is where the page dialog is shown from.
    virtual QCoro::Task<WechatLoginResult> loginDesktop(QWidget *view);

    // 16 bytes of the system's random source as 32 lower-case hex digits.
    static QString generateRandomState();
    // The QR-connect page for `state`; empty when the settings name no application.
    static QString wechatAuthUrl(const QString &state);
    // Where the open platform sends the browser back: the service's callback.
    static QUrl callbackUrl();

protected:
    std::shared_ptr<AuthUserRepository> m_repository;
};

// The QR-connect page in a page dialog. It answers when the service's callback starts
// loading (or the close button is pressed).
class WechatAuthPage : public QWidget {
    Q_OBJECT
public:
    WechatAuthPage(QString url, QString title = QStringLiteral("微信授权"), QWidget *parent = nullptr);

    QString url() const { return m_url; }
    QString title() const { return m_title; }
    QWidget *closeButton() const { return m_close; }

    // Not the callback (keep loading): nothing. The callback: its code and state, or
    // the cancelled answer when either is missing. Only the service's exact scheme,
    // host, port and path count as the callback.
    static std::optional<WechatAuthResult> parseCallback(const QString &address);

private:
    void onPageStarted(const QString &address);
    void answer(const WechatAuthResult &result);

    QString m_url;
    QString m_title;
    QWidget *m_close = nullptr;
    bool m_answered = false;
};

}  // namespace app

Q_DECLARE_METATYPE(app::WechatAuthResult)
