/*
 * Provides a draggable header strip, a search row and a conversation list with paging and sliding
 * row actions. Data for the list enters through DesktopConversationBar::setData, which fills the
 * model; the delegate paints each row straight from the model's item and asks the view for the
 * row's slide, images and reserved room. User input goes the other way, from taps and slide
 * actions to callbacks handed over at construction. View and delegate cast their model to
 * ConversationListModel unchecked, so they work with that model alone. The selected conversation
 * is kept in the model by id, not by row.
 */
#include "app/ui/kit/desktop_bars.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/group_avatar.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QWindow>

#include <cmath>

namespace app::ui {

// ---- header -------------------------------------------------------------------------

DesktopHeaderBar::DesktopHeaderBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(72);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(8);
    row->addWidget(new IconView(QStringLiteral("assets/images/launch_icon.png"), 40, std::nullopt, this));
    auto *name = new QLabel(QStringLiteral("Mirelo"), this);
    QFont font = AppFonts::font(18, 900);
    // Replaces the family chosen by AppFonts::font with these two, tried in order, while size and
    // weight stay.
    font.setFamilies({QStringLiteral("Noto Sans SC"), QStringLiteral("Noto Sans CJK SC")});
    name->setFont(font);
    QPalette pal = name->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(palette::ink));
    name->setPalette(pal);
    row->addWidget(name);
    row->addStretch(1);
    setAccessibleName(QStringLiteral("Mirelo"));
}

void DesktopHeaderBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(palette::barBackground));
    p.fillRect(QRectF(0, height() - 1.2, width(), 1.2), QColor::fromRgba(palette::barBorder));
}

void DesktopHeaderBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The handle is null until the top-level window has a native window, hence the check. The
    // signal below goes out in either case, so a listener learns of the press even if no system
    // move was started.
    if (QWindow *handle = window()->windowHandle())
        handle->startSystemMove();
    Q_EMIT moveRequested();
}

// ---- search -------------------------------------------------------------------------

namespace {

class AddButton : public IconView {
public:
    AddButton(std::function<void()> onAdd, QWidget *parent)
        : IconView(QStringLiteral("assets/images/nav/nav_add.png"), 24, QColor::fromRgba(palette::iconDark), parent),
          m_onAdd(std::move(onAdd))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("创建群聊"));
        setToolTip(QStringLiteral("创建群聊"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A release outside the icon is ignored, which lets the user back out by dragging off
        // before letting go.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onAdd)
            m_onAdd();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_onAdd)
            m_onAdd();
        else
            IconView::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent *e) override
    {
        IconView::paintEvent(e);
        if (showsFocusRing(this)) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
            // The 1.5 px pen is centred on the outline, so insetting by half of it, 0.75, keeps
            // the ring from being clipped at the widget's edge.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        }
    }

private:
    std::function<void()> m_onAdd;
};

// The pill around the field and the search symbol.
class SearchBox : public QWidget {
public:
    explicit SearchBox(QWidget *parent) : QWidget(parent) { setFixedHeight(44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(palette::searchFill));
        // Radius 22 is half the fixed height of 44, which makes the ends full half circles.
        p.drawRoundedRect(QRectF(rect()), 22, 22);
    }
};

class SearchSymbol : public QWidget {
public:
    explicit SearchSymbol(QWidget *parent) : QWidget(parent) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(palette::searchFill));
        p.drawEllipse(QRectF(rect()));
        KitIcons::paint(p, QRectF(5, 5, 20, 20), QStringLiteral("search"), QColor::fromRgba(palette::iconDark));
    }
};

}  // namespace

DesktopSearchBar::DesktopSearchBar(const QString &hintText, std::function<void(const QString &)> onChanged,
                                   std::function<void()> onAdd, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(68);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);

    auto *box = new SearchBox(this);
    auto *inner = new QHBoxLayout(box);
    inner->setContentsMargins(16, 0, 16, 0);
    inner->setSpacing(4);
    m_field = new QLineEdit(box);
    m_field->setFrame(false);
    m_field->setPlaceholderText(hintText);
    m_field->setFont(AppFonts::font(16));
    m_field->setAccessibleName(hintText);
    QPalette pal = m_field->palette();
    // A transparent base lets the pill painted by SearchBox show through the field.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(palette::hintText));
    pal.setColor(QPalette::Text, QColor::fromRgba(palette::ink));
    m_field->setPalette(pal);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    inner->addWidget(m_field, 1);
    inner->addWidget(new SearchSymbol(box));
    pressesReachField(box, m_field);
    row->addWidget(box, 1);
    // textChanged fires for typed and programmatic changes alike, so setting the field's text from
    // code also reaches onChanged.
    if (onChanged)
        connect(m_field, &QLineEdit::textChanged, this, [onChanged](const QString &text) { onChanged(text); });

    m_add = new AddButton(std::move(onAdd), this);
    row->addWidget(m_add);
}

