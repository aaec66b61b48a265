#pragma once
// The desktop main window's side bar pieces: the header (icon and name; dragging it
// moves the window), the search bar, and the conversation list with selection, unread
// counts, pinning and deleting. All three show what they are given and report actions.

#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/slidable_action_item.h"
#include "app/ui/kit/slidable_list_view.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QStackedLayout;

namespace app::ui {

class ImageSource;
class UnauthenticatedView;

class DesktopHeaderBar : public QWidget {
    Q_OBJECT
public:
    explicit DesktopHeaderBar(QWidget *parent = nullptr);

Q_SIGNALS:
    // A drag started on the bar; the window has been asked to follow the pointer.
    void moveRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

class DesktopSearchBar : public QWidget {
    Q_OBJECT
public:
    DesktopSearchBar(const QString &hintText, std::function<void(const QString &)> onChanged,
                     std::function<void()> onAdd, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QWidget *addButton() const { return m_add; }

private:
    QLineEdit *m_field;
    QWidget *m_add;
};

// What the conversation list reads of a conversation record.
struct ConversationBarItem {
    std::optional<qint64> id{};
    std::optional<qint64> conversationType{};  // 2: a group
    std::optional<QString> avatarName{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> lastSessionTitle{};
    std::optional<qint64> unreadCount{};
    std::optional<QString> lastConversationTime{};  // epoch milliseconds as text
    std::optional<bool> isPinned{};
    std::optional<QList<std::optional<QString>>> groupMemberUrls{};  // each member's avatarUrl

    bool pinned() const { return isPinned.value_or(false); }
    bool isGroup() const { return conversationType == 2; }
    // The member pictures a group avatar shows: present addresses only.
    QStringList memberPictures() const;
    // A group with a member list draws a GroupAvatar; anything else its own portrait.
    bool showsGroupAvatar() const { return isGroup() && groupMemberUrls && !groupMemberUrls->isEmpty(); }

    // From a conversation record with the same field names (optional values, members
    // with an optional avatarUrl).
    template <typename Record>
    static ConversationBarItem fromRecord(const Record &r)
    {
        ConversationBarItem item{r.id, r.conversationType, r.avatarName, r.avatarUrl, r.lastSessionTitle,
                                 r.unreadCount, r.lastConversationTime, r.isPinned, std::nullopt};
        if (r.groupMembers) {
            QList<std::optional<QString>> urls;
            for (const auto &member : *r.groupMembers)
                urls.append(member.avatarUrl);
            item.groupMemberUrls = urls;
        }
        return item;
    }

    bool operator==(const ConversationBarItem &) const = default;
};

class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void setItems(QList<ConversationBarItem> items);
    const ConversationBarItem &at(int row) const { return m_items.at(row); }
    const QList<ConversationBarItem> &items() const { return m_items; }
    void setSelectedId(std::optional<qint64> id);
    std::optional<qint64> selectedId() const { return m_selected; }

private:
    QList<ConversationBarItem> m_items;
    std::optional<qint64> m_selected;
};

// The painted conversation rows; each row slides open on its own.
class ConversationListView : public SlidableListView {
    Q_OBJECT
public:
    explicit ConversationListView(QWidget *parent = nullptr);

    struct Actions {
        std::function<void(const ConversationBarItem &)> onPin{};
        std::function<void(const ConversationBarItem &)> onDelete{};
    };
    void setActions(Actions actions) { m_actions = std::move(actions); }

    ImageSource *images() const { return m_images; }
    QList<SlidableActionConfig> actionsFor(int row) override;

    // Room kept free at the right end of `row` for controls laid over it (-1: none):
    // the row's texts end before it and its time and badge are not drawn.
    void setTrailingReserve(int row, int width);
    int trailingReserve(int row) const { return row == m_reserveRow ? m_reserveWidth : 0; }

protected:
    QString keyOf(int row) const override;
    void leaveEvent(QEvent *event) override;

private:
    Actions m_actions;
    ImageSource *m_images;
    int m_reserveRow = -1;
    int m_reserveWidth = 0;
};

class ConversationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ConversationDelegate(ConversationListView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int kItemHeight = 68;

private:
    ConversationListView *m_view;
};

class DesktopConversationBar : public QWidget {
    Q_OBJECT
public:
    struct Data {
        QList<ConversationBarItem> conversations{};
        std::optional<qint64> selectedId{};
        bool loading = false;
        std::optional<QString> errorMessage{};
        bool hasMore = false;
        bool pagingAllowed = false;
        bool loggedIn = false;
    };
    struct Callbacks {
        PullToRefreshWidget::Callback onRefresh{};
        PullToRefreshWidget::Callback onLoadMore{};
        std::function<void(const ConversationBarItem &)> onSelect{};
        std::function<void(const ConversationBarItem &)> onPin{};  // pin and unpin
        std::function<void(const ConversationBarItem &)> onDelete{};
    };

    explicit DesktopConversationBar(Callbacks callbacks, QWidget *parent = nullptr);
    void setData(Data data);

    BaseListView *list() const { return m_list; }
    ConversationListView *listView() const { return m_view; }
    UnauthenticatedView *loggedOutView() const { return m_loggedOut; }
    ConversationListModel *model() const { return m_model; }
    bool showsLoggedOut() const;

    // The time text of a conversation: "09:05" today, "昨天" the day before, else "3/7";
    // empty when there is no time or it cannot be shown.
    static QString formatTime(const std::optional<QString> &lastConversationTime, const QDateTime &now);
    static QString formatTime(const std::optional<QString> &lastConversationTime);
    // The unread badge's text; empty: no badge.
    static QString badgeText(std::optional<qint64> unreadCount);

private:
    Callbacks m_callbacks;
    QStackedLayout *m_stack;
    UnauthenticatedView *m_loggedOut;
    ConversationListModel *m_model;
    ConversationListView *m_view;
    ConversationDelegate *m_delegate;
    BaseListView *m_list;
};

}  // namespace app::ui
