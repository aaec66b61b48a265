#pragma once
// The desktop page "灵感广场": the tools by type in tabs, a grid that pages on scroll,
// and each tool's details in a dialog. Each page makes its own holder, starts its first
// load and closes it when it goes.
#include "app/presentation/inspire/inspire_page_cubit.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace app {

class InspireTabBar;
class InspireToolGrid;

namespace ui {
class TabController;
}

class InspirePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumPageWidth = 560;

    // `cubit`: taken over (tests, gallery) and not loaded; else a new one that loads.
    explicit InspirePage(InspirePageCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~InspirePage() override;

    InspirePageCubit *cubit() const { return m_cubit; }
    InspireTabBar *tabBar() const { return m_tabBar; }
    InspireToolGrid *grid() const { return m_grid; }
    ui::TabController *tabController() const { return m_controller; }
    QScrollArea *horizontalScroll() const { return m_scroll; }
    // 0 spinner, 1 failure, 2 empty, 3 grid.
    int shownContent() const;
    QWidget *retryButton() const { return m_retry; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void syncTabs(const InspirePageState &state);

    QPointer<InspirePageCubit> m_cubit;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_frame = nullptr;
    InspireTabBar *m_tabBar = nullptr;
    ui::TabController *m_controller = nullptr;
    int m_tabCount = 0;
    QStackedWidget *m_content = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_retry = nullptr;
    InspireToolGrid *m_grid = nullptr;
    std::optional<QList<InspireToolType>> m_shownTypes;
    QList<std::optional<qint64>> m_tabTypes;
};

}  // namespace app
