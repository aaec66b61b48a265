/*
 * Builds the main window's side bar and swaps the widget in its right pane. Two state holders
 * drive it: user input calls the conversation or main-page cubit, the cubit publishes, and the
 * page's change handlers push fresh data to the list or rebuild the pane. The handlers compare the
 * new state with remembered "last" values, so selection, sign-in and version changes are told
 * apart from ordinary updates. A string key identifies the pane's content, and the widget is
 * replaced only when that key differs. Network loading waits until the page is first shown.
 */
#include "app/presentation/frame/main_page.h"

#include "app/core/auth/auth_cubit.h"
#include "app/di/service_locator.h"
#include "app/routes/app_router.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/conversation_hover_actions.h"
#include "app/presentation/frame/empty_avatar_dialog.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/frame/version_update_dialog.h"
#include "app/routes/placeholder_page.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app {
namespace {

// A one pixel divider. Only its thickness is fixed; the layout stretches it in the other
// direction.
class Line : public QWidget {
public:
    explicit Line(Qt::Orientation orientation, QWidget *parent = nullptr) : QWidget(parent)
    {
        if (orientation == Qt::Vertical)
            setFixedWidth(1);
        else
            setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor::fromRgba(ui::palette::barBorder)); }
};

// A transparent area that reports clicks.
class TapArea : public QPushButton {
public:
    explicit TapArea(QWidget *parent = nullptr) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Skips QPushButton's own painting, so no native button face appears and just the focus ring
    // is drawn. The ring's path is inset by 1 px because a 1.5 px pen reaches 0.75 px outwards,
    // which would otherwise be cut off at the widget's edge.
    void paintEvent(QPaintEvent *) override
    {
        if (!ui::showsFocusRing(this))
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(ui::palette::primary), 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
};

class MoreIcon : public TapArea {
public:
    explicit MoreIcon(QWidget *parent = nullptr) : TapArea(parent)
    {
        setFixedSize(28, 28);
        setAccessibleName(QStringLiteral("更多"));
        setToolTip(QStringLiteral("更多"));
    }

protected:
    // Paints the hover background, then the icon, then lets TapArea put the focus ring on top.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::AppColors::black05());
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        // A 20 px icon in a 28 px button leaves (28 - 20) / 2 = 4 px on each side.
        ui::KitIcons::paint(p, QRectF(4, 4, 20, 20), QStringLiteral("frame_more_horiz"),
                            QColor::fromRgba(ui::palette::iconDark));
        // Only one painter may be active on a widget at a time, and TapArea::paintEvent opens its
        // own, so this one has to end first.
        p.end();
        TapArea::paintEvent(event);
    }
};

// Placeholder for when no conversation can be shown; refreshPane falls back to it whenever no
// other key was chosen.
class EmptyPane : public QWidget {
public:
    explicit EmptyPane(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("emptyPane"));
        auto *column = new QVBoxLayout(this);
        QLabel *text = frameLabel(QStringLiteral("选择一个对话"), 16, 400, ui::palette::stateGrey);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
};

}  // namespace

