/*
 * Supplies the models, list view and delegates that draw history as rows and cards. A session row
 * can be deleted by sliding, by a pill shown under the mouse or with the Delete key, and all three
 * use the action from actionsFor. The view works out where the pill lies, and the row delegate
 * asks it while painting, so the drawn pill and the clickable one agree. Cards vary in height: one
 * layout routine both measures and paints them, and a change of viewport width makes the view lay
 * its items out again. The view and delegates cast the model without a check, so they need exactly
 * these model classes.
 */
#include "app/presentation/history/history_rows.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/wrapped_text.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QPainterPath>

namespace app {

using namespace ui;

// Counts code points rather than UTF-16 units, so an emoji stored as a surrogate pair is not cut
// in half. A title of 20 points stays whole; one of 21 becomes its first 20 and three dots.
QString cutSessionTitle(const QString &title)
{
    const QList<uint> points = title.toUcs4();
    if (points.size() <= 20)
        return title;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), 20) + QStringLiteral("...");
}

// The list is flat: a valid parent has no children.
int SessionRowModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant SessionRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const SessionRowItem &item = m_items.at(index.row());
    // Screen readers get the same text as the display role: the title, then the time if there is
    // one.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return item.time.isEmpty() ? item.title : item.title + QStringLiteral("，") + item.time;
    return {};
}

void SessionRowModel::setItems(QList<SessionRowItem> items)
{
    // A reset makes the view drop its selection and current row, so an equal list leaves the model
    // alone.
    if (items == m_items)
        return;
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

SessionRowListView::SessionRowListView(std::function<void(const SessionRowItem &)> onDelete, QWidget *parent)
    : SlidableListView(1, 80, parent), m_onDelete(std::move(onDelete))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("历史对话"));
}

// A row without an id is keyed by its position, row 3 as "#3"; such a key belongs to the place and
// not to the session.
QString SessionRowListView::keyOf(int row) const
{
    const QString &id = static_cast<const SessionRowModel *>(model())->at(row).id;
    return id.isEmpty() ? QLatin1Char('#') + QString::number(row) : id;
}

// Empty unless the pill is to be shown on this row, which callers use as the test for it. The row
// has to be the hovered one and still exist, since the model may have shrunk after the hover was
// noted.
QRect SessionRowListView::hoverDeleteRect(int row) const
{
    if (row < 0 || row != m_hoverRow || row >= model()->rowCount())
        return {};
    // A row that has slid already shows its action strip, so the pill gives way.
    if (const SlideController *slide = existingSlide(row); slide && slide->contentShift() != 0)
        return {};
    const QRect r = visualRect(model()->index(row, 0));
    constexpr int w = 52, h = 26;
    // QRect::right() is the last pixel inside, hence the + 1. The pill ends 12 pixels inside the
    // card's right edge and is centred on the card's height, not on the row with its gap.
    const int right = r.right() + 1 - SessionRowDelegate::kSideMargin - 12;
    return QRect(right - w, r.top() + (SessionRowDelegate::kRowHeight - h) / 2, w, h);
}

bool SessionRowListView::onHoverDelete(QPoint pos) const
{
    return hoverDeleteRect(indexAt(pos).row()).contains(pos);
}

void SessionRowListView::setHoverRow(int row)
{
    if (row == m_hoverRow)
        return;
    m_hoverRow = row;
    // The whole viewport is repainted because both the row left and the row entered change.
    viewport()->update();
}

void SessionRowListView::mousePressEvent(QMouseEvent *event)
{
    // A press on the pill is kept from the base class, and the flag holds back the moves and the
    // release that follow, so the base does not see half a gesture.
    m_pressOnDelete = event->button() == Qt::LeftButton && onHoverDelete(event->position().toPoint());
    if (!m_pressOnDelete)
        SlidableListView::mousePressEvent(event);
}

