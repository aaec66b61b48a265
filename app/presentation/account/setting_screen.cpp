/*
 * Shows the settings entries and, while signed in, the sign-out and cancellation buttons. Changes
 * of the cubit go to render, which switches between spinner and list and rebuilds the cards when
 * needed; changes of the login holder go to rebuildActions. A tapped entry is turned into a route
 * location and pushed on the root router. The two buttons ask for confirmation first and then call
 * the cubit, whose loading state comes back through render.
 */
#include "app/presentation/account/setting_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/presentation/account/account_widgets.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/navigation.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace app::account {

using namespace ui;

namespace {

// A missing holder counts as signed out, so no action buttons are built for it.
bool isSignedIn(const AuthCubit *auth) { return auth && auth->state().status == AuthStatus::authenticated; }

// The card is made without a parent and gets one when rebuildEntries adds it to the column.
TapRow *entryCard(const SettingItem &item, const QString &version)
{
    auto *card = new TapRow(QColor::fromRgba(palette::white), 12, true);
    card->setObjectName(QStringLiteral("settingEntry"));
    card->setAccessibleName(item.title);
    card->setFixedHeight(60);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 0, 14, 2);
    row->setSpacing(12);
    row->addWidget(iconTile(item.icon));
    row->addWidget(new ElidedLabel(item.title, 15, 400, palette::onSurface), 1);
    // The version row shows a value in place of the chevron and takes no taps, in line with
    // settingItemLocation, which has no route for it.
    if (item.type == SettingItemType::version) {
        row->addWidget(new ElidedLabel(version, 14, 400, palette::symbolGrey, Qt::AlignRight));
        card->setTappable(false);
    } else {
        row->addWidget(new IconView(QStringLiteral("account_chevron"), 16, QColor::fromRgba(palette::symbolGrey)));
    }
    return card;
}

}  // namespace

// The cubit receives the auth argument as given, even null, because it finds the app's holder
// itself; the screen resolves its own copy for the buttons.
SettingScreen::SettingScreen(SettingCubit *cubit, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : new SettingCubit(auth)), m_auth(auth ? auth : appAuthCubit())
{
    setObjectName(QStringLiteral("SettingScreen"));
    m_cubit->setParent(this);
    // A cubit that was passed in may have been loaded under an earlier login, so the list is read
    // afresh.
    m_cubit->loadSettings();
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgba(palette::white));
    setPalette(colours);

    // The order of the pages matters: the spinner goes in first as index 0 and the list second as
    // index 1, and both render and showsSpinner rely on these numbers.
    m_stack = new QStackedLayout(this);
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QHBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new CircularProgress, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);

    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    pageColumn->addWidget(new CustomNavigationBar({.title = QStringLiteral("设置"),
                                                   .backgroundColor = QColor::fromRgba(palette::white),
                                                   .bottomBorderColor = QColor::fromRgba(palette::navBorder)}));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(0);
    m_entriesColumn = new QVBoxLayout;
    m_entriesColumn->setSpacing(0);
    column->addLayout(m_entriesColumn);
    column->addSpacing(24);
    m_actionsColumn = new QVBoxLayout;
    m_actionsColumn->setSpacing(12);
    column->addLayout(m_actionsColumn);
    column->addStretch(1);
    pageColumn->addWidget(scrollColumn(content), 1);
    m_stack->addWidget(page);

    connect(m_cubit, &StateHolder::changed, this, &SettingScreen::render);
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, &SettingScreen::rebuildActions);
    // Connecting does not deliver the present state, so both parts are filled once by hand. This
    // has to come after the stack and both columns exist.
    rebuildActions();
    render();
}

// Closes the cubit while the screen is still whole; as a child object it is deleted afterwards by
// the base destructor. The pointer is null if the cubit was destroyed earlier.
SettingScreen::~SettingScreen()
{
    if (m_cubit)
        m_cubit->close();
}

bool SettingScreen::showsSpinner() const { return m_stack->currentIndex() == 0; }

void SettingScreen::render()
{
    const SettingState &s = m_cubit->state();
    m_stack->setCurrentIndex(s.isLoading ? 0 : 1);
    // Switching the loading flag leaves the cards alone: they are rebuilt when the type or title
    // of a group differs, or while there are none, as on the first call.
    if (s.settingGroups != m_shownGroups || m_entries.isEmpty())
        rebuildEntries();
}