// One line of text, elided at the end to the width it is given.
class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(QWidget *parent = nullptr) : QWidget(parent)
    {
        // The horizontal size hint is ignored, so a long name cannot widen the side bar; the
        // layout alone decides the width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Clicks pass through to the button this label lies on.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString &text)
    {
        m_text = text;
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(QColor::fromRgba(ui::palette::ink));
        // Eliding happens at paint time, so a resize needs no extra handling and text() still
        // returns the full string.
        const QString shown = QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString m_text;
};

namespace {

// Route of the member picker, opened with mode=createGroup.
QString selectMemberLocation()
{
    return routeLocation(QStringLiteral("/group/select_member"), {{QStringLiteral("mode"), QStringLiteral("createGroup")}});
}

// Pane keys without a conversation. They lack the "chat_" prefix of chatKey, so they cannot
// collide with a chat's key.
QString worldKey() { return QStringLiteral("world"); }
QString inspireKey() { return QStringLiteral("inspire"); }
QString emptyKey() { return QStringLiteral("empty"); }

}  // namespace

// Completes once the dialog is done, or at once when the route gives no page. QCoro tasks start
// running when called, so callers that drop the returned task still open the dialog.
QCoro::Task<> showLoginDialog()
{
    QWidget *page = buildRoutePage(QStringLiteral("/login"));
    if (!page)
        co_return;
    co_await PlatformUtils::showPage(page);
}

// ---- MainPageUserWidget ----

MainPageUserWidget::MainPageUserWidget(AuthCubit *auth, std::function<void()> onAvatarTap,
                                       std::function<void()> onNameTap, std::function<void()> onMoreTap,
                                       QWidget *parent)
    : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("mainPageUserWidget"));
    // 11 px margins above and below the 36 px controls: 11 + 36 + 11 = 58.
    setFixedHeight(58);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 11, 20, 11);
    row->setSpacing(12);

    auto *avatarButton = new TapArea;
    avatarButton->setFixedSize(36, 36);
    avatarButton->setAccessibleName(QStringLiteral("头像"));
    avatarButton->setToolTip(QStringLiteral("头像"));
    auto *avatarLayout = new QVBoxLayout(avatarButton);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    m_avatar = new ui::CustomAvatarImage(QString(), 36);
    // The picture covers the whole button, so it must let mouse events through for the button to
    // be clicked.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatarLayout->addWidget(m_avatar);
    m_avatarButton = avatarButton;
    row->addWidget(avatarButton);

    auto *nameButton = new TapArea;
    // Takes the width left over by the fixed controls, whatever the name's length. In the 319 px
    // side bar that is 319 - 24 - 20 - 2 * 12 - 36 - 28 = 187 px.
    nameButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    nameButton->setFixedHeight(36);
    auto *nameLayout = new QHBoxLayout(nameButton);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    m_name = new ElidedLabel;
    m_name->setFont(ui::AppFonts::font(14, 500));
    nameLayout->addWidget(m_name);
    m_nameButton = nameButton;
    row->addWidget(nameButton, 1);

    auto *more = new MoreIcon;
    m_more = more;
    row->addWidget(more);

    // Each callback may be empty, and calling an empty std::function throws, hence the checks.
    connect(avatarButton, &QPushButton::clicked, this, [onAvatarTap] { if (onAvatarTap) onAvatarTap(); });
    connect(nameButton, &QPushButton::clicked, this, [onNameTap] { if (onNameTap) onNameTap(); });
    connect(more, &QPushButton::clicked, this, [onMoreTap] { if (onMoreTap) onMoreTap(); });
    // Without an auth cubit nothing can change, and the single refresh below leaves the signed-out
    // text in place.
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, [this] { refresh(); });
    refresh();
}

QString MainPageUserWidget::displayedName() const { return m_name->text(); }

// Goes by the presence of userInfo, not by the auth status that MainPage::signedIn tests. The full
// name is also set as tooltip and accessible name, because the label may show it elided. A user
// without a picture gets an empty URL.
void MainPageUserWidget::refresh()
{
    const std::optional<UserInfo> user = m_auth ? m_auth->state().userInfo : std::nullopt;
    const QString name = user ? user->displayName() : QStringLiteral("未登录");
    m_name->setText(name);
    m_name->setToolTip(name);
    m_nameButton->setAccessibleName(name);
    m_avatar->setUrl(user ? user->avatar.value_or(QString()) : QString());
}

// ---- MainPage ----

