#pragma once
// Bearer token on the way out, token refresh on the way back.
//
// Requests for the service (a relative path, or a full URL under the base URL)
// carry "Authorization: Bearer <token>" while the stored token has not expired,
// except the public sign-in and code-table paths. Requests for any other host
// never carry it, and their answers pass unchanged.
//
// An answer from the service (judged by the URL that answered, after redirects)
// whose JSON body has "code" 401 starts a token refresh: at most one runs in the
// process (TokenRefresher). Answers that meet the 401 while it runs wait for it
// and are then sent again with the new token, or fail with the cancellation error
// when it failed; they are released as soon as the refresh ends. The request that
// ran the refresh is sent again too; when the refresh failed the stored login is
// cleared once, the app-wide AuthCubit logs out, and that request's caller gets
// the service's 401 answer. A request that went out with a token that has since
// been replaced is simply sent again with the current one. Retries keep the
// client's time-outs. While nobody is signed in, a 401 passes through untouched.
#include "app/core/network/interceptor.h"

#include <QObject>
#include <QString>

#include <memory>

namespace app {

// The process's one token refresh.
class TokenRefresher : public QObject {
    Q_OBJECT
public:
    enum class State { idle, refreshing, done, error };

    static TokenRefresher *instance();

    State state() const { return m_state; }
    bool isBusy() const { return m_state != State::idle; }

    // Claims the refresh. Synchronous, so two callers can never both claim it.
    bool tryBegin();
    // Runs the claimed refresh: reads the stored refresh token, asks the service,
    // stores the new session. The new token, or empty when there is none.
    QCoro::Task<QString> obtainNewToken(QString logPrefix);
    // Marks the outcome (done or error); waiters are released by release().
    void settle(bool ok) { m_state = ok ? State::done : State::error; }
    // Resumes every waiter with the outcome (empty: failed), then goes idle.
    void release(const QString &token);
    // Waits for the running refresh; empty when it failed.
    QCoro::Task<QString> waitForOutcome();

    // Starts a refresh, or joins the one that runs; for callers that need the
    // outcome but do not end the login on a failure (the start-up check).
    QCoro::Task<QString> refreshOrJoin(QString logPrefix);

Q_SIGNALS:
    void released(const QString &token);

private:
    State m_state = State::idle;
};

class AuthInterceptor : public Interceptor {
public:
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
    QCoro::Task<HttpResponse> onResponse(HttpResponse response) override;

    // The calls that work without a login.
    static bool isPublicPath(const QString &path);
    // The answer's JSON body has the integer "code" 401.
    static bool isBodyUnauthorized(const HttpResponse &response);
    // Removes the stored tokens and user record, then logs the app-wide AuthCubit out.
    static QCoro::Task<> clearLogin();

    // Installs this interceptor in every HttpClient made from now on.
    static void install();
};

}  // namespace app
