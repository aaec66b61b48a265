#include "tests/walk/window_walk.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/utils/page_dialog.h"
#include "app/di/service_locator.h"
#include "app/my_app.h"
#include "app/ui/kit/safe_gesture_detector.h"
#include "fakeservice/fake_service.h"
#include "tests/keys/app_window.h"
#include "tests/walk/check_answers.h"
#include "tests/walk/check_back.h"
#include "tests/walk/check_click_beside.h"
#include "tests/walk/check_click_into_field.h"
#include "tests/walk/check_keyboard.h"
#include "tests/walk/check_picture.h"
#include "tests/walk/check_quiet_keys.h"
#include "tests/walk/check_tab_reach.h"
#include "tests/walk/check_typed_text.h"
#include "tests/walk/walk_files.h"
#include "tests/walk/walk_links.h"
#include "tests/walk/walk_places.h"
#include "tests/walk/walk_report.h"
#include "tests/walk/walk_sight.h"
#include "tests/walk/walk_start.h"
#include "tests/walk/walk_turns.h"

#include "app/ui/webview/platform_web_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

namespace walk {
namespace {

qint64 lastPaintMs = 0;
// The widget a step's press of the mouse went to first: the deepest one under the pointer.
QPointer<QWidget> pressedWidget;
// Keys and buttons let go that reached one of the program's windows.
qint64 inputsArrived = 0;

// How long a key or click may take from the window system to the program: on a busy machine
// it comes later than the tool that sent it ends, and a step judged before it came would see
// nothing happen.
constexpr int kInputArrivalMs = 2000;

class PaintWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const WalkersCode walkers;
        if (event->type() == QEvent::Paint && !grabbingNow() && watched->isWidgetType())
            lastPaintMs = nowMs();
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && !pressedWidget)
            pressedWidget = static_cast<QWidget *>(watched);
        // Counted at the window, which each input reaches once before its widgets.
        if ((event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease) && event->spontaneous()
            && watched->isWindowType())
            ++inputsArrived;
        return false;
    }
};

// Steps drawn on a dialog before the ways out of it not yet tried there weigh more.
constexpr int kStepsBeforeLeaving = 3;

// How long a step waits for a web page's engine to show the page, as a user would before
// giving up on it.
constexpr int kWebPageStartMs = 15000;

// The ways back a layer is tried with, as the draws name them.
constexpr const char *kWaysBack[] = {"escape", "alt+Left", "back"};

Step stepOf(Step::Kind kind)
{
    Step step;
    step.kind = kind;
    return step;
}

class WindowWalk {
public:
    explicit WindowWalk(const WalkOptions &options)
        : m_options(options), m_dice(options.seed), m_scene(options.layout), m_report(options.outDir, options.until)
    {
        m_keyboard = new KeyboardCheck(m_scene, m_report);
        m_answers = new AnswerCheck(m_scene, m_report);
        // In the order they judge a step.
        m_checks.emplace_back(m_answers);
        m_checks.emplace_back(new PictureCheck(m_scene, m_report));
        m_checks.emplace_back(m_keyboard);
        m_checks.emplace_back(new BackCheck(m_scene, m_report));
        m_checks.emplace_back(new TypedTextCheck(m_scene, m_report));
        m_checks.emplace_back(new ClickIntoFieldCheck(m_scene, m_report));
        m_checks.emplace_back(new ClickBesideCheck(m_scene, m_report));
        m_checks.emplace_back(new QuietKeysCheck(m_scene, m_report));
    }

    int run();

private:
    bool open();
    bool xdo(const QStringList &args);
    void settle(int capMs = 1500);

    Step draw();
    // A click beside `layer`: on a control there, or on an empty spot; a click in a field's
    // box beside the field.
    std::optional<Step> drawBeside(const Layer &layer);
    std::optional<Step> drawPadding(const QList<QWidget *> &boxes);
    std::optional<QPoint> drawSpot(const QRect &in, const std::function<bool(QPoint)> &fits);
    QPoint drawOffset(const Target &t);
    bool perform(const Step &step);
    void noteClicked(QWidget *w);
    bool clickAt(QPoint global);
    void tabCycle();