void SettingScreen::rebuildEntries()
{
    // takeAt passes ownership of the layout item to this loop, which deletes it. The item does not
    // own its card, so that is released separately, and through deleteLater in case one of its
    // handlers is still running. Spacers have no widget.
    while (QLayoutItem *item = m_entriesColumn->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_entries.clear();
    const SettingState &s = m_cubit->state();
    m_shownGroups = s.settingGroups;
    // Gaps go before each element but the first: 24 between outer lists, 16 between groups of one
    // list, 4 between cards. The nine entries of an unrestricted login take 9 × 60 for cards, 2 ×
    // 24 between lists and 6 × 4 within them, 612 in total.
    bool firstList = true;
    for (const QList<SettingGroup> &list : s.settingGroups) {
        if (!firstList)
            m_entriesColumn->addSpacing(24);
        firstList = false;
        bool firstGroup = true;
        for (const SettingGroup &group : list) {
            if (!firstGroup)
                m_entriesColumn->addSpacing(16);
            firstGroup = false;
            for (qsizetype i = 0; i < group.items.size(); ++i) {
                if (i > 0)
                    m_entriesColumn->addSpacing(4);
                const SettingItem item = group.items.at(i);
                TapRow *card = entryCard(item, s.appVersion);
                // The item is captured by value, since the loop's copy ends with each pass while
                // the card lives on.
                connect(card, &TapRow::clicked, this, [item] {
                    const std::optional<QString> location = settingItemLocation(item);
                    if (location && AppRouter::root())
                        AppRouter::root()->push(*location);
                });
                m_entriesColumn->addWidget(card);
                m_entries.append(card);
            }
        }
    }
}

// Runs on each change of the login holder and builds the buttons anew. A deleted button leaves its
// layout by itself, so no takeAt is needed here.
void SettingScreen::rebuildActions()
{
    for (QWidget *w : {static_cast<QWidget *>(m_logout), static_cast<QWidget *>(m_cancel)}) {
        if (w)
            w->deleteLater();
    }
    // Cleared before the early return, so that the accessors give null while signed out instead of
    // buttons about to be deleted.
    m_logout = m_cancel = nullptr;
    if (!isSignedIn(m_auth))
        return;
    m_logout = new AccountButton(QStringLiteral("退出登录"), {.fill = QColor::fromRgba(palette::white),
                                                              .text = QColor::fromRgba(palette::onSurface),
                                                              .border = QColor::fromRgba(palette::barBorder),
                                                              .radius = 12});
    m_cancel = new AccountButton(QStringLiteral("注销账户"), {.fill = QColor::fromRgba(palette::white),
                                                              .text = QColor::fromRgba(palette::error),
                                                              .border = QColor::fromRgba(palette::error),
                                                              .radius = 12});
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    m_cancel->setObjectName(QStringLiteral("cancelAccountButton"));
    for (AccountButton *b : {m_logout, m_cancel}) {
        b->setFixedHeight(48);
        m_actionsColumn->addWidget(b);
    }
    connect(m_logout, &QPushButton::clicked, this, &SettingScreen::askLogout);
    connect(m_cancel, &QPushButton::clicked, this, &SettingScreen::askCancel);
}

void SettingScreen::askLogout()
{
    // The screen is passed as a parameter, not captured: parameters are kept in the coroutine
    // frame, whereas captures would die with this temporary lambda at the end of the statement.
    // The QPointer then shows whether the screen outlived the dialog.
    [](QPointer<SettingScreen> self) -> QCoro::Task<> {
        const bool confirmed = co_await askConfirmation(logoutConfirmation());
        if (confirmed && self && self->m_cubit)
            co_await self->m_cubit->logout(self->m_auth);
    }(this);
}

void SettingScreen::askCancel()
{
    [](QPointer<SettingScreen> self) -> QCoro::Task<> {
        const bool confirmed = co_await askConfirmation(cancelAccountConfirmation());
        // The result is not used here, because runCancellation shows its own toasts and publishes
        // the state.
        if (confirmed && self && self->m_cubit)
            co_await self->m_cubit->cancelAccount(self->m_auth);
    }(this);
}

}  // namespace app::account
