#pragma once
// The inspiration page's pieces: the banner, the tab bar, the tool card, the grid that
// makes cards only for the rows near the view, and the tool's detail dialog.
#include "app/data/entity/inspire_tool_entity.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

namespace ui {
class TabController;
}

// One of the two fixed banners; it takes no input.
class InspireBannerCard : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor background;
        QColor glow;
        QColor pill;
        QColor title;
    };
    static Look blue();
    static Look cyan();
    static QString titleText();
    static QString bodyText();

    explicit InspireBannerCard(Look look, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};

// Left-aligned tabs that scroll when they do not fit; the selection is the controller's.
class InspireTabBar : public QWidget {
    Q_OBJECT
public:
    explicit InspireTabBar(QWidget *parent = nullptr);
    void setTabs(const QStringList &labels, ui::TabController *controller);
    QStringList labels() const { return m_labels; }
    QWidget *tab(int index) const;

private:
    class Tab;
    QStringList m_labels;
    QPointer<ui::TabController> m_controller;
    QWidget *m_row = nullptr;
    QList<Tab *> m_tabs;
};

// A tool: icon, title and description; a click (or Enter, Space) calls `onOpen`.
class InspireToolCard : public QWidget {
    Q_OBJECT
public:
    explicit InspireToolCard(const InspireTool &tool, QWidget *parent = nullptr);
    const InspireTool &tool() const { return m_tool; }
    std::function<void(const InspireTool &)> onOpen;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    InspireTool m_tool;
};

// The tools in a grid of 170 px cells; widgets exist only for the rows near the view.
class InspireToolGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int cellHeight = 170;
    static constexpr int gap = 20;
    static constexpr int nearEndDistance = 200;
    // Three columns from this page width on, else two.
    static constexpr int threeColumnWidth = 750;

    explicit InspireToolGrid(QWidget *parent = nullptr);

    void setTools(const QList<InspireTool> &tools, bool loadingCell);
    // The page's width decides the columns.
    void setPageWidth(int width);
    int columns() const { return m_pageWidth >= threeColumnWidth ? 3 : 2; }
    QRect cellRect(int index) const;
    InspireToolCard *cardAt(int index) const { return m_cards.value(index); }
    int activeCards() const { return int(m_cards.size()); }
    QWidget *loadingCell() const { return m_spinner; }

    std::function<void(const InspireTool &)> onOpen;
    // The view scrolled to within nearEndDistance of its end.
    std::function<void()> onNearEnd;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    void relayout();
    int contentHeight() const;

    QList<InspireTool> m_tools;
    bool m_loadingCell = false;
    int m_pageWidth = 0;
    QHash<int, InspireToolCard *> m_cards;
    QWidget *m_spinner = nullptr;
};

class InspireToolDetailDialog : public QWidget {
    Q_OBJECT
public:
    explicit InspireToolDetailDialog(const InspireTool &tool, QWidget *parent = nullptr);

    // Shows the tool over the window and completes when the dialog closes.
    static QCoro::Task<> show(InspireTool tool);
    // The dialog's height for a window of `windowHeight`: its content, at most 40 px
    // from the window's top and bottom.
    int preferredHeight(int windowHeight) const;

    static constexpr int kWidth = 520;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_head = nullptr;
    QWidget *m_body = nullptr;
};

}  // namespace app
