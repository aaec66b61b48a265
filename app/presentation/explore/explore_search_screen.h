#pragma once
// "/search": public avatars found by name as the user types (500 ms after the last
// change), listed with picture, name and introduction; a row opens the avatar's profile.
#include "app/presentation/explore/explore_search_cubit.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedWidget;

namespace app {

class AuthCubit;

namespace ui {
class ImageSource;
class PullToRefreshWidget;
class StateHandlerWidget;
}  // namespace ui

namespace explore {
class SearchBox;
}

// The painted result rows; only those in view are drawn.
class ExploreSearchList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int rowHeight = 16 + 64 + 16 + 1;

    explicit ExploreSearchList(QWidget *parent = nullptr);

    void setResults(QList<AvatarDO> results);
    const QList<AvatarDO> &results() const { return m_results; }
    // The row at a point of the viewport, -1 outside.
    int rowAt(QPoint viewportPoint) const;
    // What a row's tap does; nothing for a row without a code.
    void activate(int row);

    std::function<void(const QString &location)> onOpen;
    std::function<void()> onDragged;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void updateRange();

    QList<AvatarDO> m_results;
    ui::ImageSource *m_images;
    int m_pressedRow = -1;
    QPoint m_pressPos;
    int m_current = -1;
};

class ExploreSearchScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int debounceMs = 500;

    // `cubit`: the locator's unless given; `auth`: the app's unless given.
    explicit ExploreSearchScreen(std::unique_ptr<ExploreSearchCubit> cubit = nullptr, AuthCubit *auth = nullptr,
                                 QWidget *parent = nullptr);
    ~ExploreSearchScreen() override;

    // "/profile" for a code; empty for none.
    static QString profileLocation(const AvatarDO &avatar);

    ExploreSearchCubit *cubit() const { return m_cubit.get(); }
    explore::SearchBox *searchBox() const { return m_search; }
    ExploreSearchList *list() const { return m_list; }
    ui::StateHandlerWidget *stateView() const { return m_state; }
    ui::PullToRefreshWidget *refresher() const { return m_refresh; }
    // The pause after typing; tests fire it by hand.
    QTimer *debounceTimer() { return &m_debounce; }
    enum class Body { guide, list, state };
    Body body() const;

    // Where a row opens; the router's push unless set.
    std::function<void(const QString &location)> navigate;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void debounced();
    void goBack();

    std::unique_ptr<ExploreSearchCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    explore::SearchBox *m_search;
    QStackedWidget *m_stack;
    QWidget *m_guide;
    ui::StateHandlerWidget *m_state;
    ExploreSearchList *m_list;
    ui::PullToRefreshWidget *m_refresh;
    QTimer m_debounce;
};

}  // namespace app
