#include "app/presentation/frame/conversation_hover_actions.h"

#include "app/presentation/frame/frame_button.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/desktop_bars.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace app {
namespace {

constexpr int kButtonHeight = 24;
constexpr int kRightMargin = 12;
constexpr int kFade = 16;  // the row's text fades out under the actions

}  // namespace

ConversationHoverActions::ConversationHoverActions(ui::ConversationListView *list)
    : QWidget(list->viewport()), m_list(list)
{
    setObjectName(QStringLiteral("conversationHoverActions"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kFade, 0, kRightMargin, 0);
    row->setSpacing(6);
    hide();
    list->viewport()->installEventFilter(this);
    list->viewport()->setMouseTracking(true);
    const auto refollow = [this] {
        if (m_list)
            follow(m_list->viewport()->mapFromGlobal(QCursor::pos()));
    };
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, refollow);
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
        if (!geometry().contains(pos))
            hideActions();
        return;
    }
    const QModelIndex index = m_list->indexAt(pos);
    const ui::SlideController *slide = index.isValid() ? m_list->existingSlide(index.row()) : nullptr;
    if (!index.isValid() || (slide && slide->contentShift() != 0)) {
        hideActions();
        return;
    }
    if (index.row() != m_row || !isVisible())
        showFor(index.row());
}

void ConversationHoverActions::showFor(int row)
{
    for (QPushButton *b : m_buttons)
        b->deleteLater();
    m_buttons.clear();
    m_row = row;
    const QList<ui::SlidableActionConfig> actions = m_list->actionsFor(row);
    for (const ui::SlidableActionConfig &a : actions) {
        auto *button = new FrameButton(QString(a.label).remove(u'\n'),
                                       {.fill = a.backgroundColor, .text = a.textColor, .radius = kButtonHeight / 2.0,
                                        .fontSize = 12, .weight = 500});
        button->setFixedHeight(kButtonHeight);
        button->setMinimumWidth(48);
        button->setFixedWidth(std::max(48, button->fontMetrics().horizontalAdvance(button->text()) + 20));
        const auto tap = a.onTap;
        connect(button, &QPushButton::clicked, this, [this, tap] {
            hideActions();
            if (tap)
                tap();
        });
        layout()->addWidget(button);
        m_buttons.append(button);
    }
    const QRect r = m_list->visualRect(m_list->model()->index(row, 0));
    const int width = layout()->sizeHint().width();
    setGeometry(r.right() + 1 - width, r.top(), width, ui::ConversationDelegate::kItemHeight);
    show();
    raise();
}

void ConversationHoverActions::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor fill = QColor::fromRgba(ui::palette::selectedRow);
    QLinearGradient fade(0, 0, kFade, 0);
    QColor clear = fill;
    clear.setAlpha(0);
    fade.setColorAt(0, clear);
    fade.setColorAt(1, fill);
    p.fillRect(QRect(0, 0, kFade, height()), fade);
    p.fillRect(QRect(kFade, 0, width() - kFade, height()), fill);
}

void ConversationHoverActions::hideActions()
{
    m_row = -1;
    hide();
}

}  // namespace app
