#pragma once
// The list of a screen's records: the state view while there is nothing to list, else
// the records (a model painted by a delegate) inside pull-to-refresh and load-more.

#include "app/ui/kit/pull_to_refresh_widget.h"

#include <QListView>
#include <QMargins>
#include <QModelIndex>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QScrollArea;
class QStackedLayout;

namespace app::ui {

class StateHandlerWidget;

// A list view whose content padding the owner sets.
class KitListView : public QListView {
    Q_OBJECT
public:
    explicit KitListView(QWidget *parent = nullptr);
    void setPadding(QMargins padding) { setViewportMargins(padding); }

Q_SIGNALS:
    // Enter on the current row: what a click on it does.
    void entered(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class BaseListView : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool isLoading = false;
        std::optional<QString> errorMessage{};
        bool hasMore = false;
        std::optional<QString> emptyText{};
        bool operator==(const State &) const = default;
    };

    // The model and delegate stay the caller's; `view` (taken over) replaces the plain
    // list view when a list handles its own pointer input.
    BaseListView(QAbstractItemModel *model, QAbstractItemDelegate *delegate, QWidget *parent = nullptr,
                 KitListView *view = nullptr);

    void setState(State state);
    void setCallbacks(PullToRefreshWidget::Callback onRefresh, PullToRefreshWidget::Callback onLoadMore);
    void setItemTapped(std::function<void(const QModelIndex &)> onTap) { m_onTap = std::move(onTap); }
    // Shown above the first record; taken over.
    void setHeaderView(QWidget *header);
    // None: 16 above, nothing at the sides or below.
    void setListPadding(std::optional<QMargins> padding);

    bool showsList() const;
    KitListView *listView() const { return m_list; }
    StateHandlerWidget *stateView() const { return m_stateView; }
    PullToRefreshWidget *refresher() const { return m_refresher; }

private:
    void update();

    QAbstractItemModel *m_model;
    State m_state;
    PullToRefreshWidget::Callback m_onRefresh;
    std::function<void(const QModelIndex &)> m_onTap;
    QStackedLayout *m_stack;
    QScrollArea *m_stateScroll;
    StateHandlerWidget *m_stateView;
    QWidget *m_listPage;
    QWidget *m_header = nullptr;
    KitListView *m_list;
    PullToRefreshWidget *m_refresher;
};

}  // namespace app::ui
