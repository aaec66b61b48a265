#pragma once
// The phone frame's bottom bar: four tabs sharing the width, each a whole tappable area
// with its icon and label, and the unread badge on the messages tab.
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace app {

struct BottomAppBarItem {
    QString icon;  // asset path
    QString label;
    bool hasBadge = false;
};

class BottomAppBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 56;
    static constexpr qreal kSidePadding = 27.5;
    static constexpr int kBadgeIndex = 2;

    BottomAppBarView(std::vector<BottomAppBarItem> items, std::function<void(int)> onTap, QWidget *parent = nullptr);

    // The four tabs in index order.
    static std::vector<BottomAppBarItem> tabItems();
    // What the badge reads for a count: the count, or "99+" from 100 on.
    static QString badgeText(qint64 count);

    void setState(int selectedIndex, qint64 unreadCount);
    void setBottomInset(int inset);
    int bottomInset() const { return m_bottomInset; }

    int selectedIndex() const { return m_selected; }
    // The badge an item shows, empty when it shows none.
    QString itemBadge(int index) const;
    // The tappable area of an item, in this view's coordinates.
    QRect itemRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    std::vector<BottomAppBarItem> m_items;
    std::vector<QWidget *> m_buttons;
    std::function<void(int)> m_onTap;
    int m_selected = 0;
    qint64 m_unread = 0;
    int m_bottomInset = 0;
};

}  // namespace app
