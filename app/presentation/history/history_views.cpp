/*
 * Builds the history screens: session panels, searches, the avatar history, the key memories and a
 * memory's detail dialog. A screen listens to its state holder's change signal, and its render()
 * rebuilds the model's rows from the state and sets what the list shows. Taps, pulls and scrolling
 * near the end go back to the holder or open a session. Most screens own their holder: they use
 * the one given or make one, start loading only in the second case, and close it in the
 * destructor. Row numbers are used as indexes into the state, so rows keep the order of its
 * records.
 */
#include "app/presentation/history/history_views.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_layout.h"
#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/date_time_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/di/service_locator.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/history/history_rows.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/desktop_container.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/wrapped_text.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

using namespace ui;

namespace {

constexpr int kNearEnd = 120;  // px from the end at which the next page loads

template <typename Interface, typename Impl>
std::shared_ptr<Interface> newRepository()
{
    return serviceLocator().makeOr<Interface, Impl>();
}

// Without a registered AuthCubit the user counts as signed out.
bool signedIn()
{
    const std::shared_ptr<AuthCubit> auth = serviceLocator().find<AuthCubit>();
    return auth && auth->state().status == AuthStatus::authenticated;
}

// Loads the next page as the list nears its end.
void loadNearEnd(KitListView *view, std::function<void()> loadMore)
{
    // Every scroll step inside the zone calls loadMore again, so the loader itself has to ignore
    // calls while a page is on its way. With a maximum of 1000 the zone starts at 880. A maximum
    // of 0 means that the rows fit the view, and nothing is loaded from here. The view is the
    // connection's context, so the lambda goes with it.
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view, [view, loadMore](int value) {
        const QScrollBar *bar = view->verticalScrollBar();
        if (bar->maximum() > 0 && value >= bar->maximum() - kNearEnd)
            loadMore();
    });
}

// Closes the dialog holding `inside`, or else the page.
void closeScreen(QWidget *inside)
{
    // The router is left alone once a dialog has been popped; otherwise one press on back would
    // close the dialog and also the page beneath it.
    if (PageDialog::pop(inside))
        return;
    if (AppRouter *router = AppRouter::root())
        router->pop();
}

QLabel *titleLabel(const QString &text, int size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppFonts::font(size, 700));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(palette::ink));
    label->setPalette(pal);
    return label;
}

void fillBackground(QWidget *w, QRgb colour)
{
    // A plain QWidget paints its Window colour only with this flag set; the palette alone would
    // change nothing.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(colour));
    w->setPalette(pal);
}

// A page's column, edge to edge and without gaps, over `fill`.
QVBoxLayout *pageColumn(QWidget *page, QRgb fill)
{
    fillBackground(page, fill);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// Puts a missing text and an empty one on the same footing for the code that lays out rows and
// cards.
QString orEmpty(const std::optional<QString> &text) { return text.value_or(QString()); }

// A session as the avatar history shows it: a time line over its title and summary title.
HistoryCard historyCard(const AiChatSession &s, bool desktop)
{
    HistoryCard card;
    card.above = historyTimeLine(s.createTime, desktop);
    card.texts = {{s.title.value_or(QStringLiteral("会话记录")), desktop ? 14 : 15, 500, palette::ink, 0},
                  {orEmpty(s.summaryTitle), 12, 400, palette::secondaryText, 0}};
    return card;
}

// A session as the avatar history's search shows it.
HistoryCard searchCard(const AiChatSession &s)
{
    HistoryCard card;
    // The summary's content is taken when both it and the summary around it are set, otherwise the
    // last answer of the assistant. The choice goes by presence and not by length: an empty
    // summary still wins over the answer. The title below follows the same rule, with the summary
    // title before the session's own.
    const QString summary = s.summaryContent && s.summaryContent->content ? *s.summaryContent->content
                                                                          : orEmpty(s.lastAssistantMessage);
    card.texts = {{s.summaryTitle ? *s.summaryTitle : orEmpty(s.title), 15, 500, palette::ink, 0},
                  {summary, 13, 400, palette::secondaryText, 3}};
    return card;
}

// The content is cut to two lines on the desktop, where memoryList() opens the whole text on a
// tap, and to three on the phone, where its rows have no tap action.
HistoryCard memoryCard(const MemoryItem &m, bool desktop)
{
    HistoryCard card;
    card.texts = {{memoryText(m, u"name"), desktop ? 13 : 15, 500, palette::ink, 0},
                  {memoryText(m, u"content"), desktop ? 12 : 13, 400, palette::secondaryText, desktop ? 2 : 3}};
    card.tag = memoryText(m, u"type_name");
    return card;
}

HistoryCardStyle phoneCardStyle()
{
    return {};
}

// The avatar history asks for the chip; the key memories pass false and get their type as plain
// text. The wider side margin lines the cards up with the 24 px title inset of desktopFrame().
HistoryCardStyle desktopCardStyle(bool chipTag)
{
    HistoryCardStyle s;
    s.sideMargin = 24;
    s.tagAsChip = chipTag;
    s.textSpacing = 4;
    return s;
}

// A list of text cards in the kit's list view.
BaseListView *cardList(HistoryCardModel *model, HistoryCardStyle style, QWidget *parent)
{
    // The view has to exist before the list, because the delegate needs it at construction and
    // belongs to it. BaseListView is then given this view instead of being left to bring its own.
    auto *view = new KitListView;
    view->setFocusPolicy(Qt::StrongFocus);
    view->setResizeMode(QListView::Adjust);  // card heights follow the width
    auto *list = new BaseListView(model, new HistoryCardDelegate(style, view), parent, view);
    list->setListPadding(QMargins(0, 20, 0, 8));
    return list;
}

// A coroutine that ends at once. It gives holderCall() a real task to return when the holder is
// gone, so that the caller can await the result in either case.
QCoro::Task<> nothingToDo() { co_return; }

// A pull's callback: the holder's `method` while the holder lives.
template <typename Holder>
PullToRefreshWidget::Callback holderCall(Holder *holder, QCoro::Task<> (Holder::*method)())
{
    // The weak pointer is tested at each call and not just once, because a pull can come after the
    // holder was deleted. A null `holder` is accepted too and makes every call an empty one.
    return [weak = QPointer<Holder>(holder), method]() -> QCoro::Task<> {
        return weak ? (weak.data()->*method)() : nothingToDo();
    };
}

// A header of no height: the list then has a header view although nothing of it can be seen.
// ChatHistoryContent::render() uses it for a list without sessions.
QWidget *emptyHeader()
{
    auto *header = new QWidget;
    header->setFixedHeight(0);
    return header;
}

}  // namespace