    WalkOptions m_options;
    Dice m_dice;
    Scene m_scene;
    Report m_report;
    std::vector<std::unique_ptr<Check>> m_checks;
    KeyboardCheck *m_keyboard = nullptr;
    AnswerCheck *m_answers = nullptr;
    Places m_places;
    fakeservice::FakeService m_service;
    QTemporaryDir m_dataDir;
    ScratchFiles m_files;
    std::unique_ptr<app::MyApp> m_window;
    // A screen's Tab round: once it shows, and again when it has filled (its lists have
    // loaded): the number of its controls when last censused, and the rounds it had.
    struct Census {
        int controls = 0;
        int rounds = 0;
    };
    bool censusDue(const QString &screen, int controls);
    void noteOpenersAndBacks(const Step &step, const QList<Layer> &before, const QList<Layer> &after);
    QHash<QString, Census> m_censused;
    QSet<QString> m_pressed;  // the kinds and labels of the controls clicked
    QSet<QString> m_besideTried;  // the menus and panels pressed beside
    QSet<QString> m_backTried;    // each layer or page with each way back tried on it
    QHash<QString, Step> m_openers;  // the click that first opened each layer
    QString m_top;        // the top layer the last draw saw
    int m_stepsOnTop = 0; // and the steps drawn on it since it came on top
    std::optional<Step> m_reopen;
    bool m_cycleDue = false;
    std::atomic<qint64> m_lastRequestMs{0};
    qint64 m_progressMs = 0;  // when the walk last moved on
};

bool WindowWalk::xdo(const QStringList &args)
{
    m_progressMs = nowMs();
    const qint64 arrivedBefore = inputsArrived;
    const bool sendsInput = args.contains(QStringLiteral("key")) || args.contains(QStringLiteral("click"));
    // Run beside the event loop: the program keeps answering while the tool works.
    QProcess tool;
    tool.start(qEnvironmentVariable("MIRELO_XDOTOOL", QStringLiteral("xdotool")), args);
    const bool done = waitFor([&] { return tool.state() == QProcess::NotRunning; }, 15000);
    if (!done || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        m_report.print(QStringLiteral("NOTE xdotool %1 failed: %2").arg(args.join(u' '), QString::fromLocal8Bit(tool.readAllStandardError())));
        return false;
    }
    // A key sent while no window of the program holds the keyboard reaches none: the wait
    // then ends at its limit and the checks judge what the user sees.
    if (sendsInput)
        waitFor([&] { return inputsArrived > arrivedBefore; }, kInputArrivalMs);
    return true;
}

// A click on a detector acts only once the double-tap time is over, with nothing painted
// meanwhile: the step has not finished while it waits.
bool tapPending()
{
    for (QWidget *w = pressedWidget; w; w = w->parentWidget()) {
        if (const auto *detector = qobject_cast<app::ui::SafeGestureDetector *>(w); detector && detector->tapPending())
            return true;
    }
    return false;
}

// Until the service has had no request and nothing has been painted for a moment (or
// `capMs` passed: an animation runs): what the next step sees is then the same every run.
void WindowWalk::settle(int capMs)
{
    wait(60);
    QElapsedTimer waited;
    waited.start();
    // A web page still starting its engine is no place to act yet: a user waits for the page
    // to show, and the window is made anew on the way (a key pressed meanwhile is lost). A page
    // that never shows is left to the checks after a user's patience.
    const auto startingWebPage = [this] {
        if (!m_window)
            return false;
        const QList<app::ui::WebViewWidgetImpl *> views = m_window->findChildren<app::ui::WebViewWidgetImpl *>();
        return std::any_of(views.cbegin(), views.cend(),
                           [](const app::ui::WebViewWidgetImpl *view) { return view->isVisible() && !view->showsPage(); });
    };
    while (startingWebPage() && waited.elapsed() < kWebPageStartMs)
        wait(25);
    if (waited.elapsed() > 60)
        wait(250);  // the page's first frames, and the window that shows them activated
    waited.restart();
    // A tap that has just acted has yet to paint what it did: quiet is counted from then.
    qint64 tappedMs = 0;
    while (waited.elapsed() < capMs) {
        wait(25);
        if (tapPending())
            tappedMs = nowMs();
        if (nowMs() - lastPaintMs >= 120 && nowMs() - m_lastRequestMs >= 250 && nowMs() - tappedMs >= 120)
            break;
    }
}


