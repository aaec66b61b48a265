/*
 * Shows the conversation list of the messages tab, with its plus menu and a signed-out page. State
 * flows one way: the conversation, menu and auth holders report a change, and render() rebuilds
 * the list rows, picks the page and shows or hides the menu card from what they hold. User input
 * goes back through the holders or to the root router, so a tap on the plus button flips a flag
 * and the card follows from that. Conversations are loaded after the view is first shown and again
 * at a later sign-in. The screen at the end owns the conversation and menu holders and closes them
 * before the view is destroyed.
 */
#include "app/presentation/message/message_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/platform_utils.h"
#include "app/di/service_locator.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/conversation/conversation_cubit.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace app {

namespace {

constexpr QRgb kMenuDim = 0x1A000000;  // black at 10 %
// Used both for an entry's own fixed height and for the card height summed in addEntry(), so the
// two agree.
constexpr int kEntryHeight = 44;
// The strip above the card where the arrow is drawn. The layer is taller than its card by this
// much, and the arrow's base reaches the same distance to either side of its tip.
constexpr int kArrowHeight = 6;

// Qt reports the main Return key and the keypad's Enter as different keys, so both are listed.
bool isActivationKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

AppRouter *messageRouter() { return AppRouter::root(); }

// Does nothing when there is no root router, so callers need no check of their own.
void pushLocation(const QString &location)
{
    if (AppRouter *router = messageRouter())
        router->push(location);
}

// A painted control that runs its action on a click or the keyboard.
class MessageTapTarget : public QWidget {
public:
    MessageTapTarget(std::function<void()> onTap, QWidget *parent = nullptr) : QWidget(parent), m_onTap(std::move(onTap))
    {
        // Takes focus by Tab as well as by click; without a focus policy the keyboard could not
        // reach a painted widget like this one.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The widget that took the press also gets the release when the pointer has left it, so
        // testing the position lets the user drag off to cancel.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isActivationKey(event) && m_onTap) {
            m_onTap();
            return;
        }
        // The base class ignores other keys, which passes them up to the parent. This is how
        // Escape pressed on a menu entry can reach MenuCardLayer::keyPressEvent().
        QWidget::keyPressEvent(event);
    }

    std::function<void()> m_onTap;
};

// The pill that leads to the search screen; not a field.
class MessageSearchEntry : public MessageTapTarget {
public:
    explicit MessageSearchEntry(QWidget *parent = nullptr)
        : MessageTapTarget([] { pushLocation(routeLocation(QStringLiteral("/search"))); }, parent)
    {
        setObjectName(QStringLiteral("messageSearchEntry"));
        setAccessibleName(QStringLiteral("搜索分身"));
        // A pill of 36 with 8 free above and below, the same inset that paintEvent() takes off
        // before drawing.
        setFixedHeight(36 + 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(16, 8, -16, -8);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ui::palette::white));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor::fromRgba(ui::palette::hintText));
        // The right inset of 44 keeps the text off the icon: the icon's left edge lies 16 + 18 =
        // 34 from the pill's right end, which leaves a gap of 10.
        p.drawText(box.adjusted(16, 0, -44, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("搜索分身"));
        ui::KitIcons::paint(p, QRectF(box.right() - 16 - 18, box.center().y() - 9, 18, 18), QStringLiteral("search"),
                            QColor::fromRgba(ui::palette::symbolGrey));
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, box, box.height() / 2);
    }
};

// One icon-and-label row of the plus menu.
class MessageMenuEntry : public MessageTapTarget {
public:
    MessageMenuEntry(QString icon, QString label, std::function<void()> onTap, QWidget *parent)
        : MessageTapTarget(std::move(onTap), parent), m_icon(std::move(icon)), m_label(std::move(label))
    {
        setAccessibleName(m_label);
        setFixedHeight(kEntryHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred vertically: in a row of 44 the 20 pixel icon starts at (44 - 20) / 2 = 12.
        ui::KitIcons::paint(p, QRectF(16, (height() - 20) / 2.0, 20, 20), m_icon, QColor::fromRgba(ui::palette::ink));
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor::fromRgba(ui::palette::ink));
        // The label starts at 16 + 20 + 8 = 44, after the icon and a gap, and ends 8 before the
        // right edge. In a card 132 wide that leaves 80 pixels for the text.
        p.drawText(QRectF(44, 0, width() - 52, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()).adjusted(4, 2, -4, -2), 8);
    }

private:
    QString m_icon;
    QString m_label;
};

