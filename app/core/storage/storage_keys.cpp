#include "app/core/storage/storage_keys.h"

#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"

#include <vector>

namespace app {

QCoro::Task<> StorageKeys::clearAll()
{
    const auto storage = co_await StorageFactory::create();
    std::vector<QCoro::Task<bool>> removals;
    for (const QString &key : {authToken, tokenExpiry, refreshToken, userInfo, selectedAvatarId,
                               groupChatAnchorState, paymentOrderNo, pushDeviceRegistered})
        removals.push_back(storage->remove(key));
    for (auto &removal : removals)
        co_await removal;
}

}  // namespace app