QString historyTimeLine(const std::optional<QString> &createTime, bool desktop)
{
    return DateTimeUtil::formatMonthDayTime(DateTimeUtil::timestampToDateTime(createTime), desktop);
}

// Opens a session from whichever list it was tapped in. Open dialogs are closed first; then the
// session goes either to the desktop frame, as an event, or to the router, as a new page. `code`
// is the avatar the caller is showing and may be unset.
void openHistorySession(const AiChatSession &session, const std::optional<QString> &code)
{
    const QString location = session.detailLocation(code);
    if (QWidget *root = PlatformUtils::rootWidget()) {
        // The dialogs finish without a value, unlike a row tap in sessionList(), which hands back
        // the session's id. Someone awaiting one of these dialogs therefore gets no choice out of
        // it.
        for (PageDialog *dialog : root->window()->findChildren<PageDialog *>())
            dialog->finish(std::nullopt);
    }
    // The desktop keeps its frame: the session opens in the frame's chat pane, unless a chat
    // page stands over the frame, which would hide the pane: then it opens over that page.
    AppRouter *router = AppRouter::root();
    const bool overChat = router && qobject_cast<ChatPage *>(router->currentPage());
    // All three conditions must hold for the pane. A session without a business type counts as 0
    // and may use it; type 2 is pushed as a page even on the desktop.
    if (currentLayout() == AppLayout::desktop && session.businessType.value_or(0) != 2 && !overChat) {
        UserAvatarConversationResponse conversation;
        conversation.conversationType = 1;
        // The caller's code goes before the session's own. HistoryPage without a selected avatar
        // passes none, and the session's code is used then.
        conversation.avatarCode = code ? *code : session.avatarCode;
        conversation.lastSessionId = session.id;
        conversation.lastSessionTitle = session.title;
        EventBus::instance()->emit(std::make_shared<SwitchToConversationEvent>(
            std::make_shared<const UserAvatarConversationResponse>(std::move(conversation))));
        return;
    }
    // Reached by the other layouts, by type 2 and when a chat page is on top. Without a root
    // router the call ends with nothing opened.
    if (router)
        router->push(location);
}

// ---- search entry and bar --------------------------------------------------------------

HistorySearchPill::HistorySearchPill(const QString &hint, int height, QRgb fill, std::function<void()> onTap,
                                     QWidget *parent)
    : QWidget(parent), m_hint(hint), m_fill(fill), m_onTap(std::move(onTap))
{
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(hint);
}

void HistorySearchPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the antialiased edge inside the widget. The radius is half of
    // what remains, which makes the ends full half circles: a pill 32 px high has a shape of 31 px
    // and a radius of 15.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(showsFocusRing(this) ? QPen(QColor::fromRgba(palette::primary), 1.5) : QPen(Qt::NoPen));
    p.setBrush(QColor::fromRgba(m_fill));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const qreal icon = 16;
    // The icon is centred vertically, at y = 8 in a pill 32 px high. It ends at x = 30, and the
    // hint starts 6 px further on, at 36.
    KitIcons::paint(p, QRectF(14, (height() - icon) / 2, icon, icon), QStringLiteral("search"),
                    QColor::fromRgba(palette::symbolGrey));
    p.setFont(AppFonts::font(14));
    p.setPen(QColor::fromRgba(palette::symbolGrey));
    p.drawText(QRectF(14 + icon + 6, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, m_hint);
}

void HistorySearchPill::mouseReleaseEvent(QMouseEvent *event)
{
    // Acting on the release, and only inside the pill, lets the user take a press back by dragging
    // off before letting go.
    if (rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton && m_onTap)
        m_onTap();
}

void HistorySearchPill::keyPressEvent(QKeyEvent *event)
{
    // Makes the pill work from the keyboard like a button. Other keys, and these too when there is
    // no callback, go to the base class, so that they can still reach the parent.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// A round icon button with a tooltip and an accessible name.
class RoundIconButton : public QToolButton {
public:
    RoundIconButton(const QString &symbol, const QString &name, int size, int iconSize, QWidget *parent)
        : QToolButton(parent), m_symbol(symbol), m_iconSize(iconSize)
    {
        setFixedSize(size, size);
        setToolTip(name);
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(showsFocusRing(this) ? QPen(QColor::fromRgba(palette::primary), 1.5) : QPen(Qt::NoPen));
        p.setBrush(underMouse() ? AppColors::black05() : QColor(Qt::transparent));
        p.drawEllipse(r);
        const QRectF icon(r.center() - QPointF(m_iconSize / 2.0, m_iconSize / 2.0), QSizeF(m_iconSize, m_iconSize));
        KitIcons::paint(p, icon, m_symbol, QColor::fromRgba(palette::ink));
    }

private:
    QString m_symbol;
    int m_iconSize;
};

// The rounded grey ground under the search icon, the field and the clear button. Its radius of 16
// is half of the 32 px height that the bar gives it, so the ends are round.
class SearchFieldBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(palette::historySearchBox));
        p.drawRoundedRect(rect(), 16, 16);
    }
};

// The small dark round clear button with a white cross.
class ClearButton : public QToolButton {
public:
    explicit ClearButton(QWidget *parent) : QToolButton(parent)
    {
        setFixedSize(20, 20);
        setToolTip(QStringLiteral("清除"));
        setAccessibleName(QStringLiteral("清除"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (showsFocusRing(this)) {
            p.setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, underMouse() ? 150 : 110));
        p.drawEllipse(disc);
        p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = disc.center();
        // The two strokes run 3 px either way from the centre and form a cross 6 px wide.
        p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
        p.drawLine(c + QPointF(3, -3), c + QPointF(-3, 3));
    }
};

}  // namespace

