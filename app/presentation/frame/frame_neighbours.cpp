/*
 * Supplies the frame with screens built elsewhere, in two ways. One is a set of replaceable
 * builder functions, held in a single instance for the process; the other looks a location up in
 * the route table and builds its page.
 */
#include "app/presentation/frame/frame_neighbours.h"

#include "app/core/utils/platform_utils.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/explore/avatar_world_page.h"
#include "app/presentation/inspire/inspire_page.h"
#include "app/routes/app_routes.h"
#include "app/routes/placeholder_page.h"

#include <QUrl>
#include <QUrlQuery>

namespace app {
namespace {

// Optional parts are added only when present: code A1, conversation 7 and group g give "对话：A1 · #7
// · 群 g", and an empty code shows as a dash.
QString chatSummary(const ChatPaneArgs &a)
{
    QString summary = QStringLiteral("对话：") + (a.avatarCode.isEmpty() ? QStringLiteral("—") : a.avatarCode);
    if (a.conversationId)
        summary += QStringLiteral(" · #") + QString::number(*a.conversationId);
    if (a.groupId && !a.groupId->isEmpty())
        summary += QStringLiteral(" · 群 ") + *a.groupId;
    return summary;
}

QCoro::Task<> showAvatarPagePlaceholder()
{
    auto *page = new PlaceholderPage(QStringLiteral("我的分身"), QStringLiteral("桌面分身主页。"));
    co_await PlatformUtils::showPage(page);
}

}  // namespace

FrameNeighbours FrameNeighbours::placeholders()
{
    FrameNeighbours n;
    n.chatPage = [](const ChatPaneArgs &args) -> QWidget * {
        return new PlaceholderPage(QStringLiteral("聊天"), chatSummary(args));
    };
    n.worldPage = []() -> QWidget * {
        return new PlaceholderPage(QStringLiteral("分身世界"), QStringLiteral("发现与结识公开的分身。"));
    };
    n.inspirePage = []() -> QWidget * {
        return new PlaceholderPage(QStringLiteral("灵感"), QStringLiteral("灵感工具。"));
    };
    n.showAvatarPageDialog = [] { return showAvatarPagePlaceholder(); };
    return n;
}

// Returns a mutable reference, so assigning to a field changes the builder for later callers. The
// first call fills all four fields with the real screens.
FrameNeighbours &FrameNeighbours::current()
{
    static FrameNeighbours neighbours = [] {
        FrameNeighbours n = placeholders();
        n.chatPage = [](const ChatPaneArgs &args) -> QWidget * { return new ChatPage(args); };
        n.worldPage = []() -> QWidget * { return new AvatarWorldPage; };
        n.inspirePage = []() -> QWidget * { return new InspirePage; };
        // The app:: is needed: inside this member function the plain name would find the data
        // member of the same name.
        n.showAvatarPageDialog = [] { return app::showAvatarPageDialog(); };
        return n;
    }();
    return neighbours;
}

QWidget *buildRoutePage(const QString &location)
{
    const QUrl url(location);
    RouteState state;
    state.location = location;
    state.path = url.path(QUrl::FullyDecoded);
    // The query stays encoded until QUrlQuery has split it, so an escaped %26 inside a value is
    // not taken for a separator.
    state.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    static const std::vector<AppRouter::Route> routes = appRoutes();
    for (const AppRouter::Route &route : routes) {
        // Paths must be equal as a whole, and the first match wins.
        if (route.path != state.path)
            continue;
        // The scope has to exist before the page, because build() takes it; making it the page's
        // child afterwards ties its lifetime to the page.
        auto *scope = new RouteScope;
        QWidget *page = route.build(state, *scope);
        scope->setParent(page);
        return page;
    }
    return nullptr;
}

}  // namespace app
