// The desktop avatar page: the dialog on each entry with no avatars, several and long
// names, over a service that never answers so the states set here stay.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/history/history_cubit.h"
#include "app/presentation/history/history_views.h"
#include "app/presentation/knowledge/resource_config_page.h"

using namespace app;

namespace gallery_avatarpage {

std::shared_ptr<HttpClient> stalled()
{
    static const QString base = gallery::stallingService({{"GET", "/*"}, {"POST", "/*"}});
    return std::make_shared<HttpClient>(base);
}

QWidget *content(SidebarMenuItem item, const std::optional<QString> &code)
{
    switch (item) {
    case SidebarMenuItem::history: {
        auto cubit = std::make_unique<HistoryCubit>(std::make_shared<AiChatRepositoryImpl>(stalled()));
        return new HistoryPage(code, std::move(cubit));
    }
    case SidebarMenuItem::keyMemory:
        return new KeyMemoryPage(code, std::make_unique<KeyMemoryCubit>(std::make_shared<MemoryRepositoryImpl>(stalled())));
    case SidebarMenuItem::resourceConfig:
        return new ResourceConfigPage(code, std::make_unique<ResourceConfigPageCubit>(
                                                std::make_shared<MemoryRepositoryImpl>(stalled()), nullptr));
    case SidebarMenuItem::shapeAvatar:
        break;
    }
    return AvatarPage::defaultContent(item, code);
}

UserAvatarBriefResponse avatar(const QString &code, const QString &name)
{
    UserAvatarBriefResponse a;
    a.avatarCode = code;
    a.name = name;
    return a;
}

QWidget *page(SidebarMenuItem item, QList<UserAvatarBriefResponse> avatars, bool withDetail)
{
    AvatarPage::contentBuilder() = content;
    auto cubit = std::make_unique<AvatarSidebarCubit>(std::make_shared<PlatformAvatarRepositoryImpl>(stalled()),
                                                      std::make_shared<PersonalityUserAvatarRepositoryImpl>(stalled()));
    AvatarSidebarState s;
    s.userAvatars = avatars;
    if (!avatars.isEmpty()) {
        s.selectedAvatar = avatars.first();
        s.selectedAvatarCode = avatars.first().avatarCode;
    }
    if (withDetail) {
        AvatarDO detail;
        detail.avatarCode = s.selectedAvatarCode;
        detail.expiryTime = QStringLiteral("1798732800000");
        s.avatarDetail = detail;
        s.memberInfo = MemberInfo{QStringLiteral("尊贵的年会员")};
        s.summaryStats = SummaryStats{0};
    }
    s.selectedMenuItem = item;
    cubit->emit(s);
    return new AvatarPage(std::move(cubit));
}

QList<UserAvatarBriefResponse> several()
{
    return {avatar(QStringLiteral("AV1"), QStringLiteral("小镜的分身")), avatar(QStringLiteral("AV2"), QStringLiteral("沐沐")),
            avatar(QStringLiteral("AV3"), QStringLiteral("林老师"))};
}

QList<UserAvatarBriefResponse> longNames()
{
    return {avatar(QStringLiteral("AV1"), gallery::longChinese()), avatar(QStringLiteral("AV2"), gallery::longEnglish())};
}

const bool added = [] {
    const QSize size{824, 560};
    gallery::add("avatarpage", "dialog_shape", size, [] { return page(SidebarMenuItem::shapeAvatar, several(), true); });
    gallery::add("avatarpage", "dialog_resources", size, [] { return page(SidebarMenuItem::resourceConfig, several(), true); });
    gallery::add("avatarpage", "dialog_history_long", size, [] { return page(SidebarMenuItem::history, longNames(), true); });
    gallery::add("avatarpage", "dialog_memory", size, [] { return page(SidebarMenuItem::keyMemory, several(), true); });
    gallery::add("avatarpage", "dialog_no_avatars", size, [] { return page(SidebarMenuItem::shapeAvatar, {}, false); });
    return true;
}();

}  // namespace gallery_avatarpage
