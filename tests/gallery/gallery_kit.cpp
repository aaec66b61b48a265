// The UI kit's views in their states.

#include "tests/gallery/gallery.h"

#include "app/core/auth/auth_cubit.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/group_avatar.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace app::ui;

namespace gallery_kit {

// Puts the kit's views into fixed states and registers them under "kit" as static objects are
// initialised. State views, lists with pull-to-refresh, and images each have a helper that builds
// the widget, which page() or row() then wraps in a painted background. The state views also need
// to know whether someone is signed in, so they share two AuthCubits, one signed in and one signed
// out. The first call of auth() makes both, whichever is asked for, and they last for the whole
// run; a view must not change their state, since other entries read it too.
app::AuthCubit *auth(bool signedIn)
{
    static app::AuthCubit *in = [] {
        auto *c = new app::AuthCubit;
        c->emit(app::AuthState::authenticated(QStringLiteral("t"), std::nullopt));
        return c;
    }();
    static app::AuthCubit *out = [] {
        auto *c = new app::AuthCubit;
        c->emit(app::AuthState::unauthenticated());
        return c;
    }();
    return signedIn ? in : out;
}

QWidget *page(QWidget *child, QColor background = Qt::white)
{
    auto *w = new QWidget;
    // Without this the plain widget would not paint the palette's window colour set below.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    w->setPalette(p);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child);
    return w;
}

QWidget *stateView(StateHandlerWidget::Config config, bool signedIn)
{
    auto *v = new StateHandlerWidget;
    // The cubit goes in before the config, so the view already knows the sign-in state when it is
    // given an error to show.
    v->setAuthCubit(auth(signedIn));
    v->setConfig(std::move(config));
    return page(v);
}

const bool stateEntries = [] {
    gallery::add("kit", "state_loading", {320, 240}, [] { return stateView({.isLoading = true}, true); });
    gallery::add("kit", "state_error_signed_in", {320, 320}, [] {
        // The retry does nothing, but an empty lambda still makes a callback that is set, which is
        // different from leaving onRetry out.
        return stateView({.errorMessage = gallery::longChinese(), .onRetry = [] {}}, true);
    });
    gallery::add("kit", "state_error_signed_out", {320, 320}, [] {
        return stateView({.errorMessage = gallery::longEnglish(), .onRetry = [] {}}, false);
    });
    gallery::add("kit", "state_empty_default", {320, 200}, [] { return stateView({.isEmpty = true}, true); });
    gallery::add("kit", "state_empty_long", {320, 200}, [] {
        return stateView({.isEmpty = true, .emptyText = gallery::longChinese()}, true);
    });
    gallery::add("kit", "unauthenticated", {320, 320}, [] {
        return page(new UnauthenticatedView(QStringLiteral("登录后查看您的对话")));
    });
    gallery::add("kit", "unauthenticated_login", {320, 360}, [] {
        return page(new UnauthenticatedView(gallery::longChinese(), QString(), [] {}));
    });
    return true;
}();

QWidget *refresher(int header, int footer, qreal overscroll)
{
    auto *model = new QStringListModel;
    QStringList rows;
    for (int i = 0; i < 20; ++i)
        rows << QStringLiteral("第 %1 行 row %1").arg(i + 1);
    model->setStringList(rows);
    auto *list = new KitListView;
    list->setModel(model);
    auto *w = new PullToRefreshWidget(list, {.enablePullUp = true});
    // A view does not own its model, so the model is tied to the wrapper and is deleted along with
    // it.
    model->setParent(w);
    // The states arrive as plain integers and are cast, so the numbers in the tables below must
    // follow the order of the controller's enums.
    w->controller()->setHeader(RefreshController::Header(header));
    w->controller()->setFooter(RefreshController::Footer(footer));
    // Settle times this long keep the completed and failed states on display instead of letting
    // them pass.
    w->setSettleTimes(1000000, 1000000);
    // A negative overscroll pulls at the bottom, so the list has to be at its end. The scroll is
    // queued to run from the event loop, after the view is built, and is dropped if the list is
    // destroyed first.
    if (overscroll < 0)
        QMetaObject::invokeMethod(list, [list] { list->scrollToBottom(); }, Qt::QueuedConnection);
    w->setOverscroll(overscroll);
    return page(w);
}

const bool refreshEntries = [] {
    const QList<std::pair<const char *, int>> headers = {
        {"idle", 0}, {"armed", 1}, {"refreshing", 2}, {"completed", 3}, {"failed", 4}};
    // The pair "armed", 1 becomes refresh_header_armed and calls refresher(1, 0, 80). Idle gets a
    // pull of 50 and the others 80. The footers below mirror this with negative pulls and the
    // header left at 0.
    for (const auto &[name, state] : headers) {
        gallery::add("kit", QStringLiteral("refresh_header_%1").arg(QLatin1String(name)), {300, 300},
                     [state] { return refresher(state, 0, state == 0 ? 50 : 80); }, 60);
    }
    const QList<std::pair<const char *, int>> footers = {
        {"idle", 0}, {"armed", 1}, {"loading", 2}, {"no_more", 3}, {"failed", 4}};
    for (const auto &[name, state] : footers) {
        gallery::add("kit", QStringLiteral("refresh_footer_%1").arg(QLatin1String(name)), {300, 300},
                     [state] { return refresher(0, state, state == 0 ? -50 : -80); }, 60);
    }
    return true;
}();

QWidget *row(QList<QWidget *> items, QColor background = Qt::white)
{
    auto *w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    w->setPalette(p);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(12);
    // Top alignment lets items of different heights keep their own size, and the stretch after
    // them takes the spare width so that they stay together on the left.
    for (QWidget *item : items)
        l->addWidget(item, 0, Qt::AlignTop);
    l->addStretch(1);
    return w;
}

CustomNetImage *net(QString url, qreal w, qreal h, CustomNetImageType type, std::optional<CornerRadii> r = {})
{
    return new CustomNetImage({.url = url, .width = w, .height = h, .borderRadius = r, .type = type});
}

const bool imageEntries = [] {
    gallery::add("kit", "net_images", {1000, 184}, [] {
        // The entry's size follows from the items. Widths of 860 in all, six gaps of 12 and two
        // margins of 12 make 956, which fits in 1000; the tallest image, 160, plus the margins
        // gives exactly 184.
        return row({net(gallery::imageUrl("slow"), 100, 100, CustomNetImageType::normal),
                    net(gallery::imageUrl("wide"), 160, 100, CustomNetImageType::normal, CornerRadii::all(12)),
                    net(gallery::imageUrl("broken"), 100, 60, CustomNetImageType::normal),
                    net(gallery::imageUrl("broken"), 200, 160, CustomNetImageType::normal, CornerRadii::all(8)),
                    net(QString(), 100, 100, CustomNetImageType::normal, CornerRadii::all(8)),
                    net(gallery::imageUrl("slow"), 100, 100, CustomNetImageType::avatar),
                    net(QString(), 100, 100, CustomNetImageType::avatar)});
    }, 600);
    gallery::add("kit", "avatar_images", {400, 96}, [] {
        return row({new CustomAvatarImage(gallery::imageUrl("p1"), 48), new CustomAvatarImage(gallery::imageUrl("p2"), 72),
                    new CustomAvatarImage(std::nullopt, 48), new CustomAvatarImage(gallery::imageUrl("broken"), 48)});
    }, 600);
    gallery::add("kit", "group_avatars", {760, 160}, [] {
        QList<QWidget *> items;
        // Covers each count from none to nine, then twelve. The remainder keeps image names within
        // p0 to p8, so with twelve members the last three repeat p0, p1 and p2.
        for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
            QStringList members;
            for (int i = 0; i < n; ++i)
                members << gallery::imageUrl(QStringLiteral("p%1").arg(i % 9));
            items << new GroupAvatar(members, 48, 1);
        }
        items << new GroupAvatar({QString(), gallery::imageUrl("p3")}, 48, 2);
        items << new GroupAvatar({QString()}, 48, 2);
        for (int n : {3, 5}) {
            QStringList members;
            for (int i = 0; i < n; ++i)
                members << gallery::imageUrl(QStringLiteral("p%1").arg(i));
            items << new GroupAvatar(members, 96, 2);
        }
        // This QColor constructor ignores alpha, so a value without an alpha byte is still opaque.
        return row(items, QColor(0xEBEBEB));
    }, 600);
    return true;
}();

}  // namespace
