#pragma once
// The avatar side bar's state: the user's avatars, the selected one and menu entry, and
// the selected avatar's detail, member label and summary counter.
#include "app/core/auth/account_guard.h"
#include "app/core/cubit/base_cubit.h"
#include "app/data/entity/platform_avatar_entity.h"
#include "app/data/entity/user_avatar_entity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class MemoryRepository;
class PersonalityUserAvatarRepository;
class PlatformAvatarRepository;

enum class SidebarMenuItem { shapeAvatar, resourceConfig, history, keyMemory };

// The avatar of `list` whose code is `preferred`, else the first; none for an empty list.
std::optional<UserAvatarBriefResponse> chooseAvatar(const QList<UserAvatarBriefResponse> &list,
                                                    const std::optional<QString> &preferred);

// "SidebarMenuItem." + the entry's name.
QString sidebarMenuItemText(SidebarMenuItem item);

struct MemberInfo {
    QString memberLabel;
    bool operator==(const MemberInfo &) const = default;
};

struct SummaryStats {
    qint64 summaryCount = 0;
    bool operator==(const SummaryStats &) const = default;
};

struct AvatarSidebarState {
    std::optional<QString> avatarCode{};
    std::optional<MemberInfo> memberInfo{};
    QStringList searchHistory{};
    std::optional<SummaryStats> summaryStats{};
    bool isLoading = false;
    std::optional<QString> errorMessage{};
    std::optional<AvatarDO> avatarDetail{};
    QList<UserAvatarBriefResponse> userAvatars{};
    std::optional<QString> selectedAvatarCode{};
    std::optional<UserAvatarBriefResponse> selectedAvatar{};
    bool isSwitchingAvatar = false;
    SidebarMenuItem selectedMenuItem = SidebarMenuItem::shapeAvatar;
    bool operator==(const AvatarSidebarState &) const = default;
};

class AvatarSidebarCubit : public BaseCubit<AvatarSidebarState> {
    Q_OBJECT
public:
    // Without `memories` the key-memory counter stays 0.
    AvatarSidebarCubit(std::shared_ptr<PlatformAvatarRepository> platform, std::shared_ptr<PersonalityUserAvatarRepository> avatars,
                       std::shared_ptr<MemoryRepository> memories = nullptr);

    QCoro::Task<> loadUserAvatars();
    QCoro::Task<> selectAvatar(UserAvatarBriefResponse avatar);
    void selectMenuItem(SidebarMenuItem item);
    void onAvatarChanged(std::optional<QString> code);
    QCoro::Task<> loadSidebarData(QString code);

private:
    // Nothing of an account that has gone stays; the chosen entry does.
    void forgetAccount();
    QCoro::Task<std::optional<QString>> savedAvatarId() const;
    QCoro::Task<> loadMemberInfo(QString code);
    QCoro::Task<> loadSummaryStats(QString code);
    QCoro::Task<> loadSearchHistory();
    // The avatar whose side-bar data is wanted now: the selected one, else the phone's.
    std::optional<QString> avatarInView() const;

    std::shared_ptr<PlatformAvatarRepository> m_platform;
    std::shared_ptr<PersonalityUserAvatarRepository> m_avatars;
    std::shared_ptr<MemoryRepository> m_memories;
    LatestLoad m_avatarLoads;
    LatestLoad m_sidebarLoads;
};

}  // namespace app
