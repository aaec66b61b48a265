/*
 * Opens pages through two replaceable functions held in one shared, mutable object, so an
 * assignment through current() affects every later caller. Without a root router a push does
 * nothing.
 */
#include "app/presentation/avatar_home/home_navigation.h"

#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/routes/app_router.h"

namespace app {
namespace {

QCoro::Task<std::optional<QVariant>> showRouteForAnswer(QString location)
{
    QWidget *page = buildRoutePage(location);
    if (!page)
        co_return std::nullopt;
    co_return co_await PlatformUtils::showPage(page, 420, 760, true, PageDialogForm::page);
}

}  // namespace

HomeNavigation HomeNavigation::standard()
{
    HomeNavigation n;
    n.push = [](const QString &location) {
        if (AppRouter *router = AppRouter::root())
            router->push(location);
    };
    n.pushForResult = [](QString location) { return showRouteForAnswer(std::move(location)); };
    return n;
}

HomeNavigation &HomeNavigation::current()
{
    static HomeNavigation navigation = standard();
    return navigation;
}

bool answeredTrue(const std::optional<QVariant> &answer)
{
    // The type is checked first because toBool() also converts other values: an integer 1 would
    // otherwise pass as true.
    return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

}  // namespace app