// Builds the back arrow and the field, and ties the field to `controller` in both directions. The
// controller holds the text that the search reads; the field only edits and shows it. `controller`
// may be null, which leaves a field tied to nothing, and each callback may be empty.
HistorySearchBar::HistorySearchBar(const QString &hint, TextController *controller, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setFixedHeight(44);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(12);
    auto *back = new BackButton(BackButtonType::circle, [onBack = callbacks.onBack] {
        if (onBack)
            onBack();
    }, this);
    m_back = back;
    row->addWidget(back);

    auto *box = new SearchFieldBox(this);
    box->setFixedHeight(32);
    auto *inner = new QHBoxLayout(box);
    inner->setContentsMargins(12, 0, 8, 0);
    inner->setSpacing(6);
    inner->addWidget(new IconView(QStringLiteral("search"), 16, QColor::fromRgba(palette::symbolGrey), box));
    m_field = new QLineEdit(box);
    m_field->setFrame(false);
    m_field->setPlaceholderText(hint);
    m_field->setAccessibleName(hint);
    m_field->setFont(AppFonts::font(14));
    QPalette pal = m_field->palette();
    // The field paints no ground of its own, so the rounded box behind it stays visible.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(palette::hintText));
    pal.setColor(QPalette::Text, QColor::fromRgba(palette::ink));
    m_field->setPalette(pal);
    inner->addWidget(m_field, 1);
    auto *clear = new ClearButton(box);
    // Hidden until there is text to clear; the controller's text decides, here at the start and
    // later at every change.
    clear->hide();
    m_clear = clear;
    inner->addWidget(clear);
    row->addWidget(box, 1);

    if (controller) {
        m_field->setText(controller->text());
        clear->setVisible(!controller->text().isEmpty());
        // textEdited reports the user's typing but not setText(), so text put in by the controller
        // does not come back to it as a new edit.
        connect(m_field, &QLineEdit::textEdited, controller, &TextController::setText);
        connect(controller, &TextController::textChanged, this, [this](const QString &text) {
            // Typed text comes back from the controller equal to what the field holds. Setting it
            // again would throw the cursor to the end in the middle of an edit, so only a
            // different text is written.
            if (m_field->text() != text)
                m_field->setText(text);
            m_clear->setVisible(!text.isEmpty());
        });
    }
    const auto moved = callbacks.onMoved;
    const auto reportMove = [moved] {
        if (moved)
            moved();
    };
    // Cursor and selection moves are reported beside the text changes, and in the search screens
    // they end in fieldChanged(), which restarts the pause before a search.
    connect(m_field, &QLineEdit::cursorPositionChanged, this, reportMove);
    connect(m_field, &QLineEdit::selectionChanged, this, reportMove);
    connect(clear, &QToolButton::clicked, this, [this, onClear = callbacks.onClear] {
        if (onClear)
            onClear();
        // The click may have moved the keyboard to the button, which hides as the text empties.
        // Giving it back to the field lets the user type the next keyword at once.
        m_field->setFocus();
    });
    // The field takes the keyboard as the screen opens. Not as the bar's focus proxy: Tab
    // coming round into the screen would land on the field, past the back arrow.
    startFocusOn(m_field);
}

void HistorySearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The divider takes the bar's last pixel row and is painted after the white ground, which
    // would otherwise cover it.
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(palette::historyDivider));
}

// ---- the chat history panels ----------------------------------------------------------------

namespace {

// A search screen's column: the bar on top, typing and clearing going to `holder`, back
// closing `page`.
template <typename Holder>
QVBoxLayout *searchColumn(QWidget *page, const QString &hint, Holder *holder, HistorySearchBar **bar)
{
    // A template, because the two search holders have no common base that offers controller(),
    // fieldChanged() and clearSearch(). The callbacks keep plain pointers to `page` and `holder`:
    // the bar is a child of the page, and the page has to own the holder.
    QVBoxLayout *column = pageColumn(page, palette::barBackground);
    *bar = new HistorySearchBar(hint, holder->controller(),
                                {.onBack = [page] { closeScreen(page); },
                                 .onMoved = [holder] { holder->fieldChanged(); },
                                 .onClear = [holder] { holder->clearSearch(); }},
                                page);
    column->addWidget(*bar);
    return column;
}

// One row for each session, in the same order. The title is cut and the age worked out here, so
// the model holds finished text and the delegate has nothing to format. A missing id becomes an
// empty one.
QList<SessionRowItem> sessionRows(const QList<AiChatSession> &sessions)
{
    QList<SessionRowItem> rows;
    rows.reserve(sessions.size());
    for (const AiChatSession &s : sessions)
        rows.append({orEmpty(s.id), cutSessionTitle(orEmpty(s.title)), DateTimeUtil::formatSessionAge(s.createTime)});
    return rows;
}

QString deleteFailedText(const QString &error) { return QStringLiteral("删除失败: ") + error; }

// The session rows of a history panel: a tap closes the panel's dialog with the row's id.
BaseListView *sessionList(QWidget *panel, SessionRowModel **model, SessionRowListView **rows,
                          std::function<void(const QString &)> onDelete)
{
    // Model and view are also handed out through `model` and `rows`, since the panel fills the one
    // and watches the scrolling of the other. `onDelete` gets the id and not the row number, which
    // may stand for another session after the next update.
    auto *m = new SessionRowModel(panel);
    auto *view = new SessionRowListView([onDelete](const SessionRowItem &item) { onDelete(item.id); });
    auto *list = new BaseListView(m, new SessionRowDelegate(view), panel, view);
    list->setListPadding(QMargins(0, 4, 0, 8));
    // Without rows there is nothing for the keyboard to show: no Tab stop then.
    const auto followRows = [view, m] { view->setFocusPolicy(m->rowCount() > 0 ? Qt::StrongFocus : Qt::NoFocus); };
    // Run once by hand for the model that is still empty; from then on the reset, insert and
    // remove signals keep the focus policy in step with the rows.
    followRows();
    QObject::connect(m, &QAbstractItemModel::modelReset, view, followRows);
    QObject::connect(m, &QAbstractItemModel::rowsInserted, view, followRows);
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, view, followRows);
    // The id becomes the dialog's result, so whoever opened the panel decides what to do with the
    // chosen session.
    list->setItemTapped([panel, m](const QModelIndex &index) { PageDialog::pop(panel, m->at(index.row()).id); });
    *model = m;
    *rows = view;
    return list;
}

}  // namespace

