/*
 * Builds the route table in two passes. The first turns each row of a fixed list of path, title
 * and summary into a route whose builder makes a placeholder page. The second goes through the
 * screens that exist and swaps their builders in by path, some directly here and some through
 * helper functions that receive the same replace callback. The second pass only overwrites
 * builders, so the list alone decides which paths exist and in what order. Query parameters and
 * the extra value are read when a builder runs, not when the table is made.
 */
#include "app/routes/app_routes.h"

#include "app/presentation/account/account_entries.h"
#include "app/presentation/avatar_completion/avatar_completion_screen.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/create_avatar/create_avatar_routes.h"
#include "app/presentation/edit_avatar/edit_avatar_screen.h"
#include "app/presentation/explore/explore_avatar_search_screen.h"
#include "app/presentation/explore/explore_search_screen.h"
#include "app/presentation/folder_contents/folder_contents_views.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/history/history_views.h"
#include "app/presentation/group/create_group_screen.h"
#include "app/presentation/group/group_info_edit_screen.h"
#include "app/presentation/group/group_setting_screen.h"
#include "app/presentation/group_chat/group_chat_screen.h"
#include "app/presentation/group/select_member_screen.h"
#include "app/presentation/knowledge/link_preview_screen.h"
#include "app/presentation/login/change_phone_screen.h"
#include "app/presentation/login/login_screen.h"
#include "app/presentation/money/money_routes.h"
#include "app/presentation/onboarding/onboarding_screen.h"
#include "app/presentation/orders/order_management_screen.h"
#include "app/presentation/onboarding/splash_screen.h"
#include "app/presentation/paying/paying_routes.h"
#include "app/presentation/avatar_home/avatar_home_routes.h"
#include "app/presentation/profile/profile_routes.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/presentation/voice/my_voice_screen.h"
#include "app/routes/placeholder_page.h"
#include "app/routes/route_args.h"
#include "app/ui/webview/custom_web_view_page.h"