MainPage::MainPage(ConversationCubit *conversations, MainPageCubit *mainPageCubit, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_conversations(conversations), m_main(mainPageCubit), m_auth(auth)
{
    setObjectName(QStringLiteral("mainPage"));
    // Adopts a holder that has no parent, so it is deleted with the page; one that already has a
    // parent keeps it.
    for (QObject *holder : {static_cast<QObject *>(m_conversations), static_cast<QObject *>(m_main)}) {
        if (!holder->parent())
            holder->setParent(this);
    }
    // Baseline for onAuthChanged, so that only a real sign-in or sign-out after this point reloads
    // or clears the list.
    m_wasSignedIn = signedIn();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *side = new QWidget;
    side->setObjectName(QStringLiteral("mainSideBar"));
    // One pixel less than the side bar's nominal width: 319 plus the vertical divider added below
    // makes 320.
    side->setFixedWidth(kSideBarWidth - 1);
    fillBackground(side, ui::palette::barBackground);
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::DesktopHeaderBar);
    // The keyword goes straight to the cubit. The filtered rows come back through its change
    // signal and refreshBar, not from this callback.
    m_search = new ui::DesktopSearchBar(
        QStringLiteral("搜索"), [this](const QString &text) { m_conversations->setSearchKeyword(text); },
        [this] { onAddTap(); });
    column->addWidget(m_search);

    ui::DesktopConversationBar::Callbacks callbacks;
    callbacks.onRefresh = [this]() -> QCoro::Task<> { return m_conversations->refreshConversations(); };
    callbacks.onLoadMore = [this]() -> QCoro::Task<> { return m_conversations->loadMoreConversations(); };
    // setContentType is called here as well as in onConversationsChanged, because clicking the row
    // that is already selected changes no selection. Without it, a user in the world pane could
    // not return to that same chat by clicking its row.
    callbacks.onSelect = [this](const ui::ConversationBarItem &item) {
        m_conversations->selectConversation(item.id);
        m_main->setContentType();
    };
    // The bar item is mapped back to its full record, since pinning needs the avatar code, type
    // and group id too. The new state is the opposite of the current one, and a missing isPinned
    // counts as unpinned, so the first click pins.
    callbacks.onPin = [this](const ui::ConversationBarItem &item) {
        const std::optional<UserAvatarConversationResponse> r = recordFor(item.id, item.avatarName.value_or(QString()));
        if (!r)
            return;
        m_conversations->pinConversation(r->avatarCode.value_or(QString()), !r->isPinned.value_or(false), r->id,
                                         r->conversationType, r->groupId);
    };
    callbacks.onDelete = [this](const ui::ConversationBarItem &item) { m_conversations->deleteConversation(item.id); };
    m_bar = new ui::DesktopConversationBar(std::move(callbacks));
    // The logged-out view and its button are both optional, so each is checked before connecting.
    if (m_bar->loggedOutView() && m_bar->loggedOutView()->loginButton())
        connect(m_bar->loggedOutView()->loginButton(), &QPushButton::clicked, this, [] { showLoginDialog(); });
    column->addWidget(m_bar, 1);
    m_hoverActions = new ConversationHoverActions(m_bar->listView());

    column->addWidget(new Line(Qt::Horizontal));
    column->addSpacing(16);
    // A radius of 23 is half the 46 px height, which gives fully rounded ends.
    m_world = new FrameButton(QStringLiteral("分身世界"),
                              {.fill = QColor::fromRgba(ui::palette::white), .text = QColor::fromRgba(ui::palette::ink),
                               .radius = 23, .fontSize = 15, .weight = 500, .icon = QStringLiteral("frame_explore")});
    m_world->setObjectName(QStringLiteral("worldButton"));
    m_world->setFixedSize(272, 46);
    connect(m_world, &QPushButton::clicked, this, [this] { m_main->goToWorld(); });
    column->addWidget(m_world, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_user = new MainPageUserWidget(
        m_auth, [this] { onAvatarTap(); }, [this] { onNameTap(); }, [this] { onMoreTap(); });
    column->addWidget(m_user);

    row->addWidget(side);
    row->addWidget(new Line(Qt::Vertical));

    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("mainRightPane"));
    fillBackground(pane, ui::palette::white);
    m_paneLayout = new QVBoxLayout(pane);
    m_paneLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(pane, 1);

    // These connections make the page follow its holders: list changes may switch the pane,
    // main-page changes may announce a version, and auth changes affect the list.
    connect(m_conversations, &StateHolder::changed, this, [this] { onConversationsChanged(); });
    connect(m_main, &StateHolder::changed, this, [this] { onMainChanged(); });
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, [this] { onAuthChanged(); });

    // Records the state as already seen, so a selection made before this page existed is not taken
    // for a new one. The two refreshes then draw the initial state, as no change signal is due for
    // it.
    m_lastSelectedId = m_conversations->state().selectedConversationId;
    m_lastTemp = m_conversations->state().selectedTempConversation;
    m_lastSessionOpenings = m_conversations->state().sessionOpenings;
    refreshBar();
    refreshPane();
}

