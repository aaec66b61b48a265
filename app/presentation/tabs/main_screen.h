#pragma once
// The phone frame at "/mainTab": the four tab pages (each built on first show), the
// bottom bar with the unread badge, the back-press hint (a snack bar) and today's poem card.
// The tab state belongs to the app's one TabCubit; the screen never closes it.
#include "app/presentation/tabs/lazy_stack.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace app {

class BottomAppBarView;
class DailyPoemWidget;
class RouteScope;
class TabCubit;

// The pages of the four tabs; placeholders until their screens exist, which replace
// their builders here.
struct TabPages {
    static std::vector<LazyStack::Builder> &current();
    // The tabs whose screens are not built yet, in tab order (the messages tab is).
    static std::vector<LazyStack::Builder> placeholders();
};

struct MainScreenOptions {
    std::vector<LazyStack::Builder> pages{};  // empty: TabPages::current()
    std::function<qint64()> clockUs{};        // a monotonic clock in microseconds
    std::function<void()> onExit{};           // the back action that leaves the screen
};

class MainScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kExitWindowUs = 2'000'000;

    explicit MainScreen(TabCubit *cubit, MainScreenOptions options = {}, QWidget *parent = nullptr);
    ~MainScreen() override;

    void setSafeAreaInsets(int top, int bottom);

    // True when the back action ran: only a press at most 2 s after a refused one.
    bool handleBackPress();

    LazyStack *pages() const { return m_pages; }
    BottomAppBarView *bottomBar() const { return m_bar; }
    DailyPoemWidget *poemCard() const { return m_card; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();
    void place();
    void exitScreen();

    QPointer<TabCubit> m_cubit;
    std::function<qint64()> m_clockUs;
    std::function<void()> m_onExit;
    std::optional<qint64> m_lastRefusedUs;
    int m_topInset = 0;
    int m_bottomInset = 0;
    LazyStack *m_pages = nullptr;
    BottomAppBarView *m_bar = nullptr;
    DailyPoemWidget *m_card = nullptr;
    QString m_cardKey;
};

// The route's page: the locator's TabCubit, shared with the scope, not owned by it.
QWidget *buildMainTabPage(RouteScope &scope);

}  // namespace app