bool WindowWalk::open()
{
    m_progressMs = nowMs();
    m_scene.setWindow(nullptr);
    {
        const ProgramCalled opening;
        if (!keystest::reopenAppWindow(m_window, m_options.layout))
            return false;
        m_scene.setWindow(m_window.get());
        // The poem comes to a signed-in user only.
        const std::shared_ptr<app::AuthCubit> auth = app::serviceLocator().find<app::AuthCubit>();
        const bool signedIn = auth && auth->state().status == app::AuthStatus::authenticated;
        if (m_options.layout == app::AppLayout::phone && signedIn && !keystest::seeTodaysPoem(m_window.get()))
            return false;
    }
    settle(3000);
    for (const std::unique_ptr<Check> &check : m_checks)
        check->opened();
    m_scene.lastClicked = nullptr;
    return true;
}

Step WindowWalk::draw()
{
    if (m_cycleDue) {
        m_cycleDue = false;
        return stepOf(Step::Kind::tabCycle);
    }
    if (std::optional<Step> reopen = std::exchange(m_reopen, std::nullopt); reopen && m_dice.below(10) < 7)
        return *reopen;
    const QList<Layer> stack = m_scene.layers();
    QWidget *root = m_scene.layerRoot(stack);
    const QList<Target> top = targetsIn(root, true);
    // A menu or panel over the page: a press beside it is what a user does most to leave it.
    const bool overlayOpen = !stack.isEmpty() && m_scene.closesBeside(stack.last())
                             && !m_scene.seenBox(stack.last()).contains(m_window->rect());
    const QList<QWidget *> boxes = fieldBoxesIn(root);
    // Clicks lead deeper than keys: most steps press what the screen shows.
    enum Choice { click, below, tab, backtab, arrow, enter, space, escape, altLeft, back, letter, paste, beside, padding };
    // A page dialog is walked a few steps before the ways out not yet tried on it draw the
    // walk out of it.
    const QString topName = stack.isEmpty() ? QString() : stack.last().name;
    m_stepsOnTop = topName == m_top ? m_stepsOnTop + 1 : 0;
    m_top = topName;
    const bool onDialog = !stack.isEmpty() && qobject_cast<const app::PageDialog *>(stack.last().widget.data());
    const bool tooSoon = onDialog && m_stepsOnTop < kStepsBeforeLeaving;
    // A menu not yet pressed beside is pressed beside most likely: a walk meets each menu
    // only a few times.
    const bool besideTried = overlayOpen && m_besideTried.contains(stack.last().name);
    // So is each way back on a layer or page it has not been tried on: a walk stays on
    // most dialogs for a few steps only.
    int pages = 0;
    for (const Layer &layer : stack)
        pages += layer.page;
    const QString here = stack.isEmpty() || (stack.last().page && pages <= 1) ? QString() : stack.last().name;
    const auto wayBack = [&](const char *way, int weight) {
        return here.isEmpty() || tooSoon || m_backTried.contains(here + u'|' + QLatin1String(way)) ? weight : 12;
    };
    // A sign-in field holding the keyboard is mostly given what signs in (the number, Return,
    // the code), and presses beside the sign-in no more than beside a menu already tried.
    const QString signIn = signInText(QApplication::focusWidget());
    const bool signsOn = returnSignsOn(QApplication::focusWidget());
    const bool signingIn = !signIn.isEmpty() || signsOn;
    // A page dialog is a screen to walk a few steps into: a press beside it is one way out
    // among the others, no likelier than Esc once tried.
    const bool dialogOpen = overlayOpen && onDialog;
    const int besideWeight = dialogOpen ? (besideTried || tooSoon ? 6 : 24) : besideTried || signingIn ? 90 : 600;
    const QList<int> weights{top.isEmpty() ? 0 : 56, 5, 7, 3, 4, signsOn ? 300 : 4, 3, wayBack("escape", 6), wayBack("alt+Left", 3),
                             wayBack("back", 2), 5, signIn.isEmpty() ? 2 : 300,
                             overlayOpen ? besideWeight : 0,
                             boxes.isEmpty() ? 0 : 4};
    const int choice = m_dice.weighted(weights);
    if (!here.isEmpty() && (choice == escape || choice == altLeft || choice == back))
        m_backTried.insert(here + u'|' + QLatin1String(choice == escape ? "escape" : choice == altLeft ? "alt+Left" : "back"));
    // Other text in the phone field goes first, as a user selects it to type over it.
    if (choice == paste && holdsOtherText(QApplication::focusWidget())) {
        Step step = stepOf(Step::Kind::key);
        step.key = QStringLiteral("ctrl+a");
        return step;
    }
    if (choice == beside) {
        m_besideTried.insert(stack.last().name);
        if (std::optional<Step> step = drawBeside(stack.last()))
            return *step;
    }
    if (choice == padding) {
        if (std::optional<Step> step = drawPadding(boxes))
            return *step;
    }
    const auto key = [](const QString &name) {
        Step step = stepOf(Step::Kind::key);
        step.key = name;
        return step;
    };
    switch (choice) {
    case click:
    case below:
    case beside:
    case padding: {
        const QList<Target> from = choice == click || choice == padding ? top : targetsIn(m_window.get(), true);
        if (from.isEmpty())
            return key(QStringLiteral("Tab"));
        // Controls never pressed yet weigh more: the walk goes on to new places.
        QList<int> novelty;
        for (const Target &candidate : from)
            novelty << (m_pressed.contains(candidate.cls + u'|' + candidate.label) ? 1 : 5);
        const Target &t = from[m_dice.weighted(novelty)];
        m_pressed.insert(t.cls + u'|' + t.label);
        int index = 0;
        for (const Target &other : from) {
            if (&other == &t)
                break;
            if (other.cls == t.cls && other.label == t.label && other.row == t.row)
                ++index;
        }
        Step step = stepOf(choice == click || choice == padding ? Step::Kind::click : Step::Kind::clickBelow);
        step.cls = t.cls;
        step.label = t.label;
        step.index = index;
        step.row = t.row;
        step.offset = drawOffset(t);
        step.at = placeIn(m_window.get(), t.widget, t.local + step.offset);
        return step;
    }
    case tab:
        return key(QStringLiteral("Tab"));
    case backtab:
        return key(QStringLiteral("shift+Tab"));
    case arrow: {
        static const QStringList arrows{QStringLiteral("Up"), QStringLiteral("Down"), QStringLiteral("Left"),
                                        QStringLiteral("Right")};
        return key(arrows[int(m_dice.below(4))]);
    }
    case enter:
        return key(QStringLiteral("Return"));
    case space:
        return key(QStringLiteral("space"));
    case escape:
        return key(QStringLiteral("Escape"));
    case altLeft:
        return key(QStringLiteral("alt+Left"));
    case back:
        return stepOf(Step::Kind::back);
    case letter:
        return key(QString(QChar(u'a' + int(m_dice.below(26)))));
    default: {
        static const QStringList texts{QStringLiteral("hello"), QStringLiteral("你好世界"), QStringLiteral("walk 42")};
        Step step = stepOf(Step::Kind::paste);
        step.text = signIn.isEmpty() ? texts[int(m_dice.below(3))] : signIn;
        return step;
    }
    }
}

