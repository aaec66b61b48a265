#pragma once
// What the discovery holders share around their requests: a page's data or nothing
// (a failure and a thrown error alike), and one follow change sent to the service.
#include "app/core/network/result.h"
#include "app/data/repositories/platform_avatar_repository.h"

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app::explore {

template <typename T>
QCoro::Task<std::optional<T>> dataOrNothing(QCoro::Task<Result<T>> call)
{
    try {
        Result<T> result = co_await std::move(call);
        if (result.isSuccess())
            co_return std::optional<T>(result.data());
    } catch (...) {
        // Counted as no answer.
    }
    co_return std::nullopt;
}

// Follows (target true) or unfollows `avatarCode`; a thrown error is a failure.
inline QCoro::Task<Result<void>> sendFollowChange(std::shared_ptr<PlatformAvatarRepository> repository,
                                                  std::optional<QString> avatarCode, bool target)
{
    const UserAvatarFavoriteAddRequest request{.avatarCode = avatarCode};
    try {
        if (target)
            co_return co_await repository->addFavorite(request);
        co_return co_await repository->removeFavorite(request);
    } catch (...) {
        co_return repo::handledError(std::current_exception());
    }
}

// Every avatar of `list` whose code is `code` gets `isFavorited` = flag.
template <typename Avatar>
QList<Avatar> withFollowFlag(const QList<Avatar> &list, const QString &code, bool flag)
{
    QList<Avatar> out = list;
    for (Avatar &a : out) {
        if (a.avatarCode.value_or(QString()) == code)
            a = a.copyWith(flag);
    }
    return out;
}

// Every entry of `list` whose code is `code` replaced by `replacement`.
template <typename Avatar>
QList<Avatar> withEntryReplaced(QList<Avatar> list, const QString &code, const Avatar &replacement)
{
    for (Avatar &a : list) {
        if (a.avatarCode.value_or(QString()) == code)
            a = replacement;
    }
    return list;
}

}  // namespace app::explore