// The chat history's inner part: the search pill over the session list. The holder comes from
// outside and is not closed here; the surrounding ChatHistoryView does that.
ChatHistoryContent::ChatHistoryContent(ChatHistoryCubit *cubit, QWidget *parent) : QWidget(parent), m_cubit(cubit)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_search = new HistorySearchPill(QStringLiteral("搜索历史对话"), 32, palette::navBorder, [this] { openSearch(); }, this);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 4, 16, 0);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_list = sessionList(this, &m_model, &m_rows, [this](const QString &id) { deleteRow(id); });
    // A pull refreshes and the list's own request for more loads a page; loadNearEnd() below adds
    // loading while the user is still scrolling towards the end.
    m_list->setCallbacks(holderCall(cubit, &ChatHistoryCubit::refreshHistory),
                         holderCall(cubit, &ChatHistoryCubit::loadMoreHistory));
    loadNearEnd(m_rows, [this] {
        if (m_cubit)
            m_cubit->loadMoreHistory();
    });
    column->addWidget(m_list, 1);
    connect(cubit, &StateHolder::changed, this, &ChatHistoryContent::render);
    // The signal reports later changes only, so what the holder already knows has to be drawn
    // here.
    render();
}

void ChatHistoryContent::render()
{
    if (!m_cubit)
        return;
    const ChatHistoryState &s = m_cubit->state();
    m_model->setItems(sessionRows(s.sessions));
    BaseListView::State list;
    list.isLoading = s.isLoading;
    // hasError decides, not the text: a failure without a message still shows as one, with the
    // general wording.
    if (s.hasError)
        list.errorMessage = s.error.value_or(QStringLiteral("加载失败"));
    list.hasMore = s.hasMore;
    // Only a further page loading or a failure shows the state view; otherwise an empty
    // list that can still be pulled.
    const bool stateView = s.sessions.isEmpty() && (s.isLoading || s.hasError);
    const bool wantsHeader = s.sessions.isEmpty() && !stateView;
    // The header is exchanged only when the need for it changes, because every setHeaderView()
    // with a header here brings a new widget. No sessions, no loading and no error ask for it; the
    // first session to arrive takes it away again.
    if (wantsHeader != m_emptyHeader) {
        m_emptyHeader = wantsHeader;
        m_list->setHeaderView(wantsHeader ? emptyHeader() : nullptr);
    }
    m_list->setState(list);
}

// The id is taken by value: the coroutine waits for the server, and the row it came from may be
// gone from the model by then.
QCoro::Task<> ChatHistoryContent::deleteRow(QString sessionId)
{
    QPointer<ChatHistoryContent> self(this);
    if (!m_cubit)
        co_return;
    // The holder wants a whole session, so the one with this id is looked up. If it has left the
    // list meanwhile, an otherwise empty session is sent, and setting the id after the loop makes
    // sure that it still names the right one.
    AiChatSession session;
    for (const AiChatSession &s : m_cubit->state().sessions) {
        if (s.id == sessionId) {
            session = s;
            break;
        }
    }
    session.id = sessionId;
    const std::optional<QString> error = co_await m_cubit->deleteSession(session);
    // The panel may have been closed or destroyed during the wait. `self` tells whether it still
    // exists, and the message is dropped when nobody is looking at the list any more.
    if (error && self && self->isVisible())
        ToastUtil::showError(deleteFailedText(*error));
}

QCoro::Task<> ChatHistoryContent::openSearch()
{
    if (!m_cubit)
        co_return;
    // The search screen makes its own holder from the avatar code, so it shares no state with this
    // panel.
    co_await PlatformUtils::showPageByPlatform<QString>(new HistoryChatSearchScreen(m_cubit->avatarCode()));
}

