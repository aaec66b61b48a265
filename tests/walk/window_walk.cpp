#include "tests/walk/window_walk.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/di/service_locator.h"
#include "app/my_app.h"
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
#include "tests/walk/walk_links.h"
#include "tests/walk/walk_places.h"
#include "tests/walk/walk_report.h"
#include "tests/walk/walk_sight.h"
#include "tests/walk/walk_start.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>

namespace walk {
namespace {

qint64 lastPaintMs = 0;

class PaintWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !grabbingNow() && watched->isWidgetType())
            lastPaintMs = nowMs();
        return false;
    }
};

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
    bool perform(const Step &step);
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
    std::unique_ptr<app::MyApp> m_window;
    QSet<QString> m_censused;
    QSet<QString> m_pressed;  // the kinds and labels of the controls clicked
    bool m_cycleDue = false;
    std::atomic<qint64> m_lastRequestMs{0};
    qint64 m_progressMs = 0;  // when the walk last moved on
};

bool WindowWalk::xdo(const QStringList &args)
{
    m_progressMs = nowMs();
    // Run beside the event loop: the program keeps answering while the tool works.
    QProcess tool;
    tool.start(qEnvironmentVariable("MIRELO_XDOTOOL", QStringLiteral("xdotool")), args);
    const bool done = QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 15000);
    if (!done || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        m_report.print(QStringLiteral("NOTE xdotool %1 failed: %2").arg(args.join(u' '), QString::fromLocal8Bit(tool.readAllStandardError())));
        return false;
    }
    return true;
}

// Until the service has had no request and nothing has been painted for a moment (or
// `capMs` passed: an animation runs): what the next step sees is then the same every run.
void WindowWalk::settle(int capMs)
{
    QTest::qWait(60);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < capMs) {
        QTest::qWait(25);
        if (nowMs() - lastPaintMs >= 120 && nowMs() - m_lastRequestMs >= 250)
            break;
    }
}


