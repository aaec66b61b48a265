#pragma once
// AuthCubit: whether a user is signed in, for the whole app.
//
// One instance lives as long as the process: the service locator builds it at
// start-up, and the root view, the token refresh and other code without a view
// look it up there. checkLoginStatus,
// login and logout never throw and report failures in the state; getAvatars
// swallows its failures; updateUserInfo and updatePhone pass a storage failure
// on. Every login and logout is announced on the EventBus.
#include "app/core/auth/auth_state.h"
#include "app/core/cubit/base_cubit.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace app {

class AuthCubit : public BaseCubit<AuthState> {
    Q_OBJECT
public:
    explicit AuthCubit(QObject *parent = nullptr);
    ~AuthCubit() override;

    // Reads the stored login; refreshes a token with fewer than five minutes left.
    // The stored user record shows only when it is the login's own; else the
    // service's record for the login is fetched, and nothing is shown meanwhile.
    QCoro::Task<> checkLoginStatus();
    // After the sign-in flow has stored the session.
    QCoro::Task<> login(QString token, std::optional<UserInfo> userInfo);
    QCoro::Task<> logout();
    // The user's avatars, loaded once per login; empty when signed out or on failure.
    QCoro::Task<std::optional<QList<UserAvatarBriefResponse>>> getAvatars();
    QCoro::Task<> updateUserInfo(UserInfo userInfo);
    QCoro::Task<> updatePhone(QString phone);

    // updateUserInfo for callers that wait for nobody: a storage failure is only logged,
    // and a login state gone meanwhile stores nothing.
    static QCoro::Task<> storeUserInfo(QPointer<AuthCubit> auth, UserInfo userInfo);

private:
    // A new token when the stored one was refreshed.
    QCoro::Task<std::optional<QString>> refreshTokenIfNeeded();
    // A login kept without its own user record (a new data folder, one holding another
    // account's record): the service's record is stored in its place.
    QCoro::Task<> restoreUserRecord();
};

}  // namespace app
