/*
 * Keeps a strip of action buttons over the hovered conversation row. An event filter on the list's
 * viewport feeds pointer positions to follow(), which hides the strip, rebuilds it for another row
 * or just moves it along with its row. Mouse events that land on the strip beside its buttons are
 * sent on to the viewport, and so pass through the same filter. m_row, the strip's visibility and
 * the list's trailing reserve change together in showFor() and hideActions().
 */
#include "app/presentation/frame/conversation_hover_actions.h"

#include "app/presentation/frame/frame_button.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/desktop_bars.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace app {
namespace {

constexpr int kButtonHeight = 24;
constexpr int kRightMargin = 16;
constexpr int kSpacing = 6;
constexpr int kTextGap = 8;  // between the row's texts and the first button

}  // namespace

ConversationHoverActions::ConversationHoverActions(ui::ConversationListView *list)
    : QWidget(list->viewport()), m_list(list)
{
    setObjectName(QStringLiteral("conversationHoverActions"));
    hide();
    list->viewport()->installEventFilter(this);
    // Without tracking, the viewport would get move events only while a button is held, and
    // hovering would go unnoticed.
    list->viewport()->setMouseTracking(true);
    // Scrolling moves rows under a resting pointer without a mouse event, so the position is read
    // from the cursor instead.
    const auto refollow = [this] {
        if (m_list)
            follow(m_list->viewport()->mapFromGlobal(QCursor::pos()));
    };
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, refollow);
    // The model has to be set on the list before this widget is made, as these connections are
    // made only here. They hide the strip because m_row may name a different row after such a
    // change.
    if (list->model()) {
        connect(list->model(), &QAbstractItemModel::modelReset, this, [this] { hideActions(); });
        connect(list->model(), &QAbstractItemModel::layoutChanged, this, [this] { hideActions(); });
        connect(list->model(), &QAbstractItemModel::rowsRemoved, this, [this] { hideActions(); });
    }
}

bool ConversationHoverActions::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        follow(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        // The strip lies inside the viewport, so leaving the viewport for the strip must not hide
        // it.
        if (!underMouse())
            hideActions();
        break;
    case QEvent::MouseButtonPress:
        // A drag opens the row's slide, which carries the same actions.
        if (!geometry().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            hideActions();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ConversationHoverActions::follow(QPoint pos)
{
    if (!m_list || !m_list->viewport()->rect().contains(pos) || (QApplication::mouseButtons() != Qt::NoButton)) {
        // The strip is a child of the viewport, so its geometry and pos share one coordinate
        // system.
        if (!geometry().contains(pos))
            hideActions();
        return;
    }
    const QModelIndex index = m_list->indexAt(pos);
    const ui::SlideController *slide = index.isValid() ? m_list->existingSlide(index.row()) : nullptr;
    // A row that is slid open already shows its actions, so the strip stays away.
    if (!index.isValid() || (slide && slide->contentShift() != 0)) {
        hideActions();
        return;
    }
    // Buttons are rebuilt only for a new row or a hidden strip; rebuilding on each move would
    // replace a button under the pointer.
    if (index.row() != m_row || !isVisible())
        showFor(index.row());
    else if (const int top = m_list->visualRect(index).top(); top != y())
        move(x(), top);  // the list scrolled under the pointer
}

void ConversationHoverActions::showFor(int row)
{
    // Hidden at once but deleted later, since a button may still be handling the click that led
    // here.
    for (QPushButton *b : m_buttons) {
        b->hide();
        b->deleteLater();
    }
    m_buttons.clear();
    m_row = row;
    const QList<ui::SlidableActionConfig> actions = m_list->actionsFor(row);
    for (const ui::SlidableActionConfig &a : actions) {
        auto *button = new FrameButton(QString(a.label).remove(u'\n'),
                                       {.fill = a.backgroundColor, .text = a.textColor, .radius = kButtonHeight / 2.0,
                                        .fontSize = 12, .weight = 500});
        button->setFixedHeight(kButtonHeight);
        button->setMinimumWidth(48);
        // Text width plus 20, at least 48: a 24 px label gives 48, a 40 px label gives 60.
        button->setFixedWidth(std::max(48, button->fontMetrics().horizontalAdvance(button->text()) + 20));
        const auto tap = a.onTap;
        connect(button, &QPushButton::clicked, this, [this, tap] {
            // Hidden before the action runs, because the action may remove or reorder rows.
            hideActions();
            if (tap)
                tap();
        });
        m_buttons.append(button);
    }
    // Laid out by hand, left to right: the strip is exactly as wide as its buttons.
    int x = 0;
    for (QPushButton *b : std::as_const(m_buttons)) {
        b->setParent(this);
        b->move(x, (ui::ConversationDelegate::kItemHeight - kButtonHeight) / 2);
        b->show();
        x += b->width() + kSpacing;
    }
    // The loop leaves one spacing too many. Two 48 px buttons give x = 108, so the width is 108 -
    // 6 + 16 = 118 and the row reserves 126.
    const int width = x - (m_buttons.isEmpty() ? 0 : kSpacing) + kRightMargin;
    const QRect r = m_list->visualRect(m_list->model()->index(row, 0));
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to end flush with the
    // row.
    setGeometry(r.right() + 1 - width, r.top(), width, ui::ConversationDelegate::kItemHeight);
    m_list->setTrailingReserve(row, width + kTextGap);
    show();
    raise();
}

// Sends a copy of the event with its position mapped to the viewport. Press, move, release and
// double click are all forwarded, because Qt keeps sending a drag to the widget that was pressed.
void ConversationHoverActions::passToRow(QMouseEvent *event)
{
    if (!m_list)
        return;
    const QPointF at = mapTo(m_list->viewport(), event->position().toPoint());
    QMouseEvent copy(event->type(), at, event->globalPosition(), event->button(), event->buttons(),
                     event->modifiers(), event->pointingDevice());
    copy.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(m_list->viewport(), &copy);
    event->setAccepted(copy.isAccepted());
}

void ConversationHoverActions::mousePressEvent(QMouseEvent *event) { passToRow(event); }
void ConversationHoverActions::mouseMoveEvent(QMouseEvent *event) { passToRow(event); }
void ConversationHoverActions::mouseReleaseEvent(QMouseEvent *event) { passToRow(event); }
void ConversationHoverActions::mouseDoubleClickEvent(QMouseEvent *event) { passToRow(event); }

void ConversationHoverActions::hideActions()
{
    // With no row set, the next hover builds the buttons afresh.
    m_row = -1;
    if (m_list)
        m_list->setTrailingReserve(-1, 0);
    hide();
}

}  // namespace app