// Both holders are raw pointers and must still be alive here. Closing them before the child
// widgets go keeps MainPageCubit from publishing into a page that is being torn down.
MainPage::~MainPage()
{
    m_conversations->close();
    m_main->close();
}

// A missing or already destroyed auth cubit counts as signed out.
bool MainPage::signedIn() const { return m_auth && m_auth->state().status == AuthStatus::authenticated; }

// Show events repeat each time the window is hidden and shown again, so m_started limits the
// start-up work to the first. The timer is bound to this page and does not fire if the page is
// gone by then.
void MainPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first frame: the list and the version check start once.
    QTimer::singleShot(0, this, [this] { start(); });
}

// Requests the list without looking at the sign-in state; a later sign-in loads it again through
// onAuthChanged.
void MainPage::start()
{
    m_conversations->loadConversations(true);
    m_main->checkVersionUpdate();
}

// The auth cubit also publishes changes that leave the sign-in state alone. Comparing with
// m_wasSignedIn keeps those from reloading the list, while the bar is refreshed either way.
void MainPage::onAuthChanged()
{
    const bool now = signedIn();
    if (now != m_wasSignedIn) {
        m_wasSignedIn = now;
        if (now)
            m_conversations->loadConversations(true);
        else
            m_conversations->clearConversations();
    }
    refreshBar();
}

// Works out what changed against the remembered values and stores the new ones before calling
// anything that publishes. A changed selection switches the pane to chat; a cleared one leaves the
// content type alone, and refreshPane then finds no conversation and shows the placeholder.
void MainPage::onConversationsChanged()
{
    const ConversationState &s = m_conversations->state();
    // A session asked for by name opens anew, though its row may be the one shown: the page
    // there may show another session by now.
    const bool sessionAsked = s.sessionOpenings != m_lastSessionOpenings;
    const bool selectionChanged =
        s.selectedConversationId != m_lastSelectedId || s.selectedTempConversation != m_lastTemp || sessionAsked;
    m_lastSelectedId = s.selectedConversationId;
    m_lastTemp = s.selectedTempConversation;
    m_lastSessionOpenings = s.sessionOpenings;
    // Forgetting the key makes the next refreshPane rebuild the chat even if the key comes out the
    // same.
    if (sessionAsked)
        m_paneKey.clear();
    refreshBar();
    if (selectionChanged && (s.selectedConversationId || s.selectedTempConversation))
        m_main->setContentType();  // publishes: the pane follows through onMainChanged
    // Does nothing if onMainChanged has already brought the pane up to date. It is needed when the
    // selection stays but the rows change: with id 12 selected before its row is loaded the pane
    // is "empty", and once the row arrives it becomes "chat_12".
    refreshPane();
}

// Runs on every main-page change, including plain pane switches, so the announced version is
// remembered by pointer. Without that the update dialog would open again on each switch. A missing
// forceUpdate counts as not forced.
void MainPage::onMainChanged()
{
    const std::shared_ptr<const PcVersionResponse> version = m_main->state().latestVersion;
    if (version && version != m_lastVersion) {
        m_lastVersion = version;
        showVersionUpdateDialog(!version->forceUpdate.value_or(false), *version);
    }
    refreshPane();
}

