#include "app/presentation/login/wechat_login_handler.h"

namespace app {

WechatLoginResult WechatLoginResult::success(LoginResponse response)
{
    WechatLoginResult result;
    result.status = WechatLoginResultStatus::success;
    result.loginResponse = std::move(response);
    return result;
}

WechatLoginResult WechatLoginResult::needBindPhone(WechatCheckStatusResponse checkStatus)
{
    WechatLoginResult result;
    result.status = WechatLoginResultStatus::needBindPhone;
    result.checkStatus = std::move(checkStatus);
    return result;
}

WechatLoginResult WechatLoginResult::failed(QString message)
{
    WechatLoginResult result;
    result.status = WechatLoginResultStatus::failed;
    result.message = std::move(message);
    return result;
}

WechatLoginResult WechatLoginResult::cancelled()
{
    return {};
}

WechatLoginHandler::WechatLoginHandler(std::shared_ptr<AuthUserRepository> repository)
    : m_repository(std::move(repository))
{
}

QCoro::Task<bool> WechatLoginHandler::isAvailable() const
{
    co_return true;
}

QCoro::Task<WechatLoginResult> WechatLoginHandler::loginDesktop(QWidget *)
{
    // The authorisation page arrives with the web views.
    co_return WechatLoginResult::failed(QStringLiteral("获取微信授权链接失败"));
}

}  // namespace app