void WindowWalk::noteOpenersAndBacks(const Step &step, const QList<Layer> &before, const QList<Layer> &after)
{
    const auto named = [](const QList<Layer> &stack, const QString &name) {
        return std::any_of(stack.begin(), stack.end(), [&](const Layer &l) { return !l.page && l.name == name; });
    };
    for (const Layer &layer : after) {
        if (!layer.page && !named(before, layer.name) && step.kind == Step::Kind::click)
            m_openers.insert(layer.name, step);
    }
    if (before.isEmpty() || before.last().page || !isWayBack(step) || named(after, before.last().name))
        return;
    // A way back took the layer away: the next step most likely opens it again while a way
    // back is still untried on it, so each is tried (a walk meets most dialogs once).
    const QString name = before.last().name;
    const bool untried = std::any_of(std::begin(kWaysBack), std::end(kWaysBack), [&](const char *way) {
        return !m_backTried.contains(name + u'|' + QLatin1String(way));
    });
    if (untried && m_openers.contains(name))
        m_reopen = m_openers.value(name);
}

bool WindowWalk::censusDue(const QString &screen, int controls)
{
    // Lists that fill as they scroll would call for a round at every step: a screen has a
    // first round and at most two more as it fills.
    constexpr int kRoundsPerScreen = 3;
    if (m_cycleDue)
        return true;
    Census &census = m_censused[screen];
    if (controls <= census.controls || census.rounds >= kRoundsPerScreen)
        return false;
    census.controls = controls;
    ++census.rounds;
    return true;
}