// Pushes a complete snapshot to the bar. The filtered rows are also kept in m_shown, because the
// bar's callbacks only hand back display items and recordFor has to find the record behind them.
// Paging is off during a search and while signed out.
void MainPage::refreshBar()
{
    const ConversationState &s = m_conversations->state();
    m_shown = s.filteredConversations();
    ui::DesktopConversationBar::Data data;
    data.conversations.reserve(m_shown.size());
    for (const UserAvatarConversationResponse &r : m_shown)
        data.conversations.append(ui::ConversationBarItem::fromRecord(r));
    data.selectedId = s.selectedConversationId;
    data.loading = s.isLoading;
    data.errorMessage = s.error;
    data.hasMore = s.hasMore;
    data.loggedIn = signedIn();
    data.pagingAllowed = data.loggedIn && !s.isSearching();
    m_bar->setData(std::move(data));
}

// Searches the rows last given to the bar. The id is optional and two missing ids compare equal,
// so the name is needed to tell such rows apart; if both agree, the first row wins.
std::optional<UserAvatarConversationResponse> MainPage::recordFor(std::optional<qint64> id, const QString &name) const
{
    for (const UserAvatarConversationResponse &r : m_shown) {
        if (r.id == id && r.avatarName.value_or(QString()) == name)
            return r;
    }
    return std::nullopt;
}

// Looks through all conversations, not the filtered ones, so typing a search does not close the
// open chat. A selected id takes precedence over the temporary conversation, and an id with no
// matching row yields nothing instead of falling back to it.
std::optional<UserAvatarConversationResponse> MainPage::shownConversation() const
{
    const ConversationState &s = m_conversations->state();
    if (s.selectedConversationId) {
        for (const UserAvatarConversationResponse &r : s.conversations) {
            if (r.id == s.selectedConversationId)
                return r;
        }
        return std::nullopt;
    }
    if (s.selectedTempConversation)
        return *s.selectedTempConversation;
    return std::nullopt;
}

// With id 12 and session "abc" the key is "chat_12", so a new session in the same conversation
// keeps the page. Without an id it is "chat_abc", and gaining an id later would change the key and
// rebuild the page.
QString MainPage::chatKey(const UserAvatarConversationResponse &c)
{
    QString id;
    if (c.id)
        id = QString::number(*c.id);
    else if (c.lastSessionId)
        id = *c.lastSessionId;
    else if (c.avatarCode)
        id = *c.avatarCode;
    else
        id = QStringLiteral("new");
    return QStringLiteral("chat_") + id;
}

// First picks a key and a builder for the wanted content, then compares keys, and only then
// builds. Pages are therefore not created just to be thrown away when nothing changed.
void MainPage::refreshPane()
{
    QString key;
    std::function<QWidget *()> build;
    const FrameNeighbours &neighbours = FrameNeighbours::current();
    switch (m_main->state().contentType) {
    case MainPageContentType::chat:
        // With no conversation to show, the key stays empty and the placeholder is used below.
        if (const std::optional<UserAvatarConversationResponse> c = shownConversation()) {
            key = chatKey(*c);
            ChatPaneArgs args;
            args.avatarCode = c->avatarCode.value_or(QString());
            args.sessionId = c->lastSessionId;
            args.avatarUrl = c->avatarUrl.value_or(QString());
            args.conversationType = c->conversationType;
            args.conversationId = c->id;
            args.groupId = c->groupId;
            args.isSolo = false;
            args.enableInput = true;
            // The chat page may outlive the cubit, so the back callback holds a guarded pointer
            // and does nothing once the cubit is gone.
            QPointer<MainPageCubit> main(m_main);
            args.onBack = [main] {
                if (main)
                    main->goBack();
            };
            build = [args, &neighbours] { return neighbours.chatPage(args); };
        }
        break;
    case MainPageContentType::world:
        key = worldKey();
        build = [&neighbours] { return neighbours.worldPage(); };
        break;
    case MainPageContentType::inspire:
        key = inspireKey();
        build = [&neighbours] { return neighbours.inspirePage(); };
        break;
    case MainPageContentType::empty:
        break;
    }
    if (key.isEmpty()) {
        key = emptyKey();
        build = [] { return new EmptyPane; };
    }
    // Same content, same widget: list refreshes must not reset the page the user is working in.
    // Changed details of the same conversation, such as its last session id, are not passed on to
    // the existing page.
    if (key == m_paneKey && m_pane)
        return;
    // The switch can come from inside the old pane, for example through onBack, so it leaves the
    // layout now but is deleted only after control returns to the event loop.
    if (m_pane) {
        m_paneLayout->removeWidget(m_pane);
        m_pane->deleteLater();
    }
    m_paneKey = key;
    m_pane = build();
    m_paneLayout->addWidget(m_pane);
}

