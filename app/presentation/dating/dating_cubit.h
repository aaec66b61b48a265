#pragma once
// The matchmaker screen's state: the user's avatars, the selected one, the dating
// status fetched for each avatar looked at, and the plaza shown on the sphere.
#include "app/core/auth/account_guard.h"
#include "app/core/cubit/base_cubit.h"
#include "app/data/entity/dating_entity.h"
#include "app/data/entity/user_avatar_entity.h"
#include "app/data/repositories/dating_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace app {

enum class DatingStatus { initial, loading, success, failure };
enum class DatingAvatarStatus { noAvatar, avatarNotCompleted, avatarCompleted };

struct DatingState {
    DatingStatus status = DatingStatus::initial;
    std::optional<QString> errorMessage{};
    DatingAvatarStatus avatarStatus = DatingAvatarStatus::noAvatar;
    QList<UserAvatarBriefResponse> userAvatars{};
    std::optional<UserAvatarBriefResponse> currentAvatar{};
    QHash<QString, AvatarStatusVO> avatarStatusCache{};
    std::optional<QList<PlazaProfileVO>> plazaList{};

    // `errorMessage` takes the given value on every call, so leaving it out clears it.
    struct Changes {
        std::optional<DatingStatus> status{};
        std::optional<QString> errorMessage{};
        std::optional<DatingAvatarStatus> avatarStatus{};
        std::optional<QList<UserAvatarBriefResponse>> userAvatars{};
        std::optional<UserAvatarBriefResponse> currentAvatar{};
        std::optional<QHash<QString, AvatarStatusVO>> avatarStatusCache{};
        std::optional<std::optional<QList<PlazaProfileVO>>> plazaList{};
    };
    DatingState copyWith(Changes c) const;

    // The cached status of the selected avatar.
    std::optional<AvatarStatusVO> currentAvatarStatus() const;
    bool operator==(const DatingState &) const = default;
};

// Complete when both the profile and the preferences are (an absent flag counts as not).
DatingAvatarStatus datingAvatarStatusOf(const AvatarStatusVO &status);
// "1,234,567".
QString formatDatingNumber(qint64 n);

class DatingCubit : public BaseCubit<DatingState> {
    Q_OBJECT
public:
    DatingCubit(std::shared_ptr<PersonalityUserAvatarRepository> avatars, std::shared_ptr<DatingRepository> dating,
                QObject *parent = nullptr);

    QCoro::Task<> loadUserAvatars();
    QCoro::Task<> loadPlazaList();
    // The cached status at once; the fetch is started, not awaited.
    void selectAvatar(const UserAvatarBriefResponse &avatar);
    QCoro::Task<> fetchAvatarStatus(QString avatarCode);
    void cleanAll();

    static QString _formatNumber(qint64 n) { return formatDatingNumber(n); }

private:
    void publish(DatingState::Changes changes);

    std::shared_ptr<PersonalityUserAvatarRepository> m_avatars;
    std::shared_ptr<DatingRepository> m_dating;
    LatestLoad m_avatarLoads;
};

}  // namespace app
