#pragma once
// The painted rows of the history screens: the session rows of the chat history panels
// (title, age, a "删除" slide) and the stacked text cards of the avatar history, its search
// and the key memories. Long lists paint only the rows in view.
#include "app/ui/kit/slidable_list_view.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QAbstractItemView>
#include <QStyledItemDelegate>

#include <functional>

namespace app {

// A title longer than 20 characters: its first 20 and "...".
QString cutSessionTitle(const QString &title);

struct SessionRowItem {
    QString id;
    QString title;  // shown as given
    QString time;
    bool operator==(const SessionRowItem &) const = default;
};

class SessionRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void setItems(QList<SessionRowItem> items);
    const SessionRowItem &at(int row) const { return m_items.at(row); }

private:
    QList<SessionRowItem> m_items;
};

// Rows 50 px high and 8 px apart; a left slide reveals "删除" (80 px). Under the pointer a
// row shows the same "删除" in place of its time; Delete deletes the current row.
class SessionRowListView : public ui::SlidableListView {
    Q_OBJECT
public:
    explicit SessionRowListView(std::function<void(const SessionRowItem &)> onDelete, QWidget *parent = nullptr);
    QList<ui::SlidableActionConfig> actionsFor(int row) override;

    // The hovered row's delete button, in viewport coordinates; empty when none shows.
    QRect hoverDeleteRect(int row) const;
    int hoveredRow() const { return m_hoverRow; }

protected:
    QString keyOf(int row) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setHoverRow(int row);
    bool onHoverDelete(QPoint pos) const;

    std::function<void(const SessionRowItem &)> m_onDelete;
    int m_hoverRow = -1;
    bool m_pressOnDelete = false;
};

class SessionRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;
    static constexpr int kGap = 8;
    static constexpr int kSideMargin = 16;

    explicit SessionRowDelegate(SessionRowListView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    SessionRowListView *m_view;
};

// One text of a card.
struct CardText {
    QString text;
    int pixelSize = 14;
    int weight = 400;
    QRgb colour = 0xFF13161F;
    int maxLines = 0;  // 0: no limit
};

struct HistoryCard {
    QString above;             // a small line above the card (a time)
    QList<CardText> texts;     // top to bottom; empty ones are left out
    QStringList matched;       // in a white box, two lines each
    QString tag;               // a small grey chip (or plain grey text) under the texts
    QString keyword;           // drawn in red wherever it occurs
    bool operator==(const HistoryCard &other) const;
};

struct HistoryCardStyle {
    int sideMargin = 16;  // of the card in the list
    int gap = 16;         // below each card
    int radius = 24;
    QRgb fill = 0xB3E6ECF4;
    QRgb border = 0xFFFFFFFF;  // none when transparent
    int padding = 16;
    int textSpacing = 6;
    int aboveSpacing = 6;
    bool tagAsChip = true;
};

class HistoryCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void setCards(QList<HistoryCard> cards);
    const HistoryCard &at(int row) const { return m_cards.at(row); }
    const QList<HistoryCard> &cards() const { return m_cards; }

private:
    QList<HistoryCard> m_cards;
};

class HistoryCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `view` shows the cards and owns the delegate.
    HistoryCardDelegate(HistoryCardStyle style, QAbstractItemView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The height of `card` in a list `width` wide.
    int cardHeight(const HistoryCard &card, int width) const;

protected:
    // Heights depend on the width: a new width lays the list out again at once.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int layOut(QPainter *painter, const HistoryCard &card, QRectF box) const;

    HistoryCardStyle m_style;
};

}  // namespace app
