/*
 * Runs the settings dialog: a menu column, the chosen entry's page and a floating close button. A
 * click on an entry goes to the sidebar cubit, whose change signal rebuilds the menu and replaces
 * the content page. Auth changes rebuild the menu alone, so the open page stays. Content pages
 * come from one replaceable builder shared by all settings pages.
 */
#include "app/presentation/frame/setting_page.h"
#include "app/core/utils/trace_log.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/di/service_locator.h"
#include "app/presentation/account/account_entries.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/account/setting_cubit.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_close_dot.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/invites/invites_page.h"
#include "app/presentation/orders/coupon_views.h"
#include "app/presentation/orders/orders_page.h"
#include "app/routes/placeholder_page.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/rebuilt_focus.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace app {
namespace {

bool signedIn(const AuthCubit *auth) { return auth && auth->state().status == AuthStatus::authenticated; }

// Searches both menus, whatever the sign-in state; an entry in neither gives an empty label.
QString entryLabel(SettingMenuItem item)
{
    for (const auto *list : {&SettingMenuConfig::signedInItems(), &SettingMenuConfig::alwaysItems()}) {
        for (const SettingMenuConfig &c : *list) {
            if (c.item == item)
                return c.label;
        }
    }
    return {};
}

// The areas' pages; entries whose area has none yet show a placeholder.
QWidget *defaultPageFor(SettingMenuItem item)
{
    if (item == SettingMenuItem::invites)
        return new InvitesPage;
    if (item == SettingMenuItem::orders)
        return new OrdersPage;
    if (item == SettingMenuItem::coupons)
        return new CouponsPage;
    if (QWidget *page = account::accountSettingPage(item))
        return page;
    return new PlaceholderPage(entryLabel(item), QString());
}

// Initialised on first use and returned by reference, so setPageBuilder can replace it for all
// later content.
SettingPage::PageBuilder &pageBuilder()
{
    static SettingPage::PageBuilder builder = defaultPageFor;
    return builder;
}

void printSelection(SettingMenuItem item)
{
    qCDebug(app::lcTrace).noquote() << QStringLiteral("选中菜单项变化: ") + settingMenuItemText(item);
}

QCoro::Task<bool> askLogoutConfirmation()
{
    return showConfirmDialog(QStringLiteral("确认退出"), QStringLiteral("确定要退出登录吗？"), QStringLiteral("取消"),
                             QStringLiteral("确定"));
}

QString entryTextPrefix() { return QStringLiteral("SettingMenuItem."); }

}  // namespace

QString settingMenuItemText(SettingMenuItem item)
{
    // Indexed by the enum's value, so the names must stay in the enum's order, and a new entry
    // needs a name here or the lookup reads past the array.
    static const char *const names[] = {"profile", "orders", "invites", "coupons", "feedback", "account", "help", "terms"};
    return entryTextPrefix() + QString::fromLatin1(names[int(item)]);
}

const QList<SettingMenuConfig> &SettingMenuConfig::signedInItems()
{
    static const QList<SettingMenuConfig> items{
        {SettingMenuItem::profile, QStringLiteral("frame_person_outline"), QStringLiteral("个人资料")},
        {SettingMenuItem::orders, QStringLiteral("frame_shopping_bag"), QStringLiteral("我的订单")},
        {SettingMenuItem::invites, QStringLiteral("frame_gift_card"), QStringLiteral("我的邀请")},
        {SettingMenuItem::coupons, QStringLiteral("frame_offer_tag"), QStringLiteral("我的卡券")},
        {SettingMenuItem::feedback, QStringLiteral("frame_feedback"), QStringLiteral("问题反馈")},
        {SettingMenuItem::account, QStringLiteral("frame_manage_accounts"), QStringLiteral("账号管理")},
    };
    return items;
}

const QList<SettingMenuConfig> &SettingMenuConfig::alwaysItems()
{
    static const QList<SettingMenuConfig> items{
        {SettingMenuItem::help, QStringLiteral("frame_help_outline"), QStringLiteral("帮助中心")},
        {SettingMenuItem::terms, QStringLiteral("frame_document"), QStringLiteral("条款协议")},
    };
    return items;
}

