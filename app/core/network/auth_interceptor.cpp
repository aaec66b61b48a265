#include "app/core/network/auth_interceptor.h"
#include "app/core/utils/trace_log.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/managers/process_singleton.h"
#include "app/core/network/app_exception.h"
#include "app/core/network/http_client.h"
#include "app/core/network/http_transport.h"
#include "app/core/services/token_service.h"
#include "app/core/services/user_service.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/di/service_locator.h"

#include <QDebug>
#include <QJsonObject>

#include <qcoro/qcorosignal.h>

namespace app {

namespace {

const QString kRefreshPath = QStringLiteral("/auth/user/refresh-token");

QByteArray bearer(const QString &token)
{
    return "Bearer " + token.toUtf8();
}

// The token a request went out with, or empty.
QString sentToken(const HttpRequest &request)
{
    const QByteArray header = request.header("Authorization");
    return header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
}

// The stored token while it is usable, else empty.
QCoro::Task<QString> usableToken()
{
    const std::optional<QString> token = co_await TokenService::getToken();
    if (!token || token->isEmpty())
        co_return QString();
    if (co_await TokenService::isTokenExpired())
        co_return QString();
    co_return *token;
}

// Sends the request again as it went out, with a new token; it keeps the client's
// time-outs, so a retry that never answers still ends. Whatever comes back is the answer.
QCoro::Task<HttpResponse> retry(HttpRequest request, QString token)
{
    request.setHeader("Authorization", bearer(token));
    HttpResponse response = co_await HttpTransport::send(std::move(request));
    co_return response;
}

QCoro::Task<bool> signedIn()
{
    const std::optional<QString> stored = co_await TokenService::getToken();
    co_return stored.has_value();
}

}  // namespace

// ---- TokenRefresher

TokenRefresher *TokenRefresher::instance()
{
    return processSingleton<TokenRefresher>();
}

bool TokenRefresher::tryBegin()
{
    if (isBusy())
        return false;
    m_state = State::refreshing;
    return true;
}

void TokenRefresher::release(const QString &token)
{
    Q_EMIT released(token);
    m_state = State::idle;
}

QCoro::Task<QString> TokenRefresher::waitForOutcome()
{
    const QString token = co_await qCoro(this, &TokenRefresher::released);
    co_return token;
}

QCoro::Task<QString> TokenRefresher::obtainNewToken(QString logPrefix)
{
    try {
        const std::optional<QString> refreshToken = co_await TokenService::getRefreshToken();
        if (!refreshToken || refreshToken->isEmpty())
            co_return QString();

        AuthUserRepository repository;
        const Result<LoginResponse> result = co_await repository.refreshToken(*refreshToken);
        if (result.isFailure()) {
            qCDebug(app::lcTrace).noquote() << logPrefix + QStringLiteral("Token refresh failed: ") + result.error().toString();
            co_return QString();
        }
        const LoginResponse &login = result.data();
        const QString token = login.accessToken.value_or(login.token.value_or(QString()));
        // An answer without a token is no session: keep the stored one untouched.
        if (token.isEmpty()) {
            qCDebug(app::lcTrace).noquote() << logPrefix + QStringLiteral("Token refresh failed: no access token in the answer");
            co_return QString();
        }
        std::optional<qint64> expiresAt;
        if (login.expiresTime) {
            bool ok = false;
            const qint64 value = login.expiresTime->toLongLong(&ok);
            if (ok)
                expiresAt = value;
        }
        co_await TokenService::saveToken(token, expiresAt,
                                         expiresAt ? std::nullopt : std::optional<qint64>(86400),
                                         login.refreshToken.value_or(*refreshToken));
        co_return token;
    } catch (const std::exception &e) {
        qCDebug(app::lcTrace).noquote() << logPrefix + QStringLiteral("Refresh token error: ") + QString::fromUtf8(e.what());
    }
    co_return QString();
}

QCoro::Task<QString> TokenRefresher::refreshOrJoin(QString logPrefix)
{
    if (!tryBegin())
        co_return co_await waitForOutcome();
    const QString token = co_await obtainNewToken(logPrefix);
    settle(!token.isEmpty());
    release(token);
    co_return token;
}

// ---- AuthInterceptor

bool AuthInterceptor::isPublicPath(const QString &path)
{
    static const QStringList publicPaths{QStringLiteral("/auth/user/login"), QStringLiteral("/auth/user/register"),
                                         QStringLiteral("/auth/user/send-sms"),
                                         QStringLiteral("/code-table/list/by-code")};
    for (const QString &p : publicPaths) {
        if (path.contains(p))
            return true;
    }
    return false;
}

bool AuthInterceptor::isBodyUnauthorized(const HttpResponse &response)
{
    if (!response.data.isObject())
        return false;
    const QJsonValue code = response.data.toObject().value(QLatin1String("code"));
    return code.isDouble() && code.toDouble() == 401.0 && code.toInteger() == 401;
}

QCoro::Task<HttpRequest> AuthInterceptor::onRequest(HttpRequest request)
{
    if (!isPublicPath(request.path) && request.isForService()) {
        const QString token = co_await usableToken();
        if (!token.isEmpty())
            request.setHeader("Authorization", bearer(token));
    }
    co_return request;
}

QCoro::Task<HttpResponse> AuthInterceptor::onResponse(HttpResponse response)
{
    const HttpRequest &request = response.request;
    // Only the service's own answer speaks for the login, not a host a redirect reached.
    if (!response.isFromService() || !isBodyUnauthorized(response) || request.path.contains(kRefreshPath))
        co_return response;

    TokenRefresher *refresher = TokenRefresher::instance();
    // Nobody is signed in: there is no login to refresh or to end.
    if (!refresher->isBusy()) {
        const bool loggedIn = co_await signedIn();
        if (!loggedIn)
            co_return response;
    }

    if (isPublicPath(request.path)) {
        co_await clearLogin();
        co_return response;
    }

    if (!refresher->isBusy()) {
        // Another answer's refresh already replaced the token this request carried.
        const QString current = co_await usableToken();
        if (!current.isEmpty() && current != sentToken(request))
            co_return co_await retry(request, current);
    }

    if (!refresher->tryBegin()) {
        const QString token = co_await refresher->waitForOutcome();
        if (token.isEmpty())
            throw TransportError(TransportError::Kind::Cancel, QStringLiteral("Token refresh failed"));
        co_return co_await retry(request, token);
    }

    const QString token = co_await refresher->obtainNewToken(QStringLiteral("[AuthInterceptor] "));
    if (token.isEmpty()) {
        refresher->settle(false);
        refresher->release(QString());
        co_await clearLogin();
        co_return response;
    }

    // The waiters go now, not after this request's retry: a retry that hangs must not
    // hold every later 401. The retry's failure is its own and keeps the refreshed login.
    refresher->settle(true);
    refresher->release(token);
    co_return co_await retry(request, token);
}

QCoro::Task<> AuthInterceptor::clearLogin()
{
    try {
        co_await TokenService::clearTokens();
        co_await UserService::clearUserInfo();
    } catch (const std::exception &e) {
        qCDebug(app::lcTrace).noquote() << QStringLiteral("[AuthInterceptor] Clear auth data error: ") + QString::fromUtf8(e.what());
    }
    // Signed out even when a key stayed on disk: the session cannot be used any more,
    // and logout reports what it could not remove.
    if (const std::shared_ptr<AuthCubit> cubit = serviceLocator().find<AuthCubit>())
        co_await cubit->logout();
}

void AuthInterceptor::install()
{
    HttpClient::setAuthInterceptorFactory([] { return std::make_shared<AuthInterceptor>(); });
}

}  // namespace app
