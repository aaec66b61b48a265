#pragma once
// Pages side by side that a horizontal drag (mouse or touch) moves between, as a tab
// view's pages or an introduction's. A drag that starts on a list inside a page still
// belongs to the list while it goes more up or down than sideways, and a press that
// never becomes a sideways drag reaches the page as a click; once the pager takes a
// drag, the widget pressed is told the press ended away from it, so it clicks nothing.
// Widgets that drag sideways themselves (a scrolled row, a text field, a map) keep their
// drags.

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace app::ui {

class TabController;

class SwipePager : public QWidget {
    Q_OBJECT
public:
    explicit SwipePager(QWidget *parent = nullptr);

    // Pages are made when they first come into view, by `maker`; pages set or added are
    // there at once. A new count drops every page.
    void setPageCount(int count, std::function<QWidget *(int index)> maker = {});
    void addPage(QWidget *page);
    int pageCount() const { return int(m_pages.size()); }
    // None while the page is not made yet.
    QWidget *page(int index) const { return m_pages.value(index); }

    // The page nearest to the current position.
    int currentPage() const;
    qreal position() const { return m_position; }
    void setCurrentPage(int index);
    // Slides to the page over 300 ms.
    void animateToPage(int index);

    // The pages follow the tab controller's position, and a drag moves the controller: the
    // tabs follow the pages.
    void follow(TabController *tabs);

    // A widget (with its children) whose sideways drags stay its own.
    static void keepHorizontalDrags(QWidget *widget);

Q_SIGNALS:
    void pageChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Drag { none, pending, refused, taken };

    void setPosition(qreal pagePosition);
    void settle();
    bool ownsDrags(QWidget *pressed) const;

    QList<QWidget *> m_pages;
    std::function<QWidget *(int)> m_maker;
    qreal m_position = 0;  // in pages
    int m_reported = 0;
    Drag m_drag = Drag::none;
    QPointF m_pressAt;  // global
    quint64 m_pressTime = 0;
    qreal m_dragStartPosition = 0;
    QPointer<QWidget> m_pressed;
    QVariantAnimation *m_animation = nullptr;
    QPointer<TabController> m_tabs;
};

}  // namespace app::ui