void MainPage::onAddTap()
{
    if (signedIn())
        createGroup();
    else
        showLoginDialog();
}

// Opens the member picker, reloads the list and selects the new group's row; the selection then
// switches the pane through onConversationsChanged. Closing the picker without a result ends it.
QCoro::Task<> MainPage::createGroup()
{
    QPointer<MainPage> self(this);
    QWidget *picker = buildRoutePage(selectMemberLocation());
    if (!picker)
        co_return;
    const std::optional<QString> groupId = co_await PlatformUtils::showPageByPlatform<QString>(picker, 400, 560);
    // The page may be destroyed while the dialog or the reload is pending, so self is checked
    // after each await before members are touched.
    if (!self || !groupId)
        co_return;
    co_await m_conversations->refreshConversations();
    if (!self)
        co_return;
    const QList<UserAvatarConversationResponse> &rows = m_conversations->state().conversations;
    if (rows.isEmpty())
        co_return;
    // Falls back to the first row if the new group is not in the reloaded list. With rows A, B and
    // group G in B, B is selected; if no row carries G, A is.
    std::optional<qint64> target = rows.first().id;
    for (const UserAvatarConversationResponse &r : rows) {
        if (r.groupId && *r.groupId == *groupId) {
            target = r.id;
            break;
        }
    }
    m_conversations->selectConversation(target);
}

// Signed out, a tap only offers the login, and the avatar pages need another tap afterwards.
// Signed in, the avatars are fetched first to choose the dialog.
QCoro::Task<> MainPage::onAvatarTap()
{
    QPointer<MainPage> self(this);
    if (!signedIn()) {
        co_await showLoginDialog();
        co_return;
    }
    // m_auth needs no check of its own here, as signedIn() is false without it.
    const std::optional<QList<UserAvatarBriefResponse>> avatars = co_await m_auth->getAvatars();
    if (!self)
        co_return;
    // No answer and an empty list are treated alike: both lead to the empty-avatar dialog.
    if (avatars && !avatars->isEmpty())
        co_await FrameNeighbours::current().showAvatarPageDialog();
    else
        co_await EmptyAvatarDialog::show();
}

// Does nothing for a signed-in user.
void MainPage::onNameTap()
{
    if (!signedIn())
        showLoginDialog();
}

// May pass null; showSettingPageDialog then looks up the registered auth cubit itself.
void MainPage::onMoreTap() { showSettingPageDialog(m_auth); }

// Hands both holders to the route's scope and gives the page plain pointers to them.
QWidget *buildMainPage(RouteScope &scope)
{
    ServiceLocator &locator = serviceLocator();
    // Without the app's registrations (a router under test) the holders get their own clients.
    auto *conversations = scope.own(locator.isRegistered<ConversationCubit>()
                                        ? locator.make<ConversationCubit>()
                                        : std::make_unique<ConversationCubit>(
                                              std::make_shared<PersonalityUserAvatarRepositoryImpl>()));
    // The locator's unique instance is turned into a shared one because MainPageCubit takes shared
    // ownership of its repository.
    std::shared_ptr<DeviceRepository> device = locator.isRegistered<DeviceRepository>()
                                                   ? std::shared_ptr<DeviceRepository>(locator.make<DeviceRepository>())
                                                   : std::make_shared<DeviceRepository>();
    auto *main = scope.own(std::make_unique<MainPageCubit>(std::move(device)));
    // The auth cubit may be null, in which case the page behaves as signed out.
    return new MainPage(conversations, main, locator.find<AuthCubit>().get());
}

}  // namespace app