ChatHistoryView::ChatHistoryView(QString avatarCode, std::unique_ptr<ChatHistoryCubit> cubit, QWidget *parent)
    : QWidget(parent), m_cubit(std::move(cubit))
{
    // Read before the next step fills m_cubit, because afterwards a given holder and a new one
    // look alike. A given holder is taken to be loading or loaded already.
    const bool started = bool(m_cubit);
    if (!m_cubit)
        m_cubit = std::make_unique<ChatHistoryCubit>(avatarCode, signedIn(), newRepository<AiChatRepository, AiChatRepositoryImpl>());
    m_content = new ChatHistoryContent(m_cubit.get());
    m_frame = new DesktopContainer(m_content, QStringLiteral("对话历史"), [this] { PageDialog::pop(this); }, 824, 560, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // Loading starts last, when the content is connected, so that the first change of state
    // already reaches the list.
    if (!started)
        m_cubit->loadHistory(true);
}

// Closed here, while the child widgets still exist. The members, and the holder with them, are
// destroyed before QWidget deletes its children.
ChatHistoryView::~ChatHistoryView() { m_cubit->close(); }

GroupChatHistoryContent::GroupChatHistoryContent(GroupChatHistoryCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = sessionList(this, &m_model, &m_rows, [this](const QString &id) { deleteRow(id); });
    // Pulling refreshes; the empty second callback means that this list asks for no further pages,
    // and no near-end loading is set up for it either.
    m_list->setCallbacks(holderCall(cubit, &GroupChatHistoryCubit::refreshHistory), {});
    column->addWidget(m_list, 1);
    connect(cubit, &StateHolder::changed, this, &GroupChatHistoryContent::render);
    render();
}

// Draws the group's sessions from the holder's state. Unlike the chat history it needs no empty
// header: a list without rows shows its own text here.
void GroupChatHistoryContent::render()
{
    if (!m_cubit)
        return;
    const GroupChatHistoryState &s = m_cubit->state();
    QList<SessionRowItem> rows;
    for (const GroupChatHistorySession &g : s.sessions)
        rows.append({g.id, cutSessionTitle(g.title), DateTimeUtil::formatSessionAge(g.timeText)});
    m_model->setItems(std::move(rows));
    BaseListView::State list;
    if (s.hasError)
        list.errorMessage = s.error.value_or(QStringLiteral("加载失败"));
    list.hasMore = s.hasMore;
    list.emptyText = QStringLiteral("暂无历史记录");
    m_list->setState(list);
}

// The same course as in ChatHistoryContent, except that this holder deletes by id alone and no
// session has to be looked up.
QCoro::Task<> GroupChatHistoryContent::deleteRow(QString sessionId)
{
    QPointer<GroupChatHistoryContent> self(this);
    if (!m_cubit)
        co_return;
    const std::optional<QString> error = co_await m_cubit->deleteSession(sessionId);
    if (error && self && self->isVisible())
        ToastUtil::showError(deleteFailedText(*error));
}

GroupChatHistoryScreen::GroupChatHistoryScreen(QString groupId, std::unique_ptr<GroupChatHistoryCubit> cubit,
                                               QWidget *parent)
    : QWidget(parent), m_cubit(std::move(cubit))
{
    // As in ChatHistoryView, this has to be known before a holder is made; only a new one is told
    // to load, once the content listens to it.
    const bool started = bool(m_cubit);
    if (!m_cubit)
        m_cubit = std::make_unique<GroupChatHistoryCubit>(newRepository<AiChatRepository, AiChatRepositoryImpl>(), groupId,
                                                          newRepository<GroupChatRepository, GroupChatRepositoryImpl>());
    m_content = new GroupChatHistoryContent(m_cubit.get());
    m_frame = new BottomSheetContainer(m_content, QStringLiteral("对话历史"), [this] { PageDialog::pop(this); }, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    if (!started)
        m_cubit->loadHistory();
}

GroupChatHistoryScreen::~GroupChatHistoryScreen() { m_cubit->close(); }

// ---- the chat history's content search --------------------------------------------------------

HistoryChatSearchScreen::HistoryChatSearchScreen(QString avatarCode, std::unique_ptr<HistoryChatSearchCubit> cubit,
                                                 QWidget *parent)
    : QWidget(parent), m_cubit(std::move(cubit))
{
    // Nothing is loaded at the start: the state has no keyword yet, so the first thing to show is
    // the hint.
    if (!m_cubit)
        m_cubit = std::make_unique<HistoryChatSearchCubit>(newRepository<AiChatRepository, AiChatRepositoryImpl>(), avatarCode);
    HistoryChatSearchCubit *c = m_cubit.get();
    QVBoxLayout *column = searchColumn(this, QStringLiteral("搜索历史对话"), c, &m_bar);

    auto *body = new QWidget(this);
    m_body = new QStackedLayout(body);
    auto *spinnerPage = new QWidget(body);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    m_spinner = new CircularProgress(28, 3, spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The spinner page has to stay the first one added, because render() selects it by index 0;
    // the others are selected by widget.
    m_body->addWidget(spinnerPage);
    // One label serves both texts without results: the hint before a search and the note that
    // nothing matched.
    m_message = new QLabel(body);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(AppFonts::font(14));
    m_message->setContentsMargins(24, 0, 24, 0);
    QPalette grey = m_message->palette();
    grey.setColor(QPalette::WindowText, QColor::fromRgba(palette::stateGrey));
    m_message->setPalette(grey);
    m_body->addWidget(m_message);
    m_failure = new ErrorView(body);
    // Retrying searches the keyword in the state at once, without the pause that follows typing.
    connect(m_failure, &ErrorView::retry, this, [this] { m_cubit->search(); });
    m_body->addWidget(m_failure);
    m_cards = new HistoryCardModel(this);
    auto *view = new KitListView;
    view->setFocusPolicy(Qt::StrongFocus);
    view->setAccessibleName(QStringLiteral("搜索结果"));
    view->setResizeMode(QListView::Adjust);
    view->setPadding(QMargins(0, 16, 0, 0));
    view->setModel(m_cards);
    HistoryCardStyle style;
    style.radius = 12;
    style.fill = palette::historySearchCard;
    style.border = palette::transparent;
    style.textSpacing = 8;
    // The results need no time line or tag, only texts and matched messages on a flat card; the
    // transparent border means that none is drawn.
    view->setItemDelegate(new HistoryCardDelegate(style, view));
    // render() makes one card for each result, with or without a session, so the row can be used
    // as an index. The range is still checked, and a result without a session does nothing when
    // tapped.
    const auto open = [this](const QModelIndex &index) {
        const QList<AiChatSessionSearchResponse> &results = m_cubit->state().results;
        if (index.row() < results.size() && results[index.row()].session)
            openHistorySession(*results[index.row()].session, m_cubit->avatarCode());
    };
    connect(view, &QListView::clicked, this, open);
    connect(view, &KitListView::entered, this, open);
    m_listPage = view;
    m_body->addWidget(view);
    column->addWidget(body, 1);
    connect(c, &HistoryChatSearchCubit::changed, this, &HistoryChatSearchScreen::render);
    render();
}

HistoryChatSearchScreen::~HistoryChatSearchScreen() { m_cubit->close(); }

// Names the page to show, and the order of the tests matters. A failed search leaves the earlier
// results in the state, so the error has to be asked before them or it would stay hidden. An error
// text that is set but empty means no error. Without results the keyword tells a field not yet
// used from a search without matches.
QString HistoryChatSearchScreen::shown() const
{
    const HistoryChatSearchState &s = m_cubit->state();
    if (s.isLoading)
        return QStringLiteral("loading");
    if (s.errorMessage && !s.errorMessage->isEmpty())
        return QStringLiteral("error");
    if (!s.results.isEmpty())
        return QStringLiteral("results");
    return s.keyword.isEmpty() ? QStringLiteral("hint") : QStringLiteral("noMatch");
}

// Rebuilds the cards from the state and then switches to the page that shown() names. The cards
// are replaced even while another page covers them, so the list never comes back with those of an
// older state.
void HistoryChatSearchScreen::render()
{
    const HistoryChatSearchState &s = m_cubit->state();
    QList<HistoryCard> cards;
    for (const AiChatSessionSearchResponse &r : s.results) {
        HistoryCard card;
        // Taken from the state and not from the field: the marked word then stays the one last due
        // for a search while the user types on.
        card.keyword = s.keyword;
        if (r.session) {
            const AiChatSession &session = *r.session;
            const QString title = session.summaryTitle ? *session.summaryTitle : orEmpty(session.title);
            const QString summary = session.summaryContent && session.summaryContent->content
                ? *session.summaryContent->content
                : orEmpty(session.lastAssistantMessage);
            card.texts = {{title, 15, 500, palette::ink, 0}, {summary, 13, 400, palette::secondaryText, 3}};
        }
        if (r.messages) {
            // A matched message without content keeps its place as an empty entry.
            for (const MatchedMessage &m : *r.messages)
                card.matched.append(orEmpty(m.content));
        }
        cards.append(card);
    }
    m_cards->setCards(std::move(cards));
    const QString what = shown();
    if (what == QLatin1String("loading")) {
        m_body->setCurrentIndex(0);
    } else if (what == QLatin1String("results")) {
        m_body->setCurrentWidget(m_listPage);
    } else if (what == QLatin1String("error")) {
        // The optional can be read without a test here, because shown() answers "error" only for
        // one that holds text.
        m_failure->setMessage(*s.errorMessage);
        m_body->setCurrentWidget(m_failure);
    } else {
        m_message->setText(what == QLatin1String("noMatch") ? QStringLiteral("未找到相关历史对话")
                                                             : QStringLiteral("请输入关键词搜索"));
        m_body->setCurrentWidget(m_message);
    }
}

// ---- the avatar history's search --------------------------------------------------------------

HistorySearchView::HistorySearchView(QString avatarCode, std::unique_ptr<HistorySearchCubit> cubit, QWidget *parent)
    : QWidget(parent), m_cubit(std::move(cubit))
{
    // A given holder goes first, then one registered with the locator, and last one made here. No
    // loading call follows, since HistorySearchCubit runs its first search in its constructor.
    if (!m_cubit && serviceLocator().isRegistered<HistorySearchCubit>())
        m_cubit = serviceLocator().make<HistorySearchCubit>(avatarCode);
    else if (!m_cubit)
        m_cubit = std::make_unique<HistorySearchCubit>(newRepository<AiChatRepository, AiChatRepositoryImpl>(), avatarCode);
    HistorySearchCubit *c = m_cubit.get();
    QVBoxLayout *column = searchColumn(this, QStringLiteral("搜索历史记录"), c, &m_bar);
    m_cards = new HistoryCardModel(this);
    m_list = cardList(m_cards, phoneCardStyle(), this);
    m_list->listView()->setAccessibleName(QStringLiteral("搜索结果"));
    m_list->setItemTapped([this](const QModelIndex &index) {
        const QList<AiChatSession> &records = m_cubit->state().records;
        // The records can shrink between the paint and the tap, as a refresh empties them at once;
        // a row past the end is ignored.
        if (index.row() < records.size())
            openHistorySession(records[index.row()], m_cubit->avatarCode());
    });
    // Both ways to a further page, the list's own and the one near the end, meet in load(), which
    // returns while a request is running or no more records are left.
    m_list->setCallbacks(holderCall(c, &HistorySearchCubit::refresh), holderCall(c, &HistorySearchCubit::loadMore));
    loadNearEnd(m_list->listView(), [c] { c->loadMore(); });
    column->addWidget(m_list, 1);
    connect(c, &StateHolder::changed, this, &HistorySearchView::render);
    render();
}

HistorySearchView::~HistorySearchView() { m_cubit->close(); }

// The search state's missing error becomes an empty text for the list. hasMore is worked out from
// the records and the total at each call, so it needs no upkeep of its own.
void HistorySearchView::render()
{
    const HistorySearchState &s = m_cubit->state();
    QList<HistoryCard> cards;
    for (const AiChatSession &r : s.records)
        cards.append(searchCard(r));
    m_cards->setCards(std::move(cards));
    m_list->setState({.isLoading = s.isLoading,
                      .errorMessage = s.errorMessage.value_or(QString()),
                      .hasMore = s.hasMore(),
                      .emptyText = QStringLiteral("未找到相关历史记录")});
}

// ---- the avatar history and key memories --------------------------------------------------------

namespace {

// The phone pages' frame: #F8F8F8, the centred title, the round back button.
QVBoxLayout *phoneFrame(QWidget *page, const QString &title, QWidget *rightView)
{
    QVBoxLayout *column = pageColumn(page, palette::barBackground);
    CustomNavigationBar::Options bar;
    bar.title = title;
    bar.rightView = rightView;
    bar.backButtonType = BackButtonType::circle;
    bar.onBack = [page] { closeScreen(page); };
    column->addWidget(new CustomNavigationBar(std::move(bar), page));
    return column;
}

// The desktop pages' frame: white, the title 24 px from the edges.
QVBoxLayout *desktopFrame(QWidget *page, const QString &title)
{
    QVBoxLayout *column = pageColumn(page, palette::white);
    // Only the top margin changes. The sides stay at 0 and the title carries its own 24 px, so
    // that the list below can use the full width.
    column->setContentsMargins(0, 24, 0, 0);
    auto *label = titleLabel(title, 16, page);
    label->setContentsMargins(24, 0, 24, 0);
    column->addWidget(label);
    return column;
}

// The avatar history's list over `cubit`: a tap opens the session, the end loads more.
BaseListView *historyList(HistoryCardModel *cards, HistoryCubit *cubit, std::optional<QString> code, bool desktop,
                          QWidget *page)
{
    BaseListView *list = cardList(cards, desktop ? desktopCardStyle(true) : phoneCardStyle(), page);
    list->listView()->setAccessibleName(QStringLiteral("历史记录"));
    if (desktop)
        list->setListPadding(QMargins(0, 16, 0, 8));
    // A weak pointer, because the holder does not always belong to the page: buildHistoryScreen()
    // leaves it to the route's scope. It may even be null from the start, and then taps and
    // loading do nothing.
    QPointer<HistoryCubit> holder(cubit);
    list->setItemTapped([holder, code](const QModelIndex &index) {
        // The row is compared with the state as it is at the tap, not as it was when the list was
        // built.
        if (holder && index.row() < holder->state().records.size())
            openHistorySession(holder->state().records[index.row()], code);
    });
    list->setCallbacks(holderCall(cubit, &HistoryCubit::refreshHistory), holderCall(cubit, &HistoryCubit::loadMoreHistory));
    loadNearEnd(list->listView(), [holder] {
        if (holder)
            holder->loadMoreHistory();
    });
    return list;
}

// Shared by the phone screen and the desktop page, which differ here only in the form of the time
// line and the size of the title.
void showHistory(const HistoryState &s, HistoryCardModel *cards, BaseListView *list, bool desktop)
{
    QList<HistoryCard> rows;
    for (const AiChatSession &r : s.records)
        rows.append(historyCard(r, desktop));
    cards->setCards(std::move(rows));
    list->setState({.isLoading = s.isLoading, .errorMessage = s.error, .hasMore = s.hasMore(),
                    .emptyText = QStringLiteral("暂无历史记录")});
}

// The key memories' list; on the desktop a tap shows the memory whole.
BaseListView *memoryList(HistoryCardModel *cards, KeyMemoryCubit *cubit, bool desktop, QWidget *page)
{
    BaseListView *list = cardList(cards, desktop ? desktopCardStyle(false) : phoneCardStyle(), page);
    list->listView()->setAccessibleName(QStringLiteral("关键记忆"));
    if (desktop) {
        list->setListPadding(QMargins(0, 16, 0, 8));
        QPointer<KeyMemoryCubit> holder(cubit);
        // The detail coroutine takes its memory by value, so a refresh behind the open dialog
        // cannot change what is shown.
        list->setItemTapped([holder](const QModelIndex &index) {
            if (holder && index.row() < holder->state().records.size())
                showMemoryDetail(holder->state().records[index.row()]);
        });
    }
    // The memories come in one piece: there is no second callback here, and showMemories() reports
    // hasMore as false to match.
    list->setCallbacks(holderCall(cubit, &KeyMemoryCubit::refresh), {});
    return list;
}

void showMemories(const KeyMemoryState &s, HistoryCardModel *cards, BaseListView *list, bool desktop)
{
    QList<HistoryCard> rows;
    for (const MemoryItem &m : s.records)
        rows.append(memoryCard(m, desktop));
    cards->setCards(std::move(rows));
    list->setState({.isLoading = s.isLoading, .errorMessage = s.error.value_or(QString()), .hasMore = false,
                    .emptyText = QStringLiteral("暂无关键记忆")});
}

// The given holder, else a new one for `code` (`started`: whether it was given).
std::unique_ptr<KeyMemoryCubit> memoryHolder(std::unique_ptr<KeyMemoryCubit> given, const std::optional<QString> &code,
                                             bool *started)
{
    *started = bool(given);
    // `started` was set above, before the pointer is given away; afterwards `given` would be null
    // in both cases. A given holder keeps the avatar code that it came with, and `code` goes only
    // into a new one.
    if (given)
        return given;
    auto made = std::make_unique<KeyMemoryCubit>(newRepository<MemoryRepository, MemoryRepositoryImpl>());
    made->avatarCode = code;
    return made;
}

}  // namespace

HistoryScreen::HistoryScreen(QString avatarCode, HistoryCubit *cubit, QWidget *parent)
    : QWidget(parent), m_avatarCode(std::move(avatarCode)), m_cubit(cubit)
{
    const QString code = m_avatarCode;
    // The search opens as a route of its own and takes the avatar code in its location, so the
    // lambda needs a copy of the code and no pointer to this screen.
    auto *search = new NavigationItem(QStringLiteral("assets/images/explore/icon_header_search.png"), [code] {
        if (AppRouter *router = AppRouter::root())
            router->push(routeLocation(QStringLiteral("/search_memory"), {{QStringLiteral("avatarCode"), code}}));
    });
    search->setToolTip(QStringLiteral("搜索历史记录"));
    search->setAccessibleName(QStringLiteral("搜索历史记录"));
    auto *right = new QWidget;
    auto *rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 16, 0);
    rightRow->addWidget(search);
    QVBoxLayout *column = phoneFrame(this, QStringLiteral("历史记录"), right);
    m_cards = new HistoryCardModel(this);
    m_list = historyList(m_cards, cubit, m_avatarCode, false, this);
    column->addWidget(m_list, 1);
    // The holder may be null. historyList() copes with that, render() then leaves the list as it
    // is, and only the connection has to be skipped.
    if (cubit)
        connect(cubit, &StateHolder::changed, this, &HistoryScreen::render);
    render();
}

void HistoryScreen::render()
{
    if (m_cubit)
        showHistory(m_cubit->state(), m_cards, m_list, false);
}

QWidget *buildHistoryScreen(const QString &avatarCode, RouteScope &scope)
{
    // The route's scope owns the holder, which is why HistoryScreen keeps no owning pointer and
    // has no closing destructor. The avatar code must be set before loading starts. A change that
    // comes before the screen exists is not lost, because its constructor draws the current state.
    auto *cubit = scope.own(new HistoryCubit(newRepository<AiChatRepository, AiChatRepositoryImpl>()));
    cubit->avatarCode = avatarCode;
    cubit->loadHistory(true);
    return new HistoryScreen(avatarCode, cubit);
}

KeyMemoryView::KeyMemoryView(QString avatarCode, std::unique_ptr<KeyMemoryCubit> cubit, QWidget *parent)
    : QWidget(parent)
{
    bool started = false;
    m_cubit = memoryHolder(std::move(cubit), std::optional<QString>(avatarCode), &started);
    QVBoxLayout *column = phoneFrame(this, QStringLiteral("关键记忆"), nullptr);
    m_cards = new HistoryCardModel(this);
    m_list = memoryList(m_cards, m_cubit.get(), false, this);
    column->addWidget(m_list, 1);
    // Connected and drawn before the refresh below, so that the start of loading is seen as well
    // as its result.
    connect(m_cubit.get(), &StateHolder::changed, this, &KeyMemoryView::render);
    render();
    if (!started)
        m_cubit->refresh();
}

KeyMemoryView::~KeyMemoryView() { m_cubit->close(); }

void KeyMemoryView::render() { showMemories(m_cubit->state(), m_cards, m_list, false); }

HistoryPage::HistoryPage(std::optional<QString> selectedAvatarCode, std::unique_ptr<HistoryCubit> cubit, QWidget *parent)
    : QWidget(parent), m_code(std::move(selectedAvatarCode)), m_cubit(std::move(cubit))
{
    const bool started = bool(m_cubit);
    if (!m_cubit) {
        m_cubit = std::make_unique<HistoryCubit>(newRepository<AiChatRepository, AiChatRepositoryImpl>());
        m_cubit->avatarCode = m_code;
    }
    QVBoxLayout *column = desktopFrame(this, QStringLiteral("历史记录"));
    // The search needs an avatar to search in, so without a selected one the pill is left out and
    // the list follows the title directly.
    if (m_code) {
        const QString code = *m_code;
        m_search = new HistorySearchPill(QStringLiteral("搜索"), 36, palette::historySearchBox, [code] {
            PlatformUtils::showPageByPlatform<QString>(new HistorySearchView(code));
        }, this);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(24, 16, 24, 0);
        row->addWidget(m_search);
        column->addLayout(row);
    }
    m_cards = new HistoryCardModel(this);
    m_list = historyList(m_cards, m_cubit.get(), m_code, true, this);
    column->addWidget(m_list, 1);
    connect(m_cubit.get(), &StateHolder::changed, this, &HistoryPage::render);
    render();
    // A given holder is shown as it stands; only the one made above still has to fetch its first
    // page.
    if (!started)
        m_cubit->loadHistory(true);
}

HistoryPage::~HistoryPage() { m_cubit->close(); }

void HistoryPage::render() { showHistory(m_cubit->state(), m_cards, m_list, true); }

KeyMemoryPage::KeyMemoryPage(std::optional<QString> selectedAvatarCode, std::unique_ptr<KeyMemoryCubit> cubit,
                             QWidget *parent)
    : QWidget(parent)
{
    bool started = false;
    // `started` comes back false when no holder was given, and the refresh at the end depends on
    // it.
    m_cubit = memoryHolder(std::move(cubit), selectedAvatarCode, &started);
    QVBoxLayout *column = desktopFrame(this, QStringLiteral("关键记忆"));
    m_cards = new HistoryCardModel(this);
    m_list = memoryList(m_cards, m_cubit.get(), true, this);
    column->addWidget(m_list, 1);
    connect(m_cubit.get(), &StateHolder::changed, this, &KeyMemoryPage::render);
    render();
    if (!started)
        m_cubit->refresh();
}

KeyMemoryPage::~KeyMemoryPage() { m_cubit->close(); }

void KeyMemoryPage::render() { showMemories(m_cubit->state(), m_cards, m_list, true); }

// ---- the memory detail dialog ---------------------------------------------------------------

namespace {

constexpr int kDetailWidth = 400;

// Used for the label and again for measuring the height, so the space reserved fits the title
// really shown, including the general one for a memory without a name.
QString detailTitle(const MemoryItem &m)
{
    const QString name = memoryText(m, u"name");
    return name.isEmpty() ? QStringLiteral("记忆详情") : name;
}

}  // namespace

// Title on top, the text in a scroll area and the close button below it. Only the middle part
// scrolls, so the button stays in reach however long the memory is. The margins, gaps and fonts
// set here are repeated in preferredHeight() and have to be changed in both places.
MemoryDetailCard::MemoryDetailCard(const MemoryItem &memory, QWidget *parent) : QWidget(parent)
{
    fillBackground(this, palette::white);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    m_title = titleLabel(detailTitle(memory), 17, this);
    m_title->setWordWrap(true);
    column->addWidget(m_title);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The labels wrap at the width of the area, so there is nothing to reach sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long memory scrolls by keys, so the text shows the ring while it has them.
    addFocusRingLayer(scroll, 8);
    auto *body = new QWidget;
    fillBackground(body, palette::white);
    auto *text = new QVBoxLayout(body);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(8);
    const QString type = memoryText(memory, u"type_name");
    // Without a type no label is made at all, which also saves the gap; typeLine() answers with an
    // empty text then.
    if (!type.isEmpty()) {
        m_type = new QLabel(QStringLiteral("类型: ") + type, body);
        m_type->setFont(AppFonts::font(13));
        QPalette pal = m_type->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(palette::textGrey));
        m_type->setPalette(pal);
        m_type->setWordWrap(true);
        text->addWidget(m_type);
    }
    const QString content = memoryText(memory, u"content");
    if (!content.isEmpty()) {
        auto *label = new QLabel(content, body);
        // Left to itself a QLabel guesses whether a text is markup. A memory that contains tags is
        // shown letter by letter instead.
        label->setTextFormat(Qt::PlainText);
        label->setFont(AppFonts::font(14));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->addWidget(label);
    }
    // Takes up the spare height, so that a short memory stays at the top and its labels are not
    // spread over the area.
    text->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto *close = new PrimaryButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("memoryDetailClose"));
    close->setFixedSize(88, 36);
    connect(close, &QPushButton::clicked, this, [this] { PageDialog::pop(this); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);
}

QString MemoryDetailCard::title() const { return m_title->text(); }

QString MemoryDetailCard::typeLine() const { return m_type ? m_type->text() : QString(); }

int MemoryDetailCard::preferredHeight(const MemoryItem &memory)
{
    // The two side margins of 24 px leave 352 px for the text, and the wrapped lines have to be
    // measured at exactly that width.
    const int inner = kDetailWidth - 48;
    int h = 20 + wrappedHeight(detailTitle(memory), AppFonts::font(17, 700), inner, 0) + 12;
    const QString type = memoryText(memory, u"type_name");
    // Each part adds its own gap. With a title of 24 px, a type line of 18 and a content of 40: 20
    // + 24 + 12 = 56, then 18 + 8 = 82 in all, then 122 with the content.
    if (!type.isEmpty())
        h += wrappedHeight(QStringLiteral("类型: ") + type, AppFonts::font(13), inner, 0) + 8;
    h += wrappedHeight(memoryText(memory, u"content"), AppFonts::font(14), inner, 0);
    // The gap above the button, the button, the bottom margin and 8 px to spare make 72, so the
    // example ends at 194.
    h += 12 + 36 + 16 + 8;
    // The example stays at 194. Without its type line it would come to 168 and be raised to 180; a
    // long memory stops at 520 and scrolls inside the dialog.
    return std::clamp(h, 180, 520);
}

// The parameter is a copy that lives in the coroutine, so the caller may drop its own at once. The
// height is fixed before the dialog opens and measured from the same memory that the card is built
// from.
QCoro::Task<> showMemoryDetail(MemoryItem memory)
{
    const int height = MemoryDetailCard::preferredHeight(memory);
    co_await PlatformUtils::showPage(new MemoryDetailCard(memory), kDetailWidth, height);
}

}  // namespace app