void WindowWalk::noteClicked(QWidget *w)
{
    m_scene.lastClicked = w;
    m_scene.lastClickedClass = w ? QByteArray(w->metaObject()->className()) : QByteArray();
    m_scene.lastClickedLabel = w ? labelOf(w) : QString();
    m_scene.lastClickedPlace = w ? QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()) : QRect();
    // The screen the control is on: a click through a layer above it (a menu it closes) is
    // on the screen beneath that layer.
    QList<Layer> stack = m_scene.layers();
    while (w && !stack.isEmpty() && stack.last().widget && stack.last().widget != w
           && !stack.last().widget->isAncestorOf(w))
        stack.removeLast();
    m_scene.lastClickedScreen = m_scene.screenKey(stack);
}

bool WindowWalk::clickAt(QPoint global)
{
    return xdo({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                QStringLiteral("click"), QStringLiteral("1")});
}

std::optional<QPoint> WindowWalk::drawSpot(const QRect &in, const std::function<bool(QPoint)> &fits)
{
    // A few tries at random: a spot that fits is most often found at once.
    for (int attempt = 0; attempt < 24 && !in.isEmpty(); ++attempt) {
        const QPoint at(in.left() + int(m_dice.below(std::uint32_t(in.width()))),
                        in.top() + int(m_dice.below(std::uint32_t(in.height()))));
        if (fits(at))
            return at;
    }
    return std::nullopt;
}

// A point over the control's visible part where a click lands in it, blank parts included
// (a row wider than the pill it draws is pressed on both), as an offset from its centre.
QPoint WindowWalk::drawOffset(const Target &t)
{
    const std::optional<QPoint> at = drawSpot(t.area, [&](QPoint p) { return t.widget && landsIn(t.widget, p); });
    return at ? *at - t.local : QPoint();
}

namespace {

Step pointStep(QWidget *window, QPoint at)
{
    Step step = stepOf(Step::Kind::point);
    step.at = at;
    const QWidget *hit = window->childAt(at);
    step.cls = QString::fromLatin1((hit ? hit : window)->metaObject()->className());
    step.label = hit ? labelOf(hit) : QString();
    return step;
}

// Nothing that takes a click lies at `at`: no control, no list.
bool emptySpot(QWidget *window, QPoint at)
{
    for (QWidget *w = window->childAt(at); w && w != window; w = w->parentWidget()) {
        if (takesClick(w) || qobject_cast<QAbstractItemView *>(w) || isWebContent(w))
            return false;
    }
    return true;
}

// A press at `at` keeps the walk's user: it lands on nothing the walk keeps off.
bool keepsTheWalk(QWidget *window, QPoint at)
{
    for (QWidget *w = window->childAt(at); w && w != window; w = w->parentWidget()) {
        if (keepsOff(labelOf(w)))
            return false;
    }
    return true;
}

}  // namespace