void SessionRowListView::mouseMoveEvent(QMouseEvent *event)
{
    // With a button held no row counts as hovered, which takes the pill away during a drag.
    setHoverRow(event->buttons() == Qt::NoButton ? indexAt(event->position().toPoint()).row() : -1);
    if (!m_pressOnDelete)
        SlidableListView::mouseMoveEvent(event);
}

void SessionRowListView::mouseReleaseEvent(QMouseEvent *event)
{
    // Reads and clears the flag in one step, so the next gesture starts clean whichever way this
    // one ends.
    if (!std::exchange(m_pressOnDelete, false)) {
        SlidableListView::mouseReleaseEvent(event);
        return;
    }
    const int row = indexAt(event->position().toPoint()).row();
    // The release must land on a pill that is still showing. A hit also proves the row valid,
    // which actionsFor needs for its unchecked lookup.
    if (onHoverDelete(event->position().toPoint())) {
        const QList<SlidableActionConfig> actions = actionsFor(row);
        if (!actions.isEmpty() && actions.first().onTap)
            actions.first().onTap();
    }
}

void SessionRowListView::leaveEvent(QEvent *event)
{
    setHoverRow(-1);
    SlidableListView::leaveEvent(event);
}

void SessionRowListView::keyPressEvent(QKeyEvent *event)
{
    // The key acts on the current row, not on the hovered one.
    if (event->key() == Qt::Key_Delete && currentIndex().isValid()) {
        const QList<SlidableActionConfig> actions = actionsFor(currentIndex().row());
        if (!actions.isEmpty() && actions.first().onTap)
            actions.first().onTap();
        return;
    }
    SlidableListView::keyPressEvent(event);
}

// Builds the actions anew at each call. The row must be valid.
QList<SlidableActionConfig> SessionRowListView::actionsFor(int row)
{
    const SessionRowItem item = static_cast<const SessionRowModel *>(model())->at(row);
    // The item is captured by value, so the action still names the right session if the model
    // changes before it is tapped.
    return SlidableActionItem::deleteActions([this, item] {
        if (m_onDelete)
            m_onDelete(item);
    });
}

SessionRowDelegate::SessionRowDelegate(SessionRowListView *view) : QStyledItemDelegate(view), m_view(view) {}

QSize SessionRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The gap is part of the row's height; paint leaves it empty below the card.
    return QSize(option.rect.width(), kRowHeight + kGap);
}

void SessionRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const SessionRowItem &item = static_cast<const SessionRowModel *>(index.model())->at(index.row());
    const QRectF row(option.rect.left() + kSideMargin, option.rect.top(), option.rect.width() - 2 * kSideMargin,
                     kRowHeight);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(row, 10, 10);
    // Clips to the resting card, so neither the strip nor the shifted card shows outside its
    // rounded shape.
    p->setClipPath(clip);
    qreal shift = 0;
    // The strip goes first and the card over it, so only the part the slide has uncovered is
    // visible.
    if (const SlideController *slide = m_view->existingSlide(index.row())) {
        paintActionStrip(*p, row, *slide, m_view->actionsFor(index.row()));
        shift = slide->contentShift();
    }
    const QRectF card = row.translated(shift, 0);
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, 10, 10);
    p->fillPath(cardPath, QColor::fromRgba(palette::historyRow));
    if (option.state & QStyle::State_MouseOver)
        p->fillPath(cardPath, AppColors::black05());
    // The focus ring follows the shifted card and must not be cut at the resting card's edge.
    p->setClipping(false);
    if ((option.state & QStyle::State_HasFocus) && showsFocusRing(m_view)) {
        p->setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
        p->setBrush(Qt::NoBrush);
        // Inset by half the pen's 1.5 width, so the stroke stays within the card.
        p->drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
    const QFont timeFont = AppFonts::font(12);
    const QFontMetricsF timeMetrics(timeFont);
    const QRect hoverDelete = m_view->hoverDeleteRect(index.row());
    // The pill spans 64 to 12 pixels from the card's right edge, while the inner area ends at 16.
    // Of its 52 pixels 48 therefore lie inside, which is the width kept from the title.
    const qreal timeWidth = hoverDelete.isEmpty() ? timeMetrics.horizontalAdvance(item.time) : hoverDelete.width() - 4;
    const QRectF inner = card.adjusted(16, 0, -16, 0);
    if (hoverDelete.isEmpty()) {
        p->setFont(timeFont);
        p->setPen(QColor::fromRgba(palette::historyTime));
        p->drawText(QRectF(inner.right() - timeWidth, inner.top(), timeWidth, inner.height()),
                    Qt::AlignRight | Qt::AlignVCenter, item.time);
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(palette::actionDelete));
        p->drawRoundedRect(QRectF(hoverDelete), hoverDelete.height() / 2.0, hoverDelete.height() / 2.0);
        p->setFont(AppFonts::font(12, 500));
        p->setPen(Qt::white);
        p->drawText(QRectF(hoverDelete), Qt::AlignCenter, QStringLiteral("删除"));
    }
    const QFont titleFont = AppFonts::font(14, 500);
    // With 300 inside and a time 40 wide the title gets 300 - 40 - 8 = 252. It stops at 0 in a
    // very narrow row, and without a time the gap of 8 goes too.
    const qreal titleWidth = std::max<qreal>(0, inner.width() - timeWidth - (item.time.isEmpty() ? 0 : 8));
    p->setFont(titleFont);
    p->setPen(QColor::fromRgba(palette::titleText));
    p->drawText(QRectF(inner.left(), inner.top(), titleWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(titleFont).elidedText(item.title, Qt::ElideRight, titleWidth));
    p->restore();
}

