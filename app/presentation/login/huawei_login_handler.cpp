/*
 * Turns the answer map of the native sign-in into a login result. On the status "success" the
 * authorisation code goes to the repository, whose result is returned unchanged; other statuses,
 * an empty answer and thrown errors become a Failure with a text to show. Both coroutines copy
 * what they need from the members before the first wait, so they do not read the handler
 * afterwards.
 */
#include "app/presentation/login/huawei_login_handler.h"

#include "app/presentation/login/huawei_auth_service.h"

#include <QDebug>

namespace app {

namespace {

Failure failure(const char *utf8)
{
    return Failure(-1, QString::fromUtf8(utf8));
}

// Prefers the answer's own errorMessage and falls back to a general text when it is absent or
// null.
Result<LoginResponse> failureOfAnswer(const QVariantMap &answer)
{
    const QVariant message = answer.value(QStringLiteral("errorMessage"));
    if (message.isValid() && !message.isNull())
        return Failure(-1, message.toString());
    return failure("登录失败");
}

QString thrownText(const std::exception &e)
{
    return QStringLiteral("华为登录失败: ") + QString::fromUtf8(e.what());
}

}  // namespace

HuaweiLoginHandler::HuaweiLoginHandler(std::shared_ptr<AuthUserRepository> repository, HuaweiAuthService &service)
    : m_repository(std::move(repository)), m_service(service)
{
}

QCoro::Task<bool> HuaweiLoginHandler::isAvailable()
{
    HuaweiAuthService &service = m_service;
    try {
        // Returns at once when already initialised; a failure lands in the catch below and hides
        // the login method.
        co_await service.initialize();
        const bool available = co_await service.isAvailable();
        co_return available;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<Result<LoginResponse>> HuaweiLoginHandler::login()
{
    // The holder that made this handler may go while the native side answers.
    const std::shared_ptr<AuthUserRepository> repository = m_repository;
    HuaweiAuthService &service = m_service;
    try {
        const std::optional<QVariantMap> answer = co_await service.showLogin();
        if (!answer)
            co_return failure("用户取消登录");
        // A status that is not a string becomes an empty word, matches none of the cases and ends
        // in failureOfAnswer().
        const QVariant status = answer->value(QStringLiteral("status"));
        const QString word = status.typeId() == QMetaType::QString ? status.toString() : QString();
        if (word == QLatin1String("success")) {
            const QVariant code = answer->value(QStringLiteral("authorizationCode"));
            if (!code.isValid() || code.isNull())
                co_return failure("华为授权信息不完整");
            const QString authorizationCode = code.toString();
            Result<LoginResponse> result = co_await repository->huaweiLogin(authorizationCode);
            co_return result;
        }
        if (word == QLatin1String("otherLogin"))
            co_return failure("用户选择其他登录方式");
        if (word == QLatin1String("cancelled"))
            co_return failure("用户取消登录");
        co_return failureOfAnswer(*answer);
    } catch (const std::exception &e) {
        co_return Failure(-1, thrownText(e));
    }
}

}  // namespace app