std::optional<Step> WindowWalk::drawBeside(const Layer &layer)
{
    QWidget *window = m_window.get();
    const QRect box = m_scene.seenBox(layer);
    const auto onControl = [&]() -> std::optional<Step> {
        QList<Target> beside;
        for (const Target &t : targetsIn(window, true)) {
            if (t.widget && !box.contains(placeIn(window, t.widget, t.local)))
                beside.append(t);
        }
        if (beside.isEmpty())
            return std::nullopt;
        const Target &t = beside[int(m_dice.below(std::uint32_t(beside.size())))];
        Step step = stepOf(Step::Kind::clickBelow);
        step.cls = t.cls;
        step.label = t.label;
        step.row = t.row;
        for (const Target &other : targetsIn(window, true)) {
            if (other.widget == t.widget && other.local == t.local)
                break;
            if (other.cls == t.cls && other.label == t.label && other.row == t.row)
                ++step.index;
        }
        step.offset = drawOffset(t);
        if (box.contains(placeIn(window, t.widget, t.local + step.offset)))
            step.offset = {};
        step.at = placeIn(window, t.widget, t.local + step.offset);
        return step;
    };
    // Half on a spot anywhere beside it, an empty one first: what a user's press meets
    // there, a list's blank, a page's margin, is no control the census found.
    const auto onSpot = [&]() -> std::optional<Step> {
        std::optional<QPoint> at
            = drawSpot(window->rect(), [&](QPoint p) { return !box.contains(p) && emptySpot(window, p); });
        if (!at)
            at = drawSpot(window->rect(), [&](QPoint p) { return !box.contains(p) && keepsTheWalk(window, p); });
        if (!at)
            return std::nullopt;
        return pointStep(window, *at);
    };
    if (m_dice.below(2) == 0) {
        if (std::optional<Step> step = onControl())
            return step;
        return onSpot();
    }
    if (std::optional<Step> step = onSpot())
        return step;
    return onControl();
}

std::optional<Step> WindowWalk::drawPadding(const QList<QWidget *> &boxes)
{
    QWidget *window = m_window.get();
    QWidget *box = boxes[int(m_dice.below(std::uint32_t(boxes.size())))];
    QWidget *field = fieldOfBox(box);
    if (!field)
        return std::nullopt;
    const QRect fieldRect(field->mapTo(window, QPoint(0, 0)), field->size());
    const QRect shown = inView(box).translated(box->mapTo(window, QPoint(0, 0)));
    const std::optional<QPoint> at = drawSpot(
        shown, [&](QPoint p) { return !fieldRect.contains(p) && boxedFieldAt(window, p) == field; });
    if (!at)
        return std::nullopt;
    return pointStep(window, *at);
}

bool WindowWalk::perform(const Step &step)
{
    switch (step.kind) {
    case Step::Kind::click:
    case Step::Kind::clickBelow: {
        const QList<Layer> stack = m_scene.layers();
        const QList<Target> from = targetsIn(step.kind == Step::Kind::click ? m_scene.layerRoot(stack) : m_window.get(), true);
        QList<const Target *> like;
        for (const Target &t : from) {
            if (t.cls == step.cls && t.label == step.label && t.row == step.row)
                like.append(&t);
        }
        QPoint global = m_window->mapToGlobal(step.at);
        QWidget *clicked = nullptr;
        const std::optional<QPoint> link = like.isEmpty() && step.cls == QLatin1String(kLinkClass)
                                               ? linkPoint(m_scene.layerRoot(stack), step.label, 5000)
                                               : std::nullopt;
        if (link)
            global = *link;
        else if (like.isEmpty())
            m_report.print(QStringLiteral("NOTE no %1 '%2' to click: clicked where it was").arg(step.cls, step.label));
        if (like.isEmpty()) {
            // What is there now takes the click (a toggle renamed since: 置顶 for 取消置顶).
            clicked = QApplication::widgetAt(global);
            for (QWidget *w = clicked; w && !w->isWindow(); w = w->parentWidget()) {
                if (w->focusPolicy() & Qt::ClickFocus) {
                    clicked = w;
                    break;
                }
            }
        }
        if (!like.isEmpty()) {
            const Target *t = like[std::min(step.index, int(like.size()) - 1)];
            // Where the walk drew it, while that is still the control's; its centre otherwise.
            const QPoint drawn = t->local + step.offset;
            global = t->widget->mapToGlobal(t->area.contains(drawn) && landsIn(t->widget, drawn) ? drawn : t->local);
            clicked = t->widget;
        }
        noteClicked(clicked);
        return clickAt(global);
    }
    case Step::Kind::point:
        // A spot in a field's box is a click into the field.
        noteClicked(boxedFieldAt(m_window.get(), step.at));
        return clickAt(m_window->mapToGlobal(step.at));
    case Step::Kind::key:
        return xdo({QStringLiteral("key"), step.key});
    case Step::Kind::back: {
        noteClicked(nullptr);
        // Over the window, where the button's press reaches the program.
        const QPoint at = m_window->mapToGlobal(QPoint(m_window->width() / 2, 4));
        return xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("8")});
    }
    case Step::Kind::paste:
        QGuiApplication::clipboard()->setText(step.text);
        return xdo({QStringLiteral("key"), QStringLiteral("ctrl+v")});
    case Step::Kind::tabCycle:
        tabCycle();
        return true;
    }
    return false;
}