// ---- conversation list --------------------------------------------------------------

QStringList ConversationBarItem::memberPictures() const
{
    // Members without a picture are skipped, so the result can be shorter than the group: two URLs
    // around a missing one give two entries. A missing member list gives an empty result.
    QStringList out;
    if (groupMemberUrls) {
        for (const auto &url : *groupMemberUrls) {
            if (url)
                out.append(*url);
        }
    }
    return out;
}

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be one of the items, has no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const ConversationBarItem &item = m_items.at(index.row());
    // The fallbacks stand in for a missing value alone; a name that is present but empty is
    // returned as it is. The delegate reads items directly and bypasses this method, so these
    // roles serve other readers such as assistive tools.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return item.avatarName.value_or(QStringLiteral("未知名称"));
    if (role == Qt::AccessibleDescriptionRole)
        return item.lastSessionTitle.value_or(QStringLiteral("暂无对话"));
    return {};
}

void ConversationListModel::setItems(QList<ConversationBarItem> items)
{
    // Identical data sends no signal, so handing over unchanged conversations again causes no
    // repaint from here.
    if (items == m_items)
        return;
    // The same ids in the same order mean that just the contents changed, and dataChanged lets the
    // view keep its scroll position and current row; anything else resets the model. Ids 1, 2 with
    // a new unread count go the first way, 2, 1 the second. Rows without an id count as equal to
    // each other.
    bool sameRows = items.size() == m_items.size();
    for (qsizetype i = 0; sameRows && i < items.size(); ++i)
        sameRows = items[i].id == m_items[i].id;
    if (sameRows) {
        m_items = std::move(items);
        // The list can't be empty here: two empty lists are equal and have already returned, so
        // the last index is valid.
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
        return;
    }
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void ConversationListModel::setSelectedId(std::optional<qint64> id)
{
    if (m_selected == id)
        return;
    m_selected = id;
    // The whole range is announced because the rows of the old and new id are not looked up. An
    // empty list has no first or last index to name.
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

ConversationListView::ConversationListView(QWidget *parent) : SlidableListView(2, 50, parent)
{
    // The image source gets a callback that repaints the whole viewport, as it has no notion of
    // which row a picture belongs to.
    m_images = new ImageSource([this] { viewport()->update(); }, this);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("对话列表"));
}

QString ConversationListView::keyOf(int row) const
{
    const auto *m = static_cast<const ConversationListModel *>(model());
    const auto &id = m->at(row).id;
    // The '#' keeps row keys apart from ids: id 7 gives "7", while row 7 without an id gives "#7".
    // The fallback is tied to the position, so it can mean another conversation once rows move.
    return id ? QString::number(*id) : QLatin1Char('#') + QString::number(row);
}

QList<SlidableActionConfig> ConversationListView::actionsFor(int row)
{
    const auto *m = static_cast<const ConversationListModel *>(model());
    // Copied so that the callbacks below still carry this conversation if the model changes before
    // one of them runs. m_actions is read when they run, so replaced actions also apply to
    // callbacks already handed out.
    const ConversationBarItem item = m->at(row);
    auto pin = [this, item] {
        if (m_actions.onPin)
            m_actions.onPin(item);
    };
    auto del = [this, item] {
        if (m_actions.onDelete)
            m_actions.onDelete(item);
    };
    return item.pinned() ? SlidableActionItem::unpinWithDeleteActions(del, pin)
                         : SlidableActionItem::topWithDeleteActions(del, pin);
}

void ConversationListView::setTrailingReserve(int row, int width)
{
    if (row == m_reserveRow && width == m_reserveWidth)
        return;
    const auto repaint = [this](int r) {
        // The remembered row may be gone after the model shrank, and a negative row means none, so
        // the range is checked before an index is made.
        if (r >= 0 && r < model()->rowCount())
            viewport()->update(visualRect(model()->index(r, 0)));
    };
    // Both rows need a repaint: the old one gets its time and badge back, the new one gives them
    // up.
    repaint(m_reserveRow);
    m_reserveRow = row;
    m_reserveWidth = row >= 0 ? width : 0;
    repaint(m_reserveRow);
}

void ConversationListView::leaveEvent(QEvent *event)
{
    // Repaints so that the row last under the pointer can lose its hover tint.
    viewport()->update();
    SlidableListView::leaveEvent(event);
}

ConversationDelegate::ConversationDelegate(ConversationListView *view) : QStyledItemDelegate(view), m_view(view) {}

QSize ConversationDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), kItemHeight + 1);  // and the divider
}

void ConversationDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const ConversationListModel *>(index.model());
    const ConversationBarItem &item = model->at(index.row());
    const QRectF row = option.rect;
    // The view uses one painter for its rows, so the hints, pens, brushes and fonts set below must
    // not leak into the next one.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);

    // Fills the unshifted row, so the pinned tint stays in place while the content slides.
    if (item.pinned())
        p->fillRect(row, QColor::fromRgba(palette::pinnedRow));

    // Null when the row has no slide state; the content then stays unshifted and no action strip
    // is painted.
    const SlideController *slide = m_view->existingSlide(index.row());
    const QRectF body(row.left(), row.top(), row.width(), kItemHeight);
    qreal shift = 0;
    if (slide) {
        paintActionStrip(*p, body, *slide, m_view->actionsFor(index.row()));
        shift = slide->contentShift();
    }
    const QRectF content = body.translated(shift, 0);
    // The check on item.id matters: two empty optionals compare equal, so without it rows lacking
    // an id would light up whenever nothing is selected.
    const bool selected = item.id && model->selectedId() == item.id;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected)
        p->fillRect(content, QColor::fromRgba(palette::selectedConversation));
    else if (hovered)
        p->fillRect(content, AppColors::black05());
    if ((option.state & QStyle::State_HasFocus) && showsFocusRing(m_view)) {
        p->setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
        p->drawRect(content.adjusted(1, 1, -1, -1));
    }

    // Avatar, centred in the item.
    const QRectF avatar(content.left() + 24, content.center().y() - 24, 48, 48);
    if (item.showsGroupAvatar())
        GroupAvatar::paint(*p, avatar, item.memberPictures(), 1, Qt::white, m_view->images());
    else
        paintRoundPortrait(*p, avatar, item.avatarUrl.value_or(QString()), m_view->images());

    // Time and badge, right-aligned; controls laid over the row's end take their place.
    const int reserve = m_view->trailingReserve(index.row());
    // The clock is read at each paint, so the label reflects the day on which the row was last
    // painted.
    const QString time = reserve > 0 ? QString() : DesktopConversationBar::formatTime(item.lastConversationTime);
    const QFont timeFont = AppFonts::font(14);
    const QFontMetricsF timeMetrics(timeFont);
    const QString badge = reserve > 0 ? QString() : DesktopConversationBar::badgeText(item.unreadCount);
    const QFont badgeFont = AppFonts::font(10);
    const QFontMetricsF badgeMetrics(badgeFont);
    // A short text gets a 16 px circle, a longer one a pill: an advance of 6 plus 8 is 14 and is
    // raised to 16, while an advance of 18 gives 26. Without a badge, 16 still counts toward the
    // column width.
    const qreal badgeWidth = badge.isEmpty() ? 16 : std::max<qreal>(16, badgeMetrics.horizontalAdvance(badge) + 8);
    const qreal columnWidth = std::max(timeMetrics.horizontalAdvance(time), badgeWidth);
    const qreal right = content.right() - 24;
    // The badge's 16 px and the gap of 8 count even without a badge, so the time sits at the same
    // height whether or not a row has unread messages.
    const qreal columnHeight = timeMetrics.height() + 8 + 16;
    const qreal columnTop = content.center().y() - columnHeight / 2;
    p->setFont(timeFont);
    p->setPen(QColor::fromRgba(palette::secondaryText));
    p->drawText(QRectF(right - columnWidth, columnTop, columnWidth, timeMetrics.height()),
                Qt::AlignRight | Qt::AlignVCenter, time);
    if (!badge.isEmpty()) {
        const QRectF pill(right - badgeWidth, columnTop + timeMetrics.height() + 8, badgeWidth, 16);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(palette::badge));
        p->drawRoundedRect(pill, 8, 8);
        p->setFont(badgeFont);
        p->setPen(Qt::white);
        p->drawText(pill, Qt::AlignCenter, badge);
    }

    // Name and last title, in the room between.
    const qreal textLeft = avatar.right() + 12;
    // Take an unshifted 320 px row with a time 40 px wide: the column spans 256 to 296 and the
    // text ends at 248, leaving 164 px from its start at 84. With a reserve of 80 the text ends at
    // 240 instead.
    const qreal textRight = reserve > 0 ? content.right() - reserve : right - columnWidth - 8;
    // In a very narrow row the end can fall left of the start; zero keeps a negative width out of
    // the rectangles and the eliding.
    const qreal textWidth = std::max<qreal>(0, textRight - textLeft);
    const QFont nameFont = AppFonts::font(14, 500);
    const QFont titleFont = AppFonts::font(13);
    const QFontMetricsF nameMetrics(nameFont), titleMetrics(titleFont);
    const qreal textHeight = nameMetrics.height() + 4 + titleMetrics.height();
    const qreal textTop = content.center().y() - textHeight / 2;
    p->setFont(nameFont);
    p->setPen(QColor::fromRgba(palette::iconDark));
    p->drawText(QRectF(textLeft, textTop, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(item.avatarName.value_or(QStringLiteral("未知名称")), Qt::ElideRight, textWidth));
    p->setFont(titleFont);
    p->setPen(QColor::fromRgba(palette::secondaryText));
    p->drawText(QRectF(textLeft, textTop + nameMetrics.height() + 4, textWidth, titleMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(item.lastSessionTitle.value_or(QStringLiteral("暂无对话")), Qt::ElideRight,
                                        textWidth));

    // The divider stays put while the row slides.
    p->fillRect(QRectF(row.left(), row.top() + kItemHeight, row.width(), 1), AppColors::divider1());
    p->restore();
}

DesktopConversationBar::DesktopConversationBar(Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    m_stack = new QStackedLayout(this);
    m_loggedOut = new UnauthenticatedView(QStringLiteral("登录后查看您的对话"), QString(), {}, this);
    m_stack->addWidget(m_loggedOut);

    m_model = new ConversationListModel(this);
    // Created without a parent and then passed to BaseListView. The delegate must get this same
    // view, since it reads slides, images and the reserve from it while painting.
    m_view = new ConversationListView;
    m_delegate = new ConversationDelegate(m_view);
    m_list = new BaseListView(m_model, m_delegate, this, m_view);
    m_view->setActions({m_callbacks.onPin, m_callbacks.onDelete});
    m_list->setItemTapped([this](const QModelIndex &index) {
        // Guards at() against an index whose row lies past the current items.
        if (m_callbacks.onSelect && index.row() < m_model->rowCount())
            m_callbacks.onSelect(m_model->at(index.row()));
    });
    m_stack->addWidget(m_list);
    // Runs last, as setData uses the stack, the model and the list built above.
    setData({});
}

bool DesktopConversationBar::showsLoggedOut() const { return m_stack->currentWidget() == m_loggedOut; }

void DesktopConversationBar::setData(Data data)
{
    // Logged out, just the page switches: the model, list state and paging callbacks keep what
    // they had until the next logged-in call.
    if (!data.loggedIn) {
        m_stack->setCurrentWidget(m_loggedOut);
        return;
    }
    m_model->setSelectedId(data.selectedId);
    m_model->setItems(std::move(data.conversations));
    // Empty callbacks switch paging off, and hasMore is masked below to match, so the list is not
    // told of further pages it has no callback to fetch.
    if (data.pagingAllowed)
        m_list->setCallbacks(m_callbacks.onRefresh, m_callbacks.onLoadMore);
    else
        m_list->setCallbacks({}, {});
    m_list->setState({data.loading, data.errorMessage, data.pagingAllowed && data.hasMore, QStringLiteral("暂无对话")});
    m_stack->setCurrentWidget(m_list);
}

QString DesktopConversationBar::formatTime(const std::optional<QString> &text, const QDateTime &now)
{
    if (!text || text->isEmpty())
        return {};
    // The text holds milliseconds since the epoch. Text that doesn't parse, including digits
    // beyond the qint64 range, leaves ok false and is read as now; a number that parses but passes
    // the limit gives an empty string.
    bool ok = false;
    const qint64 ms = text->trimmed().toLongLong(&ok);
    // Not a number: the present moment, as the time utility reads it.
    // Beyond 100,000,000 days either side of the epoch a time is not shown.
    constexpr qint64 kLimitMs = 8'640'000'000'000'000;
    if (ok && (ms > kLimitMs || ms < -kLimitMs))
        return {};
    // The result is in local time, so with a local now, as the one-argument overload passes, the
    // comparisons below follow the user's calendar days and not spans of 24 hours.
    const QDateTime at = ok ? QDateTime::fromMSecsSinceEpoch(ms) : now;
    if (!at.isValid() || !at.date().isValid())
        return {};
    const QDate day = at.date();
    const QDate today = now.date();
    if (day == today)
        return at.toString(QStringLiteral("HH:mm"));
    // The calendar day before, also across a daylight-saving change.
    if (day == today.addDays(-1))
        return QStringLiteral("昨天");
    // Month and day without padding or year, so month 3, day 5 gives "3/5" whichever year it falls
    // in. Days after today land here too.
    return QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
}

QString DesktopConversationBar::formatTime(const std::optional<QString> &text)
{
    // Supplies the current time; the other overload takes it as a parameter, so its result can be
    // reproduced for a fixed moment.
    return formatTime(text, QDateTime::currentDateTime());
}

QString DesktopConversationBar::badgeText(std::optional<qint64> unreadCount)
{
    // A missing, zero or negative count gives an empty string, which the delegate takes as the
    // sign to draw no pill.
    if (!unreadCount || *unreadCount <= 0)
        return {};
    // 99 is shown as it is and 100 becomes "99+", so the text stays within three characters and
    // the pill within a small width.
    return *unreadCount >= 100 ? QStringLiteral("99+") : QString::number(*unreadCount);
}

}  // namespace app::ui
