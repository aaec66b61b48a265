/*
 * Keeps one user record as JSON text and gives it back only while an owner id stored under a
 * second key equals the id inside the record. Saving settles the owner key before the record,
 * reading compares the two, and clearing removes the record but leaves the owner key alone.
 * Reading turns failures into nullopt, while saving and clearing let exceptions reach whoever
 * awaits them.
 */
#include "app/core/services/user_service.h"

#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"

#include <QJsonDocument>

namespace app {

QCoro::Task<std::optional<UserInfo>> UserService::getUserInfo()
{
    // Creating the storage is inside the try as well, so a store that cannot be opened reads as
    // "no user".
    try {
        const auto storage = co_await StorageFactory::create();
        const std::optional<QString> text = storage->getString(StorageKeys::userInfo);
        if (!text || text->isEmpty())
            co_return std::nullopt;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            co_return std::nullopt;
        const std::optional<UserInfo> info = UserInfo::fromJson(doc.object());
        const std::optional<QString> owner = storage->getString(StorageKeys::userInfoOwner);
        // Two missing ids are no match: a record without an id is refused even when no owner is
        // stored. Owner "7" with a record of user "8" gives nullopt too.
        if (!info || !info->userId || !owner || owner->isEmpty() || *owner != *info->userId)
            co_return std::nullopt;
        co_return info;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> UserService::saveUserInfo(UserInfo info)
{
    const auto storage = co_await StorageFactory::create();
    // Whose it is goes first: should the record's own write then fail, the record
    // left in the file names another user and stays unread.
    const QString owner = info.userId.value_or(QString());
    // Absent and empty owners compare equal here, and an unchanged owner is not written again.
    if (storage->getString(StorageKeys::userInfoOwner).value_or(QString()) != owner) {
        const bool named = owner.isEmpty() ? co_await storage->remove(StorageKeys::userInfoOwner)
                                           : co_await storage->setString(StorageKeys::userInfoOwner, owner);
        throwUnlessStored(named, StorageKeys::userInfoOwner);
    }
    throwUnlessStored(co_await storage->setString(StorageKeys::userInfo, QString::fromUtf8(info.toJsonText())),
                      StorageKeys::userInfo);
}

QCoro::Task<> UserService::clearUserInfo()
{
    const auto storage = co_await StorageFactory::create();
    throwUnlessStored(co_await storage->remove(StorageKeys::userInfo), StorageKeys::userInfo);
}

}  // namespace app