// Starts on the first entry of the menu that will be shown: profile when signed in, help
// otherwise, since the signed-in entries are then hidden.
SettingSidebarCubit::SettingSidebarCubit(bool isLoggedIn, QObject *parent)
    : Cubit({isLoggedIn ? SettingMenuItem::profile : SettingMenuItem::help}, parent)
{
}

// Choosing the current entry again publishes nothing, so its page is not rebuilt and keeps what
// the user has entered.
void SettingSidebarCubit::selectMenuItem(SettingMenuItem item)
{
    if (isClosed() || state().selectedItem == item)
        return;
    emit(state().copyWith(item));
    printSelection(item);
}

// An empty builder restores the default. A page already on screen keeps its content until the next
// selection.
void SettingPage::setPageBuilder(PageBuilder builder) { pageBuilder() = builder ? std::move(builder) : defaultPageFor; }

QString SettingPage::helpUrl() { return AppSettings::current().webHost + QStringLiteral("/docs"); }

SettingPage::SettingPage(AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_sidebar(new SettingSidebarCubit(signedIn(auth), this))
{
    setObjectName(QStringLiteral("settingPage"));
    fillBackground(this, ui::palette::white);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_side = new QWidget;
    m_side->setFixedWidth(kSidebarWidth - 1);
    m_sideColumn = new QVBoxLayout(m_side);
    // The 124 px entries with these side margins take 16 + 124 + 15 = 155 px.
    m_sideColumn->setContentsMargins(16, 30, 15, 30);
    m_sideColumn->setSpacing(8);
    row->addWidget(m_side);
    row->addWidget(new FrameDivider);
    m_contentArea = new QWidget;
    auto *contentLayout = new QVBoxLayout(m_contentArea);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_contentArea, 1);

    // Kept out of the layouts so it can float above the content; resizeEvent places it. It must
    // exist before the first showContent, which raises it.
    m_close = new FrameCloseDot(this);
    connect(static_cast<QPushButton *>(m_close), &QPushButton::clicked, this, [this] { PageDialog::pop(this); });

    connect(m_sidebar, &StateHolder::changed, this, [this] {
        rebuildSidebar();
        showContent();
    });
    // The selection and the content stay as they are; only the set of entries and the logout
    // button depend on the sign-in state.
    if (m_auth) {
        connect(m_auth, &StateHolder::changed, this, [this] { rebuildSidebar(); });
    }
    rebuildSidebar();
    showContent();
}

SettingPage::~SettingPage()
{
    m_sidebar->close();
    if (m_pageCubit)
        m_pageCubit->close();
}

// Created on first request and owned by the page, so later calls share one cubit and the
// destructor closes it only if it was ever needed.
account::SettingPageCubit *SettingPage::pageCubit()
{
    if (!m_pageCubit)
        m_pageCubit = new account::SettingPageCubit(this);
    return m_pageCubit;
}

void SettingPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the button 16 px from the top and right edges. In a page 800 px wide, a 24 px button
    // goes to x = 800 - 16 - 24 = 760.
    m_close->move(width() - 16 - m_close->width(), 16);
    m_close->raise();
}

