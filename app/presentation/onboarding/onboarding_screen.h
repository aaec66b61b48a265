#pragma once
// Three introduction pages in a horizontal pager, with page dots and one button that
// moves on and, on the last page, records the introduction as done and opens sign-in.
#include <QWidget>

#include "app/ui/kit/swipe_pager.h"

class QAbstractButton;

namespace app {

class OnboardingBloc;
class RouteScope;

class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    // The holder stays the caller's (the route's scope owns it).
    explicit OnboardingScreen(OnboardingBloc *bloc, QWidget *parent = nullptr);

    int currentIndex() const { return m_index; }
    ui::SwipePager *pager() const { return m_pager; }
    QAbstractButton *button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeControls();
    void showIndex(int index);
    void next();

    OnboardingBloc *m_bloc = nullptr;
    ui::SwipePager *m_pager = nullptr;
    QAbstractButton *m_button = nullptr;
    QWidget *m_controls = nullptr;
    QList<QWidget *> m_dots;
    int m_index = 0;
};

// The route's page: a new holder from the locator, owned by the scope.
QWidget *buildOnboardingPage(RouteScope &scope);

}  // namespace app
