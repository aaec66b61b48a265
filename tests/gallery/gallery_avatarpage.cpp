// The desktop avatar page: the dialog on each entry with no avatars, several and long
// names, over a service that never answers so the states set here stay.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/avatar_page/edit_avatar_page.h"
#include "app/presentation/avatar_page/role_permission_view.h"
#include "app/presentation/history/history_cubit.h"
#include "app/presentation/history/history_views.h"
#include "app/presentation/knowledge/resource_config_page.h"

#include <QMenu>

using namespace app;

namespace gallery_avatarpage {

// Shows the desktop avatar dialog, and its editor alone, in states set by hand. page() fills a
// sidebar state, installs content() as the function that makes the pane for a menu item, and
// builds the dialog around the cubit; content() in turn makes the history, memory, resource or
// editor pane. The repositories reach the network through clients made here, which share one base
// address. The avatar lists vary the number and length of names, and the registrations at the end
// combine them with menu items.
std::shared_ptr<HttpClient> stalled()
{
    static const QString base = gallery::stallingService({{"GET", "/**"}, {"POST", "/**"}});
    return std::make_shared<HttpClient>(base);
}

// The cubit stays in its unique_ptr and moves into the page, so nothing has to be reparented as in
// a raw-pointer hand-over. The fields are filled even when loading is set, so that state has data
// behind it.
QWidget *editor(bool loading, bool longTexts, bool withVoices)
{
    auto cubit = base_editor::EditAvatarCubit::initial(std::make_shared<PersonalityUserAvatarRepositoryImpl>(stalled()),
                                                       std::make_shared<CodeTableRepositoryImpl>(stalled()),
                                                       std::make_shared<ResourceRepositoryImpl>(stalled()),
                                                       std::make_shared<MemoryRepositoryImpl>(stalled()));
    base_editor::EditAvatarState s;
    s.isLoading = loading;
    s.name = QStringLiteral("小镜的分身");
    s.greeting = longTexts ? gallery::longEnglish() : QStringLiteral("你好呀！");
    s.description = longTexts ? gallery::longChinese() : QString();
    s.briefIntroduction = longTexts ? gallery::longChinese() : QStringLiteral("陪你规划每一天的小帮手。");
    s.gender = QStringLiteral("1");
    const char *domains[][2] = {{"life", "生活"}, {"education", "教育"}, {"travel", "旅行"}, {"health", "健康"},
                                {"dating", "交友"}, {"work", "职场与效率工具"}, {"art", "艺术"}};
    for (const auto &d : domains) {
        CodeTableRespVO c;
        c.value = QString::fromLatin1(d[0]);
        c.name = QString::fromUtf8(d[1]);
        s.availableDomains << c;
    }
    // These are codes and must equal the value of a domain listed above; the labels are only for
    // display.
    s.domains = {QStringLiteral("life"), QStringLiteral("travel")};
    s.permission = RolePermission::public_;
    if (withVoices) {
        for (const char *name : {"我的声音", "温柔女声", "Very long voice name"}) {
            PersonalVoiceConfigDO v;
            v.voiceId = QString::fromUtf8(name);
            v.voiceName = QString::fromUtf8(name);
            s.availableVoices << v;
        }
        // Matches the first voice, whose id is the same text as its name. With no voices, the list
        // is empty and nothing is selected.
        s.selectedVoiceId = QStringLiteral("我的声音");
    }
    // A loading editor has no unsaved changes, so one flag drives both fields.
    s.hasChanges = !loading;
    s.isDataInitialized = true;
    cubit->emit(s);
    return new EditAvatarPage(QStringLiteral("AV1"), std::move(cubit), false);
}

// Handed to AvatarPage as its content builder. The switch names its cases without a default, so a
// compiler can warn when the enum gains a value. The shape entry leaves the switch and falls to
// the editor, which has AV1 built in and does not use the code passed in.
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
    return editor(false, false, true);
}

UserAvatarBriefResponse avatar(const QString &code, const QString &name)
{
    UserAvatarBriefResponse a;
    a.avatarCode = code;
    a.name = name;
    return a;
}

