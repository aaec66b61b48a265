/*
 * Shows a model as a scrolling list, or a loading, failed or empty state in its place. Both pages
 * sit in one stack, and a single method picks between them from the row count, the header and the
 * last state set. Each setter that affects the choice, and each insertion, removal or reset in the
 * model, runs that method again.
 */
#include "app/ui/kit/base_list_view.h"

#include "app/ui/kit/state_handler_widget.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace app::ui {

KitListView::KitListView(QWidget *parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);  // rows show the pointer over them
    setSelectionMode(QAbstractItemView::NoSelection);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// Enter acts on the current row, which exists even though selection is off. It stops here and does
// not reach QListView; without a current row it passes on.
void KitListView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT entered(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

// `model` must not be null, as its rows are counted before the constructor ends. The view takes
// ownership of neither model nor delegate, so both must outlive it.
BaseListView::BaseListView(QAbstractItemModel *model, QAbstractItemDelegate *delegate, QWidget *parent,
                           KitListView *view)
    : QWidget(parent), m_model(model)
{
    m_stack = new QStackedLayout(this);

    m_stateScroll = new QScrollArea(this);
    m_stateScroll->setFrameShape(QFrame::NoFrame);
    // A loading, empty or failed state is no Tab stop of its own; its retry button is.
    m_stateScroll->setFocusPolicy(Qt::NoFocus);
    m_stateScroll->setWidgetResizable(true);
    m_stateScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stateScroll->viewport()->setAutoFillBackground(false);
    m_stateView = new StateHandlerWidget;
    m_stateView->setMinimumHeight(200);
    m_stateScroll->setWidget(m_stateView);
    // Has to come after setWidget, which turns the widget's background filling on.
    m_stateView->setAutoFillBackground(false);
    m_stack->addWidget(m_stateScroll);

    m_listPage = new QWidget(this);
    auto *column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = view ? view : new KitListView;
    m_list->setModel(model);
    m_list->setItemDelegate(delegate);
    m_refresher = new PullToRefreshWidget(m_list, {}, m_listPage);
    column->addWidget(m_refresher, 1);
    m_stack->addWidget(m_listPage);

    // Reads m_onTap when a row is tapped, so a handler set later still works.
    auto tapped = [this](const QModelIndex &index) {
        if (m_onTap && index.isValid())
            m_onTap(index);
    };
    connect(m_list, &QListView::clicked, this, tapped);
    connect(m_list, &KitListView::entered, this, tapped);
    connect(model, &QAbstractItemModel::rowsInserted, this, &BaseListView::update);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &BaseListView::update);
    connect(model, &QAbstractItemModel::modelReset, this, &BaseListView::update);
    setListPadding(std::nullopt);
    // Needs both pages, the state view and the refresher, so it comes last.
    update();
}

void BaseListView::setState(State state)
{
    m_state = std::move(state);
    update();
}

void BaseListView::setCallbacks(PullToRefreshWidget::Callback onRefresh, PullToRefreshWidget::Callback onLoadMore)
{
    // Copied before the move below, because the state page's retry runs the same refresh.
    m_onRefresh = onRefresh;
    m_refresher->setCallbacks(std::move(onRefresh), std::move(onLoadMore));
    update();
}

// The layout takes ownership of the header and puts it above the list; null only removes the old
// one. While a header is set, the list page shows even with no rows.
void BaseListView::setHeaderView(QWidget *header)
{
    if (m_header)
        m_header->deleteLater();
    m_header = header;
    if (header)
        static_cast<QVBoxLayout *>(m_listPage->layout())->insertWidget(0, header);
    update();
}

void BaseListView::setListPadding(std::optional<QMargins> padding)
{
    m_list->setPadding(padding.value_or(QMargins(0, 16, 0, 0)));
}

bool BaseListView::showsList() const { return m_stack->currentWidget() == m_listPage; }

// Hides QWidget::update: a plain update() on this class chooses the page and is not a repaint
// request.
void BaseListView::update()
{
    const bool empty = m_model->rowCount() == 0;
    const bool hasError = m_state.errorMessage && !m_state.errorMessage->isEmpty();
    // Once there are rows, loading and errors no longer replace them, so a failed refresh leaves
    // the list in view.
    if (empty && !m_header) {
        StateHandlerWidget::Config config;
        config.isLoading = m_state.isLoading;
        config.errorMessage = m_state.errorMessage.value_or(QString());
        // Empty means neither loading nor failed; an error message of no characters counts as no
        // error.
        config.isEmpty = !m_state.isLoading && !hasError;
        config.emptyText = m_state.emptyText;
        if (m_onRefresh) {
            // The retry holds its own copy, so it does not depend on this widget's member.
            auto refresh = m_onRefresh;
            config.onRetry = [refresh] { (void)refresh(); };  // runs to its end on its own
        }
        m_stateView->setConfig(std::move(config));
        m_stack->setCurrentWidget(m_stateScroll);
    } else {
        m_refresher->setEnablePullUp(m_state.hasMore);
        m_stack->setCurrentWidget(m_listPage);
    }
}

}  // namespace app::ui