// Lets setCards recognise an unchanged list. A field added to the card or its texts must be
// compared here too, or a change in it alone would not reach the view.
bool HistoryCard::operator==(const HistoryCard &o) const
{
    // Checked first, as the loop indexes both lists by the same position.
    if (texts.size() != o.texts.size())
        return false;
    for (int i = 0; i < texts.size(); ++i) {
        const CardText &a = texts[i], &b = o.texts[i];
        if (a.text != b.text || a.pixelSize != b.pixelSize || a.weight != b.weight || a.colour != b.colour
            || a.maxLines != b.maxLines)
            return false;
    }
    return above == o.above && matched == o.matched && tag == o.tag && keyword == o.keyword;
}

int HistoryCardModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_cards.size()); }

QVariant HistoryCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const HistoryCard &card = m_cards.at(index.row());
        // Reads out the line above the card and its texts, skipping empty ones so that no stray
        // comma appears; matched lines and the tag are left out.
        QStringList parts;
        if (!card.above.isEmpty())
            parts << card.above;
        for (const CardText &t : card.texts) {
            if (!t.text.isEmpty())
                parts << t.text;
        }
        return parts.join(QStringLiteral("，"));
    }
    return {};
}

void HistoryCardModel::setCards(QList<HistoryCard> cards)
{
    if (cards == m_cards)
        return;
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
}

HistoryCardDelegate::HistoryCardDelegate(HistoryCardStyle style, QAbstractItemView *view)
    : QStyledItemDelegate(view), m_style(style)
{
    // Card heights depend on the viewport's width, so its resizes are watched here.
    view->viewport()->installEventFilter(this);
}