// The dim under a menu card: it shows the menu is open, and takes no presses.
class MenuVeil : public QWidget {
public:
    explicit MenuVeil(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // An explicit hide() is needed, since a child widget that was not hidden would appear
        // together with its parent.
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor::fromRgba(kMenuDim)); }
};

}  // namespace

// ---- MenuCardLayer ----

MenuCardLayer::MenuCardLayer(std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), m_onDismiss(std::move(onDismiss)), m_veil(new MenuVeil(parent))
{
    // Over its page it holds the keys until dismissed; a press beside it dismisses it and
    // goes on.
    ui::keepFocusWithin(this);
    // Sets up dismissal by an outside press from the start, for an owner that names no opener.
    setOpener(nullptr);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("menuCard"));
    m_card->move(0, kArrowHeight);
    m_column = new QVBoxLayout(m_card);
    // The 4 above and 4 below are the 8 that addEntry() adds to the card height; change them
    // together.
    m_column->setContentsMargins(0, 4, 0, 4);
    m_column->setSpacing(0);
}

// The veil is a child of the layer's parent, not of the layer, so it would outlive a layer deleted
// alone. If the parent destroyed the veil first, the QPointer is null and the delete does nothing.
MenuCardLayer::~MenuCardLayer() { delete m_veil; }

void MenuCardLayer::setOpener(QWidget *opener)
{
    ui::closeOnPressOutside(
        this,
        [this] {
            if (m_onDismiss)
                m_onDismiss();
        },
        opener);
}

// The entry belongs to the card. The card and layer are sized by hand after each addition, while
// the position is left to place().
void MenuCardLayer::addEntry(const QString &icon, const QString &label, std::function<void()> onTap)
{
    auto *entry = new MessageMenuEntry(icon, label, std::move(onTap), m_card);
    m_column->addWidget(entry);
    m_entries.append(entry);
    // Two entries give 2 * 44 + 8 = 96 for the card, and 102 for the layer with its arrow strip.
    m_card->setFixedSize(kCardWidth, int(m_entries.size()) * kEntryHeight + 8);
    resize(kCardWidth, kArrowHeight + m_card->height());
}

// An index out of range gives a null pointer, as QList::value() falls back to a default value.
QWidget *MenuCardLayer::entry(int index) const { return m_entries.value(index); }

void MenuCardLayer::place(int top, int anchorX)
{
    const int parentWidth = parentWidget() ? parentWidget()->width() : width();
    // Keeps the card 12 from the parent's right edge, but no closer than 8 to its left. A parent
    // 400 wide puts it at 400 - 132 - 12 = 256; one 140 wide would give -4, so 8 is used.
    setGeometry(std::max(8, parentWidth - kCardWidth - 12), top, kCardWidth, kArrowHeight + m_card->height());
    // Converted to the layer's own coordinates, which has to follow setGeometry() because x() must
    // be the new position. With the layer at 256, an anchor of 376 becomes 120.
    m_anchorX = anchorX - x();
    if (m_veil && parentWidget())
        m_veil->setGeometry(parentWidget()->rect());
    update();
}

bool MenuCardLayer::event(QEvent *event)
{
    // The dim goes with the card, just beneath it.
    if (m_veil) {
        switch (event->type()) {
        case QEvent::Show:
            // The parent may have changed size while the card was hidden, so the dim is fitted
            // again each time.
            if (parentWidget())
                m_veil->setGeometry(parentWidget()->rect());
            m_veil->show();
            m_veil->stackUnder(this);
            break;
        case QEvent::Hide:
            m_veil->hide();
            break;
        // render() shows the layer first and raises it afterwards, so the order set at Show is out
        // of date by then. Moving the veil sends this event to the veil and not to the layer, so
        // it does not loop.
        case QEvent::ZOrderChange:
            m_veil->stackUnder(this);
            break;
        default:
            break;
        }
    }
    // The base class still has to see each event, as it is what calls the paint, mouse and key
    // handlers below.
    return QWidget::event(event);
}

void MenuCardLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = m_card->geometry();
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    QPainterPath arrow;
    // Holds the tip at least 12 from either side of the card, clear of the rounded corners. For a
    // card 132 wide the tip stays between 12 and 120, and an anchor beyond that moves the arrow to
    // the nearer limit.
    const qreal x = std::clamp<qreal>(m_anchorX, card.left() + 12, card.right() - 12);
    // The base lies one pixel inside the card so the two shapes overlap, and their union fills as
    // one outline with no seam.
    arrow.moveTo(x - kArrowHeight, card.top() + 1);
    arrow.lineTo(x, card.top() - kArrowHeight);
    arrow.lineTo(x + kArrowHeight, card.top() + 1);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ui::palette::white));
    p.drawPath(shape.united(arrow));
}

// A plain QWidget ignores a press and lets it travel on to the parent; accepting it keeps presses
// on the card's padding and arrow strip here.
void MenuCardLayer::mousePressEvent(QMouseEvent *event) { event->accept(); }

// Inside the layer, the area beside the card is the arrow strip, so a release there dismisses the
// menu, as does one dragged off the layer. Releases on an entry are handled by the entry and do
// not arrive here.
void MenuCardLayer::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_card->geometry().contains(event->position().toPoint()) && m_onDismiss)
        m_onDismiss();
}

void MenuCardLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_onDismiss) {
        m_onDismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Turns a row into a route without navigating, so open() can show the error text instead. Exactly
// one of the two fields is filled.
MessageTarget messageTargetFor(const UserAvatarConversationResponse &row)
{
    const QString sessionId = row.lastSessionId.value_or(QString());
    // A missing type counts as 1 and so takes the "/chat" route below; 2 is the value that selects
    // the group route.
    if (row.conversationType.value_or(1) == 2) {
        // The group id has no usable default, unlike a missing session or conversation id, which
        // is passed on as empty text.
        if (!row.groupId)
            return {{}, QStringLiteral("群聊ID不存在")};
        return {routeLocation(QStringLiteral("/group/chat"),
                              {{QStringLiteral("groupId"), *row.groupId},
                               {QStringLiteral("sessionId"), sessionId},
                               {QStringLiteral("conversationId"), row.id ? QString::number(*row.id) : QString()}}),
                {}};
    }
    return {routeLocation(QStringLiteral("/chat"),
                          {{QStringLiteral("avatarCode"), row.avatarCode.value_or(QString())},
                           {QStringLiteral("avatarName"), row.avatarName.value_or(QString())},
                           {QStringLiteral("avatarUrl"), row.avatarUrl.value_or(QString())},
                           {QStringLiteral("sessionId"), sessionId},
                           {QStringLiteral("isFavorited"), row.isFavorited.value_or(false) ? QStringLiteral("true")
                                                                                            : QStringLiteral("false")}}),
            {}};
}

// ---- MessageView ----

MessageView::MessageView(ConversationCubit *conversations, MessageCubit *menu, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_conversations(conversations), m_menu(menu), m_auth(auth)
{
    setObjectName(QStringLiteral("messageView"));
    // A plain QWidget does not paint its palette's window colour unless this is set.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(ui::palette::pageBackgroundLight));
    setPalette(pal);
    // The baseline for onAuthChanged(). A user already signed in here is not a change, and the
    // first load is left to showEvent().
    m_wasSignedIn = signedIn();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *plus = new ui::NavigationItem(QStringLiteral("assets/images/nav/nav_add.png"), [this] {
        if (m_menu)
            m_menu->setMenu(!m_menu->state().showMenu);
    });
    plus->setObjectName(QStringLiteral("messagePlusButton"));
    plus->setToolTip(QStringLiteral("更多"));
    plus->setAccessibleName(QStringLiteral("更多"));
    m_plus = plus;
    auto *bar = new ui::CustomNavigationBar({.title = QStringLiteral("消息"), .rightView = plus, .showBack = false});
    column->addWidget(bar);

    m_stack = new QStackedLayout;
    column->addLayout(m_stack, 1);
    m_loggedOut = new ui::UnauthenticatedView(QStringLiteral("登录后查看您的消息"), QString(),
                                              [] { pushLocation(routeLocation(QStringLiteral("/login"))); });
    m_stack->addWidget(m_loggedOut);

    m_model = new ui::ConversationListModel(this);
    m_view = new ui::ConversationListView;
    auto *delegate = new ui::ConversationDelegate(m_view);
    m_list = new ui::BaseListView(m_model, delegate, nullptr, m_view);
    m_list->setListPadding(QMargins(0, 0, 0, 0));
    if (m_auth)
        m_list->stateView()->setAuthCubit(m_auth);
    // The actions hand back an item, not a row, so it is looked up by value. An item no longer in
    // the model gives -1, which pin() and confirmDelete() reject. Model rows match the holder's
    // list because render() adds one item per conversation in the same order.
    m_view->setActions({[this](const ui::ConversationBarItem &item) { pin(int(m_model->items().indexOf(item))); },
                        [this](const ui::ConversationBarItem &item) {
                            // The returned task is dropped. A QCoro task starts at once and runs
                            // on without its handle, so confirmDelete() has to guard against the
                            // view going away by itself.
                            confirmDelete(int(m_model->items().indexOf(item)));
                        }});
    m_list->setItemTapped([this](const QModelIndex &index) { open(index.row()); });
    m_list->setCallbacks([this]() -> QCoro::Task<> { return m_conversations->refreshConversations(); },
                         [this]() -> QCoro::Task<> { return m_conversations->loadMoreConversations(); });
    // The search entry goes with the rows: the empty, loading and failed views have none.
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    m_search = new MessageSearchEntry;
    bodyColumn->addWidget(m_search);
    bodyColumn->addWidget(m_list, 1);
    m_body = body;
    m_stack->addWidget(body);

    // Dismissal just clears the flag; the layer is then hidden by render() when the menu holder
    // reports the change.
    m_layer = new MenuCardLayer(
        [this] {
            if (m_menu)
                m_menu->setMenu(false);
        },
        this);
    m_layer->setObjectName(QStringLiteral("messageMenuLayer"));
    // The plus button toggles the menu, so a press that dismissed the card and then also clicked
    // the button would open it again. Naming the button as the opener covers that press.
    m_layer->setOpener(m_plus);
    m_layer->addEntry(QStringLiteral("assets/images/message/message_group.png"), QStringLiteral("创建群组"),
                      [this] { createGroup(); });
    m_layer->addEntry(QStringLiteral("assets/images/message/message_scan.png"), QStringLiteral("扫一扫"),
                      [this] { scan(); });
    m_layer->hide();

    if (m_conversations)
        connect(m_conversations, &StateHolder::changed, this, [this] { render(); });
    if (m_menu)
        connect(m_menu, &StateHolder::changed, this, [this] { render(); });
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, [this] { onAuthChanged(); });
    // The connections report later changes only, so the state the holders already have is drawn
    // here.
    render();
}

// Anything other than authenticated counts as signed out, and so does having no auth holder.
bool MessageView::signedIn() const { return m_auth && m_auth->state().status == AuthStatus::authenticated; }

bool MessageView::showsLoggedOut() const { return m_stack->currentWidget() == m_loggedOut; }

QWidget *MessageView::menuLayer() const { return m_layer; }

QWidget *MessageView::menuEntry(int index) const { return m_layer->entry(index); }

void MessageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set even when nobody is signed in, so returning to the tab does not reload the list. A later
    // sign-in is loaded by onAuthChanged().
    m_started = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] {
        // Sign-in is tested when the timer fires, not when the view is shown. The timer is tied to
        // this view and is dropped if the view is destroyed first.
        if (signedIn() && m_conversations)
            m_conversations->loadConversations(true);
    });
}

void MessageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button sits inside the bar, so its centre and lower edge are mapped into this view's
    // coordinates before the card is placed under it.
    const QPoint plusCentre = m_plus->mapTo(this, m_plus->rect().center());
    m_layer->place(m_plus->mapTo(this, QPoint(0, m_plus->height())).y(), plusCentre.x());
}

void MessageView::onAuthChanged()
{
    const bool now = signedIn();
    // The auth holder also reports changes that leave the sign-in as it was; stopping here keeps
    // them from reloading or clearing the list.
    if (now == m_wasSignedIn)
        return;
    m_wasSignedIn = now;
    if (now) {
        if (m_conversations)
            m_conversations->loadConversations(true);
    } else {
        if (m_conversations)
            m_conversations->cleanAll();
        // Puts showMenu back to false. render() hides the card on sign-out without touching the
        // flag, so a flag left on would open the menu at the next sign-in.
        if (m_menu)
            m_menu->cleanAll();
    }
    // The plus button and the chosen page depend on the sign-in itself, so they are redrawn even
    // if neither holder reports a change.
    render();
}

// Draws everything from the current state and can be called at any time, in any number. Signed
// out, it returns before touching the list.
void MessageView::render()
{
    m_plus->setVisible(signedIn());
    if (!signedIn()) {
        m_stack->setCurrentWidget(m_loggedOut);
        m_layer->hide();
        return;
    }
    if (m_conversations) {
        const ConversationState &s = m_conversations->state();
        QList<ui::ConversationBarItem> items;
        items.reserve(s.conversations.size());
        for (const UserAvatarConversationResponse &r : s.conversations)
            items.append(ui::ConversationBarItem::fromRecord(r));
        m_model->setItems(std::move(items));
        m_list->setState({s.isLoading, s.error, s.hasMore, QStringLiteral("暂无对话")});
        m_search->setVisible(!s.conversations.isEmpty());
    }
    m_stack->setCurrentWidget(m_body);
    const bool menu = m_menu && m_menu->state().showMenu;
    // Acts on a difference only, so a list update while the menu is on screen does not pull the
    // focus from an entry back to the layer.
    if (menu != m_layer->isVisible()) {
        m_layer->setVisible(menu);
        if (menu) {
            m_layer->raise();
            // The layer needs the focus for Escape and the other keys to arrive at it.
            m_layer->setFocus();
        }
    }
}

void MessageView::open(int row)
{
    // The row comes from the list widget, so it is checked against the holder's current list
    // before use.
    if (!m_conversations || row < 0 || row >= m_conversations->state().conversations.size())
        return;
    const MessageTarget target = messageTargetFor(m_conversations->state().conversations.at(row));
    if (!target.error.isEmpty()) {
        ToastUtil::showError(target.error);
        return;
    }
    pushLocation(target.location);
}

void MessageView::pin(int row)
{
    if (!m_conversations || row < 0 || row >= m_conversations->state().conversations.size())
        return;
    const UserAvatarConversationResponse r = m_conversations->state().conversations.at(row);
    // Asks for the opposite of the current state; a row without the flag counts as not pinned, so
    // it gets pinned.
    m_conversations->pinConversation(r.avatarCode.value_or(QString()), !r.isPinned.value_or(false), r.id,
                                     r.conversationType, r.groupId);
}

QCoro::Task<> MessageView::confirmDelete(int row)
{
    if (!m_conversations || row < 0 || row >= m_conversations->state().conversations.size())
        co_return;
    QPointer<MessageView> self(this);
    // Copied before the dialog opens: the list may be refreshed or reordered while the user
    // decides, and the row number could then mean another conversation. The deletion goes by the
    // copied id.
    const UserAvatarConversationResponse r = m_conversations->state().conversations.at(row);
    account::Confirmation ask{.title = QStringLiteral("确认删除"),
                              .message = QStringLiteral("确定要删除与\"") + r.avatarName.value_or(QString()) +
                                         QStringLiteral("\"的对话吗？"),
                              .cancelText = QStringLiteral("取消"),
                              .confirmText = QStringLiteral("删除"),
                              .danger = true,
                              .irreversible = true};
    const bool yes = co_await account::askConfirmation(std::move(ask));
    // The view may have been destroyed during the wait, so self is tested before the member
    // m_conversations is read.
    if (!yes || !self || !m_conversations)
        co_return;
    co_await m_conversations->deleteConversation(r.id);
}