bool WindowWalk::open()
{
    m_progressMs = nowMs();
    m_scene.setWindow(nullptr);
    if (!keystest::reopenAppWindow(m_window, m_options.layout))
        return false;
    m_scene.setWindow(m_window.get());
    // The poem comes to a signed-in user only.
    const std::shared_ptr<app::AuthCubit> auth = app::serviceLocator().find<app::AuthCubit>();
    const bool signedIn = auth && auth->state().status == app::AuthStatus::authenticated;
    if (m_options.layout == app::AppLayout::phone && signedIn && !keystest::seeTodaysPoem(m_window.get()))
        return false;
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
    const QList<Layer> stack = m_scene.layers();
    const QList<Target> top = targetsIn(m_scene.layerRoot(stack), true);
    // Clicks lead deeper than keys: most steps press what the screen shows.
    enum Choice { click, below, tab, backtab, arrow, enter, space, escape, altLeft, back, letter, paste };
    // A sign-in field holding the keyboard is mostly given what signs in: the number, Return,
    // the code.
    const QString signIn = signInText(QApplication::focusWidget());
    const bool sendCode = holdsWholePhone(QApplication::focusWidget());
    const QList<int> weights{top.isEmpty() ? 0 : 56, 5, 7, 3, 4, sendCode ? 60 : 4, 3, 6, 3, 2, 5, signIn.isEmpty() ? 2 : 60};
    const int choice = m_dice.weighted(weights);
    const auto key = [](const QString &name) {
        Step step = stepOf(Step::Kind::key);
        step.key = name;
        return step;
    };
    switch (choice) {
    case click:
    case below: {
        const QList<Target> from = choice == click ? top : targetsIn(m_window.get(), true);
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
        Step step = stepOf(choice == click ? Step::Kind::click : Step::Kind::clickBelow);
        step.cls = t.cls;
        step.label = t.label;
        step.index = index;
        step.row = t.row;
        step.at = t.widget->mapTo(m_window.get(), t.local);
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
        m_scene.lastClicked = nullptr;
        m_scene.lastClickedName.clear();
        const std::optional<QPoint> link = like.isEmpty() && step.cls == QLatin1String(kLinkClass)
                                               ? linkPoint(m_scene.layerRoot(stack), step.label, 5000)
                                               : std::nullopt;
        if (link)
            global = *link;
        else if (like.isEmpty())
            m_report.print(QStringLiteral("NOTE no %1 '%2' to click: clicked where it was").arg(step.cls, step.label));
        if (!like.isEmpty()) {
            const Target *t = like[std::min(step.index, int(like.size()) - 1)];
            global = t->widget->mapToGlobal(t->local);
            m_scene.lastClicked = t->widget;
            m_scene.lastClickedName = identityOf(t->widget);
        }
        return xdo({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
    }
    case Step::Kind::key:
        return xdo({QStringLiteral("key"), step.key});
    case Step::Kind::back: {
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
    int still = 0;
    for (int press = 0; press < 60 && !m_report.stopNow(); ++press) {
        QWidget *before = QApplication::focusWidget();
        if (!xdo({QStringLiteral("key"), QStringLiteral("Tab")}))
            return;
        settle(600);
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            break;
        m_keyboard->judge(QStringLiteral("Tab stop %1 of a Tab round").arg(press + 1));
        if (focus == first)
            break;
        still = focus == before ? still + 1 : 0;
        if (still >= 2)  // a web page's own stops, or a stop Tab cannot leave
            break;
        if (!first)
            first = focus;
        stops.append(focus);
    }
    if (!m_report.stopNow() && root == m_scene.layerRoot(m_scene.layers()))
        checkTabReach(m_report, m_scene, census, stops, root);
}

int WindowWalk::run()
{
    m_answers->start();
    qApp->installEventFilter(new PaintWatch(qApp));
    QApplication::setQuitOnLastWindowClosed(false);

    letSignOut(m_options.firstRun);
    if (!startProgram(m_service, m_dataDir.path(), m_options.firstRun, [this] {
            if (m_window)
                m_window->close();
        })) {
        m_report.print(QStringLiteral("NOTE the sample service, the sign-in or the consent did not start"));
        return 2;
    }
    QObject::connect(&m_service, &fakeservice::FakeService::requestReceived, [this] { m_lastRequestMs = nowMs(); });
    qputenv("MIRELO_WEB_HOST", m_service.baseUrl().toString().toUtf8());
    app::AppSettings::reload();
    if (!open()) {
        m_report.print(QStringLiteral("NOTE the window did not open"));
        return 2;
    }

    QTimer progress;
    progress.setInterval(100);
    m_progressMs = nowMs();
    QObject::connect(&progress, &QTimer::timeout, [this] {
        // A modal loop of the program's own (a message box a chooser opens) runs inside the
        // walk's wait, which cannot go on until someone closes it: the walk ends there.
        if (nowMs() - m_progressMs > 30000) {
            const QWidget *modal = QApplication::activeModalWidget();
            m_report.print(QStringLiteral("NOTE the walk ended after step %1: held for 30 s inside a modal loop (%2)")
                               .arg(m_report.step)
                               .arg(identityOf(modal)));
            m_report.print(QStringLiteral("END"));
            std::_Exit(0);
        }
    });
    progress.start();
    m_answers->forgetHeard();  // the start's own, before the first step
    m_places.note(m_report, m_scene, m_scene.layers());
    m_censused.insert(m_scene.screenKey());
    m_cycleDue = !m_options.replay;

    const int total = m_options.replay ? int(m_options.replay->size()) : m_options.steps;
    for (m_report.step = 1; m_report.step <= total && !m_report.stopNow(); ++m_report.step) {
        const Step step = m_options.replay ? m_options.replay->at(m_report.step - 1) : draw();
        m_report.print(QStringLiteral("STEP %1 ").arg(m_report.step)
                       + QString::fromUtf8(QJsonDocument(step.toJson()).toJson(QJsonDocument::Compact)));
        for (const std::unique_ptr<Check> &check : m_checks)
            check->before(step);
        perform(step);
        settle(2000);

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
        m_places.note(m_report, m_scene, stack);
        const QString key = m_scene.screenKey(stack);
        if (!m_options.replay && !m_censused.contains(key)) {
            m_censused.insert(key);
            m_cycleDue = !targetsIn(m_scene.layerRoot(stack), false).isEmpty();
        }
    }
    m_answers->judge();
    if (m_options.replay) {  // what the replayed steps left on screen, and what it offers to click
        m_report.keepPicture(QStringLiteral("replay-end"), m_scene.windowPicture());
        for (const Target &t : targetsIn(m_scene.layerRoot(m_scene.layers()), true))
            m_report.print(QStringLiteral("NOTE clickable: %1 '%2' row %3").arg(t.cls, t.label).arg(t.row));
    }
    m_report.print(QStringLiteral("END"));
    m_scene.setWindow(nullptr);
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