namespace app {
namespace {

// One row of the table. The path is the key that replace() in appRoutes() compares, so it has to
// match the string used there character for character. The title and summary are used only by the
// placeholder builder, so editing them does not change a route whose builder has been replaced.
struct RouteInfo {
    QString path;
    QString title;
    QString summary;
};

// Screens that are not built yet show their title and what they will hold.
const std::vector<RouteInfo> &routeInfos()
{
    // Built on the first call and kept until the program ends, which is why a reference can be
    // handed out. A new screen needs a row here first: replacing the builder of a path that has no
    // row does nothing and gives no error. The row order becomes the route order.
    static const std::vector<RouteInfo> infos{
        {QStringLiteral("/splash"), QStringLiteral("启动页"), QStringLiteral("应用名称与登录状态检查。")},
        {QStringLiteral("/onboarding"), QStringLiteral("引导页"), QStringLiteral("首次启动的引导与隐私协议。")},
        {QStringLiteral("/login"), QStringLiteral("登录"), QStringLiteral("手机号验证码登录。")},
        {QStringLiteral("/mainTab"), QStringLiteral("主页"), QStringLiteral("四个标签页：消息、分身、发现、我的。")},
        {QStringLiteral("/mainPage"), QStringLiteral("主窗口"), QStringLiteral("桌面主窗口：会话列表与聊天区。")},
        {QStringLiteral("/search"), QStringLiteral("搜索"), QStringLiteral("搜索分身与群聊。")},
        {QStringLiteral("/explore/search"), QStringLiteral("分身搜索"), QStringLiteral("按名称与标签搜索公开分身。")},
        {QStringLiteral("/create_resource"), QStringLiteral("新建资源"), QStringLiteral("上传文档、链接、图片或语音。")},
        {QStringLiteral("/edit_resource"), QStringLiteral("编辑资源"), QStringLiteral("修改资源名称与内容。")},
        {QStringLiteral("/edit_voice_resource"), QStringLiteral("编辑语音资源"), QStringLiteral("修改语音资源。")},
        {QStringLiteral("/edit_avatar"), QStringLiteral("编辑分身"), QStringLiteral("分身资料、声音与知识。")},
        {QStringLiteral("/edit_avatar_base"), QStringLiteral("编辑分身基本信息"), QStringLiteral("名称、头像与简介。")},
        {QStringLiteral("/edit_voice"), QStringLiteral("编辑声音"), QStringLiteral("录制与选择分身的声音。")},
        {QStringLiteral("/settings"), QStringLiteral("设置"), QStringLiteral("通知、缓存与关于。")},
        {QStringLiteral("/account-setting"), QStringLiteral("账号设置"), QStringLiteral("手机号、注销与登出。")},
        {QStringLiteral("/account-cancel"), QStringLiteral("注销账号"), QStringLiteral("注销须知与确认。")},
        {QStringLiteral("/change-phone"), QStringLiteral("更换手机号"), QStringLiteral("验证新手机号。")},
        {QStringLiteral("/setting/points-detail"), QStringLiteral("积分明细"), QStringLiteral("积分收支记录。")},
        {QStringLiteral("/invite"), QStringLiteral("邀请好友"), QStringLiteral("邀请码与邀请收益。")},
        {QStringLiteral("/coupon"), QStringLiteral("兑换码"), QStringLiteral("兑换会员与积分。")},
        {QStringLiteral("/my_voice"), QStringLiteral("我的声音"), QStringLiteral("已录制的声音样本。")},
        {QStringLiteral("/feedback"), QStringLiteral("意见反馈"), QStringLiteral("问题描述与截图。")},
        {QStringLiteral("/order_management"), QStringLiteral("订单管理"), QStringLiteral("已支付订单与开票。")},
        {QStringLiteral("/withdraw"), QStringLiteral("提现"), QStringLiteral("提现金额与记录。")},
        {QStringLiteral("/chat"), QStringLiteral("聊天"), QStringLiteral("与分身一对一聊天，回答边写边读。")},
        {QStringLiteral("/chat/history_search"), QStringLiteral("聊天记录搜索"), QStringLiteral("在聊天记录中查找内容。")},
        {QStringLiteral("/group/chat"), QStringLiteral("群聊"), QStringLiteral("与多个分身的群聊。")},
        {QStringLiteral("/qr_scan"), QStringLiteral("扫一扫"), QStringLiteral("扫描二维码。")},
        {QStringLiteral("/create_avatar"), QStringLiteral("创建分身"), QStringLiteral("问卷式创建分身。")},
        {QStringLiteral("/create_empty_avatar"), QStringLiteral("创建空白分身"), QStringLiteral("直接创建一个空白分身。")},
        {QStringLiteral("/profile"), QStringLiteral("分身主页"), QStringLiteral("分身的资料与动态。")},
        {QStringLiteral("/avatar_management"), QStringLiteral("分身管理"), QStringLiteral("分身的设置与资源。")},
        {QStringLiteral("/edit-profile"), QStringLiteral("编辑个人资料"), QStringLiteral("头像、昵称与简介。")},
        {QStringLiteral("/charge_mode"), QStringLiteral("收费模式"), QStringLiteral("分身的收费设置。")},
        {QStringLiteral("/avatar_decoration"), QStringLiteral("分身装扮"), QStringLiteral("头像框与背景。")},
        {QStringLiteral("/avatar_completion"), QStringLiteral("完善分身"), QStringLiteral("补全分身的性格与经历。")},
        {QStringLiteral("/avatar_questionnaire"), QStringLiteral("分身问卷"), QStringLiteral("逐题回答，生成分身。")},
        {QStringLiteral("/avatar_history"), QStringLiteral("聊天历史"), QStringLiteral("分身的历史会话。")},
        {QStringLiteral("/key_memory"), QStringLiteral("关键记忆"), QStringLiteral("分身记住的要点。")},
        {QStringLiteral("/search_memory"), QStringLiteral("记忆搜索"), QStringLiteral("在分身的记忆中搜索。")},
        {QStringLiteral("/my_resource"), QStringLiteral("我的资源"), QStringLiteral("文档、链接、图片与语音。")},
        {QStringLiteral("/custom_webview"), QStringLiteral("网页"), QStringLiteral("应用内网页。")},
        {QStringLiteral("/group/create"), QStringLiteral("创建群聊"), QStringLiteral("选择分身，创建群聊。")},
        {QStringLiteral("/group/select_member"), QStringLiteral("选择成员"), QStringLiteral("添加或移除群成员。")},
        {QStringLiteral("/group/setting"), QStringLiteral("群设置"), QStringLiteral("群名称、成员与公告。")},
        {QStringLiteral("/member"), QStringLiteral("会员"), QStringLiteral("会员权益与开通。")},
        {QStringLiteral("/group/edit_info"), QStringLiteral("编辑群信息"), QStringLiteral("修改群名称或公告。")},
        {QStringLiteral("/link_preview"), QStringLiteral("链接预览"), QStringLiteral("预览或下载链接指向的文件。")},
    };
    return infos;
}

// The title a route shows, with what the location asked for where that changes it.
QString titleFor(const RouteInfo &info, const RouteState &state)
{
    // Both special cases go through the same argument parsers as the real screens, so their
    // defaults win over the table's title. For example "/group/edit_info" without a title
    // parameter gives "编辑", not the "编辑群信息" of its row, while "/custom_webview?title=Help" gives
    // "Help".
    if (info.path == QLatin1String("/custom_webview"))
        return WebViewRouteArgs::from(state).title;
    if (info.path == QLatin1String("/group/edit_info"))
        return GroupEditInfoRouteArgs::from(state).title;
    // Every other path has a fixed title, whatever its location carries.
    return info.title;
}

}  // namespace

// Returns a fresh vector by value on each call, so a caller may change its copy without affecting
// the next one. Paths that no replace call touches keep the placeholder builder from the first
// loop.
std::vector<AppRouter::Route> appRoutes()
{
    std::vector<AppRouter::Route> routes;
    // One route is pushed per row, so this single allocation is enough for the whole loop.
    routes.reserve(routeInfos().size());
    for (const RouteInfo &info : routeInfos()) {
        // The builder captures its row by copy and so does not depend on the loop variable, which
        // is gone by the time a page is built. The page is created without a parent, so whoever
        // runs the builder has to take ownership of it.
        routes.push_back({info.path, [info](const RouteState &state, RouteScope &) -> QWidget * {
                              return new PlaceholderPage(titleFor(info, state), info.summary);
                          }});
    }
    // Screens that are built replace their placeholders.
    auto replace = [&routes](const QString &path, AppRouter::Builder build) {
        // Compares whole paths, so replacing "/search" leaves "/explore/search" alone. The loop
        // does not stop at a match: if two rows shared a path, both would get the builder. When
        // two calls name the same path the later one wins, which makes the order of the calls
        // below matter as soon as paths overlap. The lambda holds the local vector by reference,
        // so it must not be kept or called after this function returns.
        for (AppRouter::Route &route : routes) {
            if (route.path == path)
                route.build = build;
        }
    };
    // This builder needs the RouteScope it is given and passes it on, as do those of
    // "/onboarding", "/mainTab" and "/avatar_history". The builders that leave the parameter
    // unnamed do not use it.
    replace(QStringLiteral("/mainPage"),
            [](const RouteState &, RouteScope &scope) { return buildMainPage(scope); });
    replace(QStringLiteral("/login"), [](const RouteState &, RouteScope &) -> QWidget * { return new LoginScreen; });
    // The text for this screen travels in the extra value, not in the query string, so it does not
    // appear in the location. A navigation without an extra value gives the screen an empty
    // string.
    replace(QStringLiteral("/change-phone"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new ChangePhoneScreen(state.extra.toString());
    });
    // Parsed into a struct first because the url and the title both come from the query; a
    // location without a title shows "网页".
    replace(QStringLiteral("/custom_webview"), [](const RouteState &state, RouteScope &) -> QWidget * {
        const WebViewRouteArgs args = WebViewRouteArgs::from(state);
        return new ui::CustomWebViewPage(args.url, args.title);
    });
    replace(QStringLiteral("/splash"), [](const RouteState &, RouteScope &) -> QWidget * { return new SplashScreen; });
    replace(QStringLiteral("/onboarding"),
            [](const RouteState &, RouteScope &scope) { return buildOnboardingPage(scope); });
    replace(QStringLiteral("/mainTab"), [](const RouteState &, RouteScope &scope) { return buildMainTabPage(scope); });
    // The chat page turns the route state into its own arguments, so a change to how its
    // parameters are read does not touch this table.
    replace(QStringLiteral("/chat"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new ChatPage(ChatPage::argsFromRoute(state));
    });
    // The helpers called with replace follow the same rule as the calls written out here: they can
    // give a builder to a path that has a row above, but they cannot add a route.
    account::addAccountRoutes(replace);
    voice::addVoiceRoutes(replace);
    replace(QStringLiteral("/chat/history_search"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new HistoryChatSearchScreen(state.value(QStringLiteral("avatarCode")));
    });
    replace(QStringLiteral("/avatar_history"), [](const RouteState &state, RouteScope &scope) -> QWidget * {
        return buildHistoryScreen(state.value(QStringLiteral("avatarCode")), scope);
    });
    replace(QStringLiteral("/key_memory"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new KeyMemoryView(state.value(QStringLiteral("avatarCode")));
    });
    replace(QStringLiteral("/search_memory"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new HistorySearchView(state.value(QStringLiteral("avatarCode")));
    });
    // The two ids are read differently on purpose of type: value() yields a plain string, while
    // param() yields an optional, so the screen can tell a missing conversationId from one that
    // was given.
    replace(QStringLiteral("/group/setting"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new GroupSettingScreen(state.value(QStringLiteral("groupId")), state.param(QStringLiteral("conversationId")));
    });
    replace(QStringLiteral("/group/select_member"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new SelectMemberScreen(SelectMemberRouteArgs::from(state));
    });
    // Two conversions run here: the route state becomes GroupEditInfoRouteArgs, then the screen
    // maps that to its own arguments. The save callback comes from the extra value, so opening the
    // bare location gives an editor whose onSave is empty.
    replace(QStringLiteral("/group/edit_info"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new GroupInfoEditScreen(GroupInfoEditScreen::argsFromRoute(GroupEditInfoRouteArgs::from(state)));
    });
    // The function is passed as the builder itself, so its signature has to keep matching
    // AppRouter::Builder.
    replace(QStringLiteral("/group/chat"), buildGroupChatPage);
    replace(QStringLiteral("/group/create"), [](const RouteState &, RouteScope &) -> QWidget * { return new CreateGroupScreen; });
    // The url is itself a query value, so a caller has to percent-encode it, as routeLocation()
    // does; otherwise an "&" inside it would end the parameter early.
    replace(QStringLiteral("/link_preview"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new LinkPreviewScreen(state.value(QStringLiteral("url")));
    });
    addPayingRoutes(replace);
    edit_avatar::addEditAvatarRoute(replace);
    addOrderRoutes(replace);
    replace(QStringLiteral("/explore/search"), [](const RouteState &, RouteScope &) -> QWidget * { return new ExploreAvatarSearchScreen; });
    replace(QStringLiteral("/search"), [](const RouteState &, RouteScope &) -> QWidget * { return new ExploreSearchScreen; });
    money::addMoneyRoutes(replace);
    addAvatarHomeRoutes(replace);
    // This path and "/edit_voice_resource" share one screen and differ only in the voiceMode flag.
    // With false the avatarCode parameter is read as well; with true it is left unset even if the
    // location has one.
    replace(QStringLiteral("/edit_resource"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new EditResourceScreen(EditResourceRouteArgs::from(state, false));
    });
    replace(QStringLiteral("/edit_voice_resource"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new EditResourceScreen(EditResourceRouteArgs::from(state, true));
    });
    addCreateAvatarRoutes(replace);
    addAvatarCompletionRoute(replace);
    profile::addProfileRoutes(replace);
    // The routes still stand in the order of routeInfos(), since nothing after the first loop
    // adds, removes or moves one.
    return routes;
}

}  // namespace app
