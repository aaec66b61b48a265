/*
 * Answers the SDK calls on a desktop without a client by throwing WeChatSdkUnavailable with the
 * method's name, inside a coroutine, so the caller meets it when awaiting the task.
 */
#include "app/core/services/wechat/we_chat_sdk.h"

#include <string>

namespace app {

WeChatSdkUnavailable::WeChatSdkUnavailable(const char *method)
    : std::runtime_error(std::string("No SDK client on this platform for method ") + method)
{
}

QCoro::Task<bool> DesktopWeChatSdk::registerApp(QString appId)
{
    throw WeChatSdkUnavailable("registerApp");
    // Not reached, but its co_return makes this function a coroutine. Without it the exception
    // would leave at the call itself instead of at co_await. The methods below rely on the same.
    co_return false;
}

QCoro::Task<bool> DesktopWeChatSdk::isWeChatInstalled()
{
    throw WeChatSdkUnavailable("isWeChatInstalled");
    co_return false;
}

QCoro::Task<bool> DesktopWeChatSdk::shareWebPage(WeChatWebPage page)
{
    throw WeChatSdkUnavailable("shareWebPage");
    co_return false;
}

QCoro::Task<std::optional<bool>> DesktopWeChatSdk::launchMiniProgram(QString userName, QString path,
                                                                     MiniProgramType type)
{
    throw WeChatSdkUnavailable("launchMiniProgram");
    co_return std::nullopt;
}

}  // namespace app