// Tabs a round may take: the longest screen (分身世界's grid, three stops to a card, rows
// added as it scrolls) shows about sixty stops at once.
constexpr int kLongestTabRound = 120;

// Tab until the keyboard comes round: every stop on the way is checked as the user sees it,
// and every control of the layer that takes a click must be among the stops.
void WindowWalk::tabCycle()
{
    const QList<Layer> stack = m_scene.layers();
    QWidget *root = m_scene.layerRoot(stack);
    QList<Target> census;
    for (const Target &t : targetsIn(root, false))
        census.append(t);
    QList<QPointer<QWidget>> stops;
    if (QWidget *focus = QApplication::focusWidget())
        stops.append(focus);
    QPointer<QWidget> first;
    bool closed = false;  // the keyboard came round to the round's first stop
    int still = 0;
    bool ended = false;  // a Tab ended the round, not its length
    for (int press = 0; press < kLongestTabRound && !m_report.stopNow(); ++press) {
        QWidget *before = QApplication::focusWidget();
        if (!xdo({QStringLiteral("key"), QStringLiteral("Tab")}))
            return;
        settle(600);
        QWidget *focus = QApplication::focusWidget();
        if (!focus) {
            ended = true;
            break;
        }
        m_keyboard->judge(QStringLiteral("Tab stop %1 of a Tab round").arg(press + 1));
        if (focus == first) {
            closed = ended = true;
            break;
        }
        still = focus == before ? still + 1 : 0;
        // Two Tabs that leave the keyboard where it was: a web page walks its own stops
        // inside one widget; anywhere else the user is caught.
        if (still >= 2) {
            if (!isWebContent(focus))
                m_report.broke(QStringLiteral("tab-trap ") + identityOf(focus),
                               QStringLiteral("Tab cannot leave %1: the keyboard stays on it (on %2)")
                                   .arg(identityOf(focus), m_scene.screenKey()));
            ended = true;
            break;
        }
        if (!first)
            first = focus;
        stops.append(focus);
    }
    // A round cut short by its length says nothing of the stops it never came to.
    if (ended && !m_report.stopNow() && root == m_scene.layerRoot(m_scene.layers()))
        checkTabReach(m_report, m_scene, census, stops, root, closed);
}