// Throws the whole column away and builds it anew from the sign-in state and the selection, so
// entries need no updating in place.
void SettingPage::rebuildSidebar()
{
    // Has to be created before the old entries are removed, and lives until the new ones are in
    // place at the end of the method.
    const ui::KeyboardStaysThroughRebuild keyboard(m_side);
    // takeAt passes ownership of the layout item, so it is deleted here. The widget is deleted
    // later, because this rebuild may be running inside the click of one of these very buttons.
    while (QLayoutItem *item = m_sideColumn->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The old buttons are on their way out, so no pointer to them may remain.
    m_entries.clear();
    m_logout = nullptr;

    const bool loggedIn = signedIn(m_auth);
    const SettingMenuItem selected = m_sidebar->state().selectedItem;
    auto addEntry = [&](const SettingMenuConfig &config) {
        const bool isSelected = config.item == selected;
        auto *button = new FrameButton(config.label,
                                       {.fill = isSelected ? QColor::fromRgba(ui::palette::selectedRow) : QColor(Qt::transparent),
                                        .text = QColor::fromRgba(ui::palette::onSurface),
                                        .fontSize = 14,
                                        .weight = isSelected ? 600 : 400,
                                        .icon = config.icon});
        button->setFixedSize(124, 46);
        button->setCheckable(true);
        button->setChecked(isSelected);
        const SettingMenuItem item = config.item;
        connect(button, &QPushButton::clicked, this, [this, item] { m_sidebar->selectMenuItem(item); });
        m_sideColumn->addWidget(button);
        m_entries.append(button);
    };
    if (loggedIn) {
        for (const SettingMenuConfig &c : SettingMenuConfig::signedInItems())
            addEntry(c);
    }
    for (const SettingMenuConfig &c : SettingMenuConfig::alwaysItems())
        addEntry(c);
    // The stretch takes up the free height, keeping the entries at the top and the logout button
    // at the bottom.
    m_sideColumn->addStretch(1);
    if (loggedIn) {
        m_logout = new FrameButton(QStringLiteral("退出登录"),
                                   {.fill = QColor::fromRgba(ui::palette::ink), .text = QColor::fromRgba(ui::palette::white),
                                    .icon = QStringLiteral("frame_logout")});
        m_logout->setObjectName(QStringLiteral("logoutButton"));
        m_logout->setFixedSize(124, 46);
        connect(m_logout, &QPushButton::clicked, this, [this] { askLogout(); });
        m_sideColumn->addWidget(m_logout);
    }
}

// The old page goes through deleteLater, since the change may originate from within it.
void SettingPage::showContent()
{
    if (m_content)
        m_content->deleteLater();
    m_content = pageBuilder()(m_sidebar->state().selectedItem);
    m_contentArea->layout()->addWidget(m_content);
    // A newly added sibling page could otherwise cover the close button.
    m_close->raise();
}

// The settings page may be closed while the question is open, so it is checked before going on to
// confirmLogout, which does the work without asking.
QCoro::Task<> SettingPage::askLogout()
{
    QPointer<SettingPage> self(this);
    const bool confirmed = co_await askLogoutConfirmation();
    if (!self || !confirmed)
        co_return;
    co_await confirmLogout();
}

// Waits for the logout before closing the dialog. Without an auth cubit it just closes, and if the
// page disappeared meanwhile there is nothing left to close.
QCoro::Task<> SettingPage::confirmLogout()
{
    QPointer<SettingPage> self(this);
    if (m_auth)
        co_await m_auth->logout();
    if (self)
        PageDialog::pop(self);
}

QCoro::Task<> showSettingPageDialog(AuthCubit *auth)
{
    // The shared pointer lives in the coroutine until the dialog is done, which keeps the
    // looked-up cubit alive while the page uses its raw pointer. A cubit passed in by the caller
    // is not kept alive here.
    std::shared_ptr<AuthCubit> appAuth = auth ? nullptr : serviceLocator().find<AuthCubit>();
    auto *page = new SettingPage(auth ? auth : appAuth.get());
    co_await PlatformUtils::showPage(page, SettingPage::kWidth, SettingPage::kHeight);
}

// Not a coroutine itself: it moves the texts into the request and returns the account dialog's
// task, whose result is the user's answer.
QCoro::Task<bool> showConfirmDialog(QString title, QString message, QString cancelText, QString confirmText,
                                    std::optional<QRgb> confirmFill)
{
    return account::askConfirmation({.title = std::move(title),
                                     .message = std::move(message),
                                     .cancelText = std::move(cancelText),
                                     .confirmText = std::move(confirmText),
                                     .confirmFill = confirmFill});
}

}  // namespace app