QCoro::Task<> MessageView::createGroup()
{
    QPointer<MessageView> self(this);
    // The menu is closed first, so its card does not stay open behind the picker.
    if (m_menu)
        m_menu->setMenu(false);
    QWidget *picker = buildRoutePage(
        routeLocation(QStringLiteral("/group/select_member"), {{QStringLiteral("mode"), QStringLiteral("createGroup")}}));
    if (!picker)
        co_return;
    const std::optional<QVariant> result = co_await PlatformUtils::showPage(picker, 400, 560);
    // A picker closed without an answer, or with a null one, leaves the list as it is; any other
    // value counts as a group made and reloads it.
    if (!self || !result || !result->isValid() || result->isNull() || !m_conversations)
        co_return;
    co_await m_conversations->refreshConversations();
}

QCoro::Task<> MessageView::scan()
{
    QPointer<MessageView> self(this);
    if (m_menu)
        m_menu->setMenu(false);
    QWidget *scanner = buildRoutePage(routeLocation(QStringLiteral("/qr_scan")));
    if (!scanner)
        co_return;
    const std::optional<QVariant> result = co_await PlatformUtils::showPage(scanner, 400, 560);
    if (!self || !result)
        co_return;
    // A result that is not a map converts to an empty one, so its action is empty and the test
    // below ends the scan quietly.
    const QVariantMap map = result->toMap();
    const QVariant code = map.value(QStringLiteral("code"));
    // Goes on only for the action "invite" with a code. For example, action "invite" and code "A1"
    // open "/create_empty_avatar" with code set to A1.
    if (map.value(QStringLiteral("action")).toString() != QStringLiteral("invite") || !code.isValid() || code.isNull())
        co_return;
    pushLocation(routeLocation(QStringLiteral("/create_empty_avatar"), {{QStringLiteral("code"), code.toString()}}));
}

// ---- MessageScreen ----

namespace {

// The raw pointer carries ownership: release() gives it up, and the screen's constructor takes it
// over by becoming the parent. Without a registration a new holder is built on its own repository.
ConversationCubit *makeMessageConversations()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<ConversationCubit>())
        return locator.make<ConversationCubit>().release();
    return new ConversationCubit(std::make_shared<PersonalityUserAvatarRepositoryImpl>());
}

MessageCubit *makeMessageCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<MessageCubit>())
        return locator.make<MessageCubit>().release();
    return new MessageCubit;
}

// Borrowed, unlike the two holders made above: the screen passes it to the view and neither adopts
// nor closes it.
AuthCubit *appAuth() { return serviceLocator().find<AuthCubit>().get(); }

}  // namespace

MessageScreen::MessageScreen(QWidget *parent)
    : MessageScreen(makeMessageConversations(), makeMessageCubit(), appAuth(), parent)
{
}

MessageScreen::MessageScreen(ConversationCubit *conversations, MessageCubit *menu, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_conversations(conversations), m_menu(menu)
{
    // Adopts a holder handed in as well, so the caller must not delete it after the screen has
    // gone.
    if (conversations)
        conversations->setParent(this);
    if (menu)
        menu->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_view = new MessageView(conversations, menu, auth);
    column->addWidget(m_view);
}

// This body runs before QWidget deletes the children, so the view and both holders still exist
// while they are closed. The QPointers skip a holder that was destroyed earlier.
MessageScreen::~MessageScreen()
{
    if (m_conversations)
        m_conversations->close();
    if (m_menu)
        m_menu->close();
}

}  // namespace app