bool HistoryCardDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Text wraps anew only when the width changes; a change of height alone needs no new
        // layout.
        if (resize->size().width() != resize->oldSize().width()) {
            if (auto *view = qobject_cast<QAbstractItemView *>(parent()))
                view->doItemsLayout();
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

namespace {

QFont cardFont(const CardText &t) { return AppFonts::font(t.pixelSize, t.weight); }
const QFont &aboveFont()
{
    // Built on first use and then shared, since the layout asks for it several times per card.
    static const QFont font = AppFonts::font(12);
    return font;
}
const QFont &matchedFont()
{
    static const QFont font = AppFonts::font(13);
    return font;
}
const QFont &tagFont()
{
    static const QFont font = AppFonts::font(10);
    return font;
}

}  // namespace

// Paints `card` into the list row `box` (nothing with no painter) and answers its height.
int HistoryCardDelegate::layOut(QPainter *p, const HistoryCard &card, QRectF box) const
{
    const HistoryCardStyle &s = m_style;
    qreal y = box.top();
    const qreal left = box.left() + s.sideMargin;
    // Keeps at least 40 pixels of card, even when the margins would use up a narrow row.
    const qreal width = std::max<qreal>(40, box.width() - 2 * s.sideMargin);
    const QColor hit = QColor::fromRgba(palette::historyHit);
    if (!card.above.isEmpty()) {
        if (p) {
            p->setFont(aboveFont());
            p->setPen(QColor::fromRgba(palette::textGrey));
            p->drawText(QRectF(left + 4, y, width - 4, QFontMetricsF(aboveFont()).height()), Qt::AlignLeft | Qt::AlignVCenter,
                        card.above);
        }
        // The spacing exists only together with the line above; without one the card starts at the
        // row's top.
        y += QFontMetrics(aboveFont()).height() + s.aboveSpacing;
    }
    const qreal cardTop = y;
    const int innerWidth = int(width) - 2 * s.padding;
    const qreal innerLeft = left + s.padding;
    // The card's ground first, so it is measured once and painted under the text.
    const auto contentHeight = [&]() {
        int h = 0;
        // Gaps go between blocks, so the first block that is not empty gets none before it. The
        // painting pass below repeats these sums and must change together with them, or the text
        // would outgrow its ground.
        bool first = true;
        for (const CardText &t : card.texts) {
            if (t.text.isEmpty())
                continue;
            h += (first ? 0 : s.textSpacing) + wrappedHeight(t.text, cardFont(t), innerWidth, t.maxLines);
            first = false;
        }
        if (!card.matched.isEmpty()) {
            h += first ? 0 : 8;
            // The box has 8 pixels of padding above and below. Two lines of 18 make 16 + 18 + 4 +
            // 18 = 56.
            h += 16;
            // A line takes at least one line spacing, so an empty match still holds its place.
            for (int i = 0; i < card.matched.size(); ++i)
                h += (i ? 4 : 0) + std::max(QFontMetrics(matchedFont()).lineSpacing(),
                                            wrappedHeight(card.matched[i], matchedFont(), innerWidth - 16, 2));
            first = false;
        }
        if (!card.tag.isEmpty())
            h += (first ? 0 : (s.tagAsChip ? 6 : 4)) + QFontMetrics(tagFont()).height() + (s.tagAsChip ? 4 : 0);
        return h;
    }();
    const qreal cardHeight = contentHeight + 2 * s.padding;
    if (p) {
        const QRectF cardRect(left, cardTop, width, cardHeight);
        // A border colour with zero alpha means no outline.
        p->setPen(qAlpha(s.border) ? QPen(QColor::fromRgba(s.border), 1) : QPen(Qt::NoPen));
        p->setBrush(QColor::fromRgba(s.fill));
        // The half-pixel inset puts the 1-pixel outline on whole pixels, so antialiasing does not
        // blur it.
        p->drawRoundedRect(cardRect.adjusted(0.5, 0.5, -0.5, -0.5), s.radius, s.radius);
        qreal ty = cardTop + s.padding;
        bool first = true;
        for (const CardText &t : card.texts) {
            if (t.text.isEmpty())
                continue;
            ty += first ? 0 : s.textSpacing;
            ty += paintWrapped(*p, QPointF(innerLeft, ty), innerWidth, t.text, cardFont(t), QColor::fromRgba(t.colour),
                               t.maxLines, keywordRuns(t.text, card.keyword), hit);
            first = false;
        }
        if (!card.matched.isEmpty()) {
            ty += first ? 0 : 8;
            qreal boxHeight = 16;
            for (int i = 0; i < card.matched.size(); ++i)
                boxHeight += (i ? 4 : 0) + std::max(QFontMetrics(matchedFont()).lineSpacing(),
                                                    wrappedHeight(card.matched[i], matchedFont(), innerWidth - 16, 2));
            p->setPen(Qt::NoPen);
            p->setBrush(Qt::white);
            p->drawRoundedRect(QRectF(innerLeft, ty, innerWidth, boxHeight), 8, 8);
            qreal my = ty + 8;
            for (int i = 0; i < card.matched.size(); ++i) {
                my += i ? 4 : 0;
                const int h = paintWrapped(*p, QPointF(innerLeft + 8, my), innerWidth - 16, card.matched[i], matchedFont(),
                                           QColor::fromRgba(palette::textGrey), 2, keywordRuns(card.matched[i], card.keyword),
                                           hit);
                // Steps on by the same minimum as the measuring did, which keeps the lines inside
                // the box.
                my += std::max(QFontMetrics(matchedFont()).lineSpacing(), h);
            }
            ty += boxHeight;
            first = false;
        }
        if (!card.tag.isEmpty()) {
            const QFontMetricsF metrics(tagFont());
            p->setFont(tagFont());
            if (s.tagAsChip) {
                ty += first ? 0 : 6;
                // The chip is 12 wider than its text but not wider than the card's inside. A text
                // of 60 gives 72; with only 50 available the chip is 50 and the text is elided to
                // 38.
                const QRectF chip(innerLeft, ty, std::min<qreal>(innerWidth, metrics.horizontalAdvance(card.tag) + 12),
                                  metrics.height() + 4);
                p->setPen(Qt::NoPen);
                p->setBrush(AppColors::white70());
                p->drawRoundedRect(chip, 4, 4);
                p->setPen(QColor::fromRgba(palette::textGrey));
                p->drawText(chip, Qt::AlignCenter, metrics.elidedText(card.tag, Qt::ElideRight, chip.width() - 12));
            } else {
                ty += first ? 0 : 4;
                p->setPen(QColor::fromRgba(palette::symbolGrey));
                p->drawText(QRectF(innerLeft, ty, innerWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                            metrics.elidedText(card.tag, Qt::ElideRight, innerWidth));
            }
        }
    }
    // The gap below the card counts towards the row's height, though nothing is painted there.
    return int(cardTop - box.top() + cardHeight) + s.gap;
}

int HistoryCardDelegate::cardHeight(const HistoryCard &card, int width) const
{
    // Without a painter the layout only measures, and the box's height is not used.
    return layOut(nullptr, card, QRectF(0, 0, width, 0));
}

QSize HistoryCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const HistoryCardModel *>(index.model());
    const auto *view = qobject_cast<const QAbstractItemView *>(parent());
    // Measures at the viewport's width, the one whose changes the event filter answers with a new
    // layout.
    const int width = view ? view->viewport()->width() : option.rect.width();
    return QSize(width, cardHeight(model->at(index.row()), width));
}

void HistoryCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const HistoryCard &card = static_cast<const HistoryCardModel *>(index.model())->at(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    layOut(p, card, option.rect);
    const auto *view = qobject_cast<const QWidget *>(parent());
    if ((option.state & QStyle::State_HasFocus) && view && showsFocusRing(view)) {
        p->setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
        p->setBrush(Qt::NoBrush);
        // Repeats the layout's own step past the line above, so the ring encloses the card alone.
        // The bottom leaves out the gap for the same reason.
        const qreal top = option.rect.top() + (card.above.isEmpty() ? 0 : QFontMetrics(aboveFont()).height() + m_style.aboveSpacing);
        p->drawRoundedRect(QRectF(option.rect.left() + m_style.sideMargin, top, option.rect.width() - 2 * m_style.sideMargin,
                                  option.rect.bottom() + 1 - m_style.gap - top)
                               .adjusted(0.75, 0.75, -0.75, -0.75),
                           m_style.radius, m_style.radius);
    }
    p->restore();
}

}  // namespace app