int WindowWalk::run()
{
    reportCrashes();
    m_answers->start();
    qApp->installEventFilter(new PaintWatch(qApp));
    QApplication::setQuitOnLastWindowClosed(false);

    if (!m_files.start()) {
        m_report.print(QStringLiteral("NOTE the walk's scratch folder could not be made"));
        return 2;
    }
    letSignOut(m_options.firstRun);
    const bool started = [this] {
        const ProgramCalled starting;
        return startProgram(m_service, m_dataDir.path(), m_options.firstRun, [this] {
            if (m_window)
                m_window->close();
        });
    }();
    if (!started) {
        m_report.print(QStringLiteral("NOTE the sample service, the sign-in or the consent did not start"));
        return 2;
    }
    QObject::connect(&m_service, &fakeservice::FakeService::requestReceived, [this] { m_lastRequestMs = nowMs(); });
    qputenv("MIRELO_WEB_HOST", m_service.baseUrl().toString().toUtf8());
    app::AppSettings::reload();
    m_answers->forgetHeard();  // the sample service's and the sign-in's, before the window
    if (!open()) {
        m_report.print(QStringLiteral("NOTE the window did not open"));
        return 2;
    }

    QTimer progress;
    progress.setInterval(100);
    m_progressMs = nowMs();
    QElapsedTimer alive;
    alive.start();
    QObject::connect(&progress, &QTimer::timeout, [this, &alive] {
        const WalkersCode walkers;
        // The window's thread goes round its loop: a long step (a Tab round on a busy machine)
        // is no hang.
        if (alive.elapsed() >= 10000) {
            m_report.print(QStringLiteral("ALIVE"));
            alive.restart();
        }
        // A modal loop of the program's own (a message box a chooser opens) runs inside the
        // walk's wait, which cannot go on until someone closes it: the walk ends there.
        // That is no pass: the steps after it were never walked.
        if (nowMs() - m_progressMs > 30000) {
            const QString modal = identityOf(QApplication::activeModalWidget());
            m_report.broke(QStringLiteral("held-in-modal ") + modal,
                           QStringLiteral("the walk was held for 30 s inside a modal loop (%1) after step %2 and could not "
                                          "go on")
                               .arg(modal)
                               .arg(m_report.step));
            m_report.print(QStringLiteral("END"));
            std::_Exit(1);
        }
    });
    progress.start();
    m_report.step = 0;
    m_answers->judgeStart();
    m_places.note(m_report, m_scene, m_scene.layers());
    m_cycleDue = !m_options.replay && censusDue(m_scene.screenKey(), int(targetsIn(m_scene.layerRoot(m_scene.layers()), false).size()));

    const int total = m_options.replay ? int(m_options.replay->size()) : m_options.steps;
    for (m_report.step = 1; m_report.step <= total && !m_report.stopNow(); ++m_report.step) {
        const Step step = m_options.replay ? m_options.replay->at(m_report.step - 1) : draw();
        m_report.print(QStringLiteral("STEP %1 ").arg(m_report.step)
                       + QString::fromUtf8(QJsonDocument(step.toJson()).toJson(QJsonDocument::Compact)));
        for (const std::unique_ptr<Check> &check : m_checks)
            check->before(step);
        const QList<Layer> stackBefore = m_options.replay ? QList<Layer>() : m_scene.layers();
        pressedWidget = nullptr;
        perform(step);
        settle(2000);
        m_scene.pressed = pressedWidget;

        if (!m_window->isVisible()) {
            // The program closed its window (the phone's second back on the tabs): as a user
            // starts it again.
            m_report.print(QStringLiteral("NOTE the window closed; opened again"));
            if (!open()) {
                m_report.print(QStringLiteral("NOTE the window did not open again"));
                break;
            }
            continue;
        }
        if (m_options.replay)
            m_report.print(QStringLiteral("NOTE the keyboard is on %1").arg(identityOf(QApplication::focusWidget())));
        for (const std::unique_ptr<Check> &check : m_checks)
            check->after(step);

        const QList<Layer> stack = m_scene.layers();
        if (!m_options.replay)
            noteOpenersAndBacks(step, stackBefore, stack);
        m_places.note(m_report, m_scene, stack);
        const QString key = m_scene.screenKey(stack);
        if (!m_options.replay)
            m_cycleDue = censusDue(key, int(targetsIn(m_scene.layerRoot(stack), false).size()));
    }
    m_answers->judge();
    m_report.print(QStringLiteral("NOTE ") + m_answers->longest());
    if (m_options.replay) {  // what the replayed steps left on screen, and what it offers to click
        m_report.keepPicture(QStringLiteral("replay-end"), m_scene.windowPicture());
        for (const Target &t : targetsIn(m_scene.layerRoot(m_scene.layers()), true))
            m_report.print(QStringLiteral("NOTE clickable: %1 '%2' row %3").arg(t.cls, t.label).arg(t.row));
    }
    m_report.print(QStringLiteral("END"));
    m_scene.setWindow(nullptr);
    const ProgramCalled closing;
    keystest::closeAppWindow(m_window);
    return 0;
}

}  // namespace

int walkWindow(const WalkOptions &options)
{
    WindowWalk walk(options);
    return walk.run();
}

}  // namespace walk
