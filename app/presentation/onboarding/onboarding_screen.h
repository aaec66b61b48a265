#pragma once
// Three introduction pages in a horizontal pager, with page dots and one button that
// moves on and, on the last page, records the introduction as done and opens sign-in.
#include <QWidget>

class QAbstractButton;
class QVariantAnimation;

namespace app {

class OnboardingBloc;
class RouteScope;

class OnboardingPager : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingPager(QList<QWidget *> pages, QWidget *parent = nullptr);

    int pageCount() const { return int(m_pages.size()); }
    QWidget *page(int index) const { return m_pages.at(index); }
    // The page nearest to the current position.
    int currentPage() const;
    // Slides to the page over 300 ms.
    void animateToPage(int index);

Q_SIGNALS:
    void pageChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setPosition(qreal pagePosition);

    QList<QWidget *> m_pages;
    qreal m_position = 0;  // in pages
    int m_reported = 0;
    bool m_dragging = false;
    qreal m_dragStartX = 0;
    qreal m_dragStartPosition = 0;
    QVariantAnimation *m_animation = nullptr;
};

class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    // The holder stays the caller's (the route's scope owns it).
    explicit OnboardingScreen(OnboardingBloc *bloc, QWidget *parent = nullptr);

    int currentIndex() const { return m_index; }
    OnboardingPager *pager() const { return m_pager; }
    QAbstractButton *button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeControls();
    void showIndex(int index);
    void next();

    OnboardingBloc *m_bloc = nullptr;
    OnboardingPager *m_pager = nullptr;
    QAbstractButton *m_button = nullptr;
    QWidget *m_controls = nullptr;
    QList<QWidget *> m_dots;
    int m_index = 0;
};

// The route's page: a new holder from the locator, owned by the scope.
QWidget *buildOnboardingPage(RouteScope &scope);

}  // namespace app
