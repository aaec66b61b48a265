/*
 * Deletes the stored session keys through the shared storage. Removals are started together, then
 * awaited one by one, and the keys that could not be removed are gathered into a single
 * StorageError.
 */
#include "app/core/storage/storage_keys.h"

#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"

#include <QStringList>

#include <vector>

namespace app {

namespace {

const QStringList &sessionKeys()
{
    static const QStringList keys = {StorageKeys::authToken,      StorageKeys::tokenExpiry,
                                     StorageKeys::refreshToken,   StorageKeys::userInfo,
                                     StorageKeys::userInfoOwner,  StorageKeys::selectedAvatarId,
                                     StorageKeys::groupChatAnchorState,
                                     StorageKeys::paymentOrderNo, StorageKeys::pushDeviceRegistered};
    return keys;
}

std::string leftInStorage(const QStringList &keys)
{
    return QStringLiteral("still stored: %1").arg(keys.join(QStringLiteral(", "))).toStdString();
}

}  // namespace

QCoro::Task<> StorageKeys::clearAll()
{
    const auto storage = co_await StorageFactory::create();
    std::vector<QCoro::Task<bool>> removals;
    // A QCoro task starts running when it is created, so each removal is under way before the
    // first one is awaited.
    for (const QString &key : sessionKeys())
        removals.push_back(storage->remove(key));
    QStringList left;
    for (std::size_t i = 0; i < removals.size(); ++i) {
        bool removed = false;
        // A throw leaves `removed` false, and the loop goes on to the remaining keys.
        try {
            removed = co_await removals[i];
        } catch (const std::exception &) {
        }
        // removals[i] was pushed in the order of sessionKeys(), so the same index names its key.
        if (!removed)
            left << sessionKeys()[i];
    }
    if (!left.isEmpty())
        throw StorageError(leftInStorage(left));
}

}  // namespace app