// The index must lie within the list; it is not read when the list is empty.
QWidget *page(SidebarMenuItem item, QList<UserAvatarBriefResponse> avatars, bool withDetail, int selected = 0)
{
    // The builder is reached through the class, not through an instance, so it has to be in place
    // before the page below is constructed.
    AvatarPage::contentBuilder() = content;
    auto cubit = std::make_unique<AvatarSidebarCubit>(std::make_shared<PlatformAvatarRepositoryImpl>(stalled()),
                                                      std::make_shared<PersonalityUserAvatarRepositoryImpl>(stalled()));
    AvatarSidebarState s;
    s.userAvatars = avatars;
    // With no avatars, at() would be out of range, so the selection keeps its defaults. For many()
    // the index 7 selects AV8, the last of eight.
    if (!avatars.isEmpty()) {
        s.selectedAvatar = avatars.at(selected);
        s.selectedAvatarCode = avatars.at(selected).avatarCode;
    }
    // Comes after the selection because the detail copies the selected code.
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

// Adds AV4 to AV8 to the three from several(). The loop bound has to match the number of names in
// the array, and fromUtf16 reads each one up to its terminating zero.
QList<UserAvatarBriefResponse> many()
{
    QList<UserAvatarBriefResponse> list = several();
    const char16_t *names[] = {u"阿青", u"Bob", u"小雨", u"王五", u"Zoe"};
    for (int i = 0; i < 5; ++i)
        list << avatar(QStringLiteral("AV%1").arg(4 + i), QString::fromUtf16(names[i]));
    return list;
}

// One name in each script; the Chinese one is first and so is selected by default.
QList<UserAvatarBriefResponse> longNames()
{
    return {avatar(QStringLiteral("AV1"), gallery::longChinese()), avatar(QStringLiteral("AV2"), gallery::longEnglish())};
}

const bool added = [] {
    gallery::add("avatarpage", "edit_unsaved", {602, 560}, [] { return editor(false, false, true); });
    gallery::add("avatarpage", "edit_long_no_voices", {602, 560}, [] { return editor(false, true, false); });
    gallery::add("avatarpage", "edit_loading", {602, 560}, [] { return editor(true, false, true); });
    // The height is worked out here, during registration, while the view itself is made later by
    // the lambda.
    gallery::add("avatarpage", "permission_sheet", {480, permissionSheetHeight(1000)},
                 [] { return new RolePermissionView(RolePermission::shareable, nullptr); });
    // Shows the menu as an ordinary widget, without the page that built it.
    gallery::add("avatarpage", "permission_menu", {240, 170}, [] {
        // The downcast holds because editor() returns an EditAvatarPage in every case.
        auto *page = static_cast<EditAvatarPage *>(editor(false, false, false));
        QMenu *menu = page->buildPermissionMenu();
        // Detaching comes first: a menu still parented to the page would be deleted with it. The
        // flags follow because setParent resets them, and they turn the popup into a plain widget
        // that can be laid out and drawn in place.
        menu->setParent(nullptr);
        menu->setWindowFlags(Qt::Widget);
        delete page;
        return static_cast<QWidget *>(menu);
    });
    const QSize size{824, 560};
    gallery::add("avatarpage", "dialog_shape", size, [] { return page(SidebarMenuItem::shapeAvatar, several(), true); });
    gallery::add("avatarpage", "dialog_resources", size, [] { return page(SidebarMenuItem::resourceConfig, several(), true); });
    gallery::add("avatarpage", "dialog_history_long", size, [] { return page(SidebarMenuItem::history, longNames(), true); });
    gallery::add("avatarpage", "dialog_memory", size, [] { return page(SidebarMenuItem::keyMemory, several(), true); });
    gallery::add("avatarpage", "dialog_many_avatars", size, [] { return page(SidebarMenuItem::history, many(), true); });
    // The last avatar selected: the row shows it, scrolled to the end.
    gallery::add("avatarpage", "dialog_many_avatars_last", size,
                 [] { return page(SidebarMenuItem::keyMemory, many(), true, int(many().size()) - 1); }, 100);
    // Neither block in page() runs, so the state carries just the menu item.
    gallery::add("avatarpage", "dialog_no_avatars", size, [] { return page(SidebarMenuItem::shapeAvatar, {}, false); });
    return true;
}();

}  // namespace gallery_avatarpage
