#pragma once
#include "app/core/services/user_info.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace app {

// The signed-in user's record under "user_info", as JSON text, in the data folder;
// whose it is ("user_info_owner", its user id) stays with the tokens in the
// credential store. The two stores can part (a second data folder, one restored
// from a backup), so the record counts only where both name the same user.
class UserService {
public:
    // Empty when absent, empty text, unreadable, or not the record of the login
    // whose tokens are kept; never throws.
    static QCoro::Task<std::optional<UserInfo>> getUserInfo();
    // Names the record's user first (a record without a user id names nobody).
    // Both fail with StorageError when the store did not take the change.
    static QCoro::Task<> saveUserInfo(UserInfo info);
    static QCoro::Task<> clearUserInfo();
};

}  // namespace app
