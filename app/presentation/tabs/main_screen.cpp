#include "app/presentation/tabs/main_screen.h"

#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/soul_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/message/message_screen.h"
#include "app/presentation/mine/mine_screen.h"
#include "app/presentation/avatar_home/avatar_base_screen.h"
#include "app/presentation/explore/explore_screen.h"
#include "app/presentation/poem/daily_poem_widget.h"
#include "app/presentation/tabs/bottom_app_bar_view.h"
#include "app/presentation/tabs/tab_cubit.h"
#include "app/routes/app_router.h"
#include "app/routes/placeholder_page.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/snack_bar.h"

#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>

namespace app {
namespace {

constexpr int kSnackSide = 20;
constexpr int kSnackAbove = 100;

QString exitHint() { return QStringLiteral("再按一次退出应用"); }

qint64 steadyMicroseconds()
{
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1000;
}

QString poemKey(const TabState &s)
{
    return QString::number(s.dailyPoem->id) + QChar(u'\n') + s.dailyPoem->imageUrl.value_or(QString()) +
           QChar(u'\n') + s.dailyPoem->poem;
}

}  // namespace

std::vector<LazyStack::Builder> TabPages::placeholders()
{
    auto page = [](QString title, QString summary) -> LazyStack::Builder {
        return [title, summary]() -> QWidget * { return new PlaceholderPage(title, summary); };
    };
    return {
        page(QStringLiteral("首页"), QStringLiteral("我的分身：对话、资料与创建。")),
        page(QStringLiteral("发现"), QStringLiteral("公开分身、分身世界与灵感工具。")),
        page(QStringLiteral("我的"), QStringLiteral("个人资料、会员与设置。")),
    };
}

std::vector<LazyStack::Builder> &TabPages::current()
{
    static std::vector<LazyStack::Builder> pages = [] {
        std::vector<LazyStack::Builder> built = placeholders();
        built.insert(built.begin() + 2, []() -> QWidget * { return new MessageScreen; });
        built[0] = []() -> QWidget * { return new AvatarBaseScreen; };
        built[3] = []() -> QWidget * { return new MineScreen; };
        built[1] = []() -> QWidget * { return new ExploreScreen; };
        return built;
    }();
    return pages;
}

MainScreen::MainScreen(TabCubit *cubit, MainScreenOptions options, QWidget *parent)
    : QWidget(parent),
      m_cubit(cubit),
      m_clockUs(options.clockUs ? std::move(options.clockUs) : std::function<qint64()>(steadyMicroseconds)),
      m_onExit(std::move(options.onExit))
{
    // The system back reaches the screen as Qt::Key_Back; the screen is no stop of its own.
    setAutoFillBackground(true);
    const int index = m_cubit ? m_cubit->state().index : 0;
    m_pages = new LazyStack(index, options.pages.empty() ? TabPages::current() : std::move(options.pages), this);
    m_bar = new BottomAppBarView(BottomAppBarView::tabItems(), [this](int tapped) {
        if (m_cubit)
            m_cubit->setIndex(tapped);
    }, this);
    if (m_cubit) {
        connect(m_cubit, &StateHolder::changed, this, [this] {
            render();
            // Each state that carries the request is a refused back press; its hint lasts as
            // long as a second press exits, and the next state of any kind takes it away.
            if (m_cubit->state().config) {
                ui::SnackBar::showIn(this, {.text = exitHint(), .duration = std::chrono::milliseconds(kExitWindowUs / 1000),
                                            .side = kSnackSide, .bottom = kSnackAbove, .textSize = 16});
                m_bar->raise();
                if (m_card)
                    m_card->raise();
            } else {
                ui::SnackBar::hideOn(this);
            }
        });
    }
    render();
}

MainScreen::~MainScreen() = default;

void MainScreen::setSafeAreaInsets(int top, int bottom)
{
    m_topInset = std::max(0, top);
    m_bottomInset = std::max(0, bottom);
    m_bar->setBottomInset(m_bottomInset);
    if (m_card)
        m_card->setTopInset(m_topInset);
    place();
}

bool MainScreen::handleBackPress()
{
    const qint64 now = m_clockUs();
    if (m_lastRefusedUs && now - *m_lastRefusedUs <= kExitWindowUs) {
        exitScreen();
        return true;
    }
    m_lastRefusedUs = now;
    if (m_cubit)
        m_cubit->showSnackBar(SnackBarConfig(exitHint(), QString(), [] {}));
    return false;
}

void MainScreen::exitScreen()
{
    if (m_onExit) {
        m_onExit();
        return;
    }
    AppRouter *router = AppRouter::root();
    if (router && router->depth() > 1 && router->currentPage() == this)
        router->pop();
    else if (window())
        window()->close();
}

void MainScreen::render()
{
    if (!m_cubit)
        return;
    const TabState &s = m_cubit->state();
    m_pages->setIndex(s.index);
    m_bar->setState(s.index, s.unreadCount);

    if (s.poemCardVisible()) {
        const QString key = poemKey(s);
        if (!m_card || key != m_cardKey) {
            if (m_card) {
                m_card->hide();
                m_card->deleteLater();
            }
            QPointer<TabCubit> cubit = m_cubit;
            m_card = new DailyPoemWidget(s.dailyPoem->imageUrl, s.dailyPoem->poem, [cubit] {
                if (cubit)
                    cubit->closeDailyPoem();
            }, this);
            m_card->setTopInset(m_topInset);
            m_card->show();
            m_cardKey = key;
        }
    } else if (m_card) {
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
        m_cardKey.clear();
    }
    place();
}

void MainScreen::place()
{
    const int barHeight = BottomAppBarView::kBarHeight + m_bottomInset;
    m_pages->setGeometry(0, 0, width(), std::max(0, height() - barHeight));
    m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
    // Layers from the bottom: pages, bar, poem card.
    m_bar->raise();
    if (m_card) {
        m_card->setGeometry(rect());
        m_card->raise();
    }
}

void MainScreen::resizeEvent(QResizeEvent *) { place(); }

void MainScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape) {
        // A held key's repeats are no second press: holding Esc never quits. A press that a
        // layer holding the keyboard let go would show the hint under it, unseen: nothing arms.
        const QWidget *layer = ui::focusHolderOf(this);
        if (!event->isAutoRepeat() && (!layer || layer->isAncestorOf(this)))
            handleBackPress();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget *buildMainTabPage(RouteScope &scope)
{
    ServiceLocator &locator = serviceLocator();
    TabCubit *cubit = nullptr;
    if (std::shared_ptr<TabCubit> shared = locator.find<TabCubit>()) {
        cubit = scope.share(std::move(shared));
    } else {
        // Without the app's registrations (a router under test) the screen gets its own.
        cubit = scope.own(std::make_unique<TabCubit>(std::make_shared<PersonalityUserAvatarRepositoryImpl>(),
                                                     std::make_shared<SoulRepositoryImpl>(), EventBus::instance()));
    }
    return new MainScreen(cubit);
}

}  // namespace app
