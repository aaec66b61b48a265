#pragma once
// WeChat sign-in on the desktop: the QR-connect page in a page dialog, the
// callback caught, the code exchanged with the service.
#include "app/data/entity/auth_user_entity.h"
#include "app/data/repositories/auth_user_repository.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

class QWidget;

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

class WechatLoginHandler {
public:
    explicit WechatLoginHandler(std::shared_ptr<AuthUserRepository> repository);
    virtual ~WechatLoginHandler() = default;

    virtual QCoro::Task<bool> isAvailable() const;
    // Never throws. `view` is where the page dialog is shown from.
    virtual QCoro::Task<WechatLoginResult> loginDesktop(QWidget *view);

protected:
    std::shared_ptr<AuthUserRepository> m_repository;
};

}  // namespace app
