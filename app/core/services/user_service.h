#pragma once
#include "app/core/services/user_info.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace app {

// The signed-in user's record under "user_info", as JSON text.
class UserService {
public:
    // Empty when absent, empty text, or unreadable; never throws.
    static QCoro::Task<std::optional<UserInfo>> getUserInfo();
    // Both fail with StorageError when the store did not take the change.
    static QCoro::Task<> saveUserInfo(UserInfo info);
    static QCoro::Task<> clearUserInfo();
};

}  // namespace app
