#include "tests/walk/window_walk.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/utils/page_dialog.h"
#include "app/my_app.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/tabs/tab_cubit.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/focus_trap.h"
#include "fakeservice/fake_service.h"
#include "tests/keys/app_window.h"
#include "tests/walk/walk_start.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace walk {
namespace {

// ---- what the walk hears from the program ------------------------------------------------

QMutex warningsLock;
QStringList heardWarnings;  // Qt warnings since the last step's checks
QtMessageHandler formerHandler = nullptr;

void hearMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A call to the runner's plug-ins: the program runs here without its runner, so every
    // such call is answered "no handler", which the real program never hears.
    // Nor is a machine without a sound server the program's doing (Qt's sound output and the
    // video player's both say they found none).
    const bool noRunner = message.contains(QLatin1String("No handler for method"))
                          || message.contains(QLatin1String("pa_context_connect() failed"))
                          || message == QLatin1String("Warning: \"Failed to connect: Connection refused\"");
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !noRunner) {
        const QMutexLocker lock(&warningsLock);
        heardWarnings << message;
    }
    if (formerHandler)
        formerHandler(type, context, message);
}

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The walk's own paints of the window into pictures are no change on screen.
bool grabbing = false;
qint64 lastPaintMs = 0;

class PaintWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !grabbing && watched->isWidgetType())
            lastPaintMs = nowMs();
        return false;
    }
};

// ---- what the user sees -----------------------------------------------------------------

bool isWebContent(const QWidget *w)
{
    for (const QWidget *at = w; at; at = at->parentWidget()) {
        if (at->inherits("QWebEngineView"))
            return true;
    }
    return false;
}

bool showsCaret(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(w))
        return text->textInteractionFlags() & Qt::TextEditable;
    if (const auto *rich = qobject_cast<const QTextEdit *>(w))
        return rich->textInteractionFlags() & Qt::TextEditable;
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return !spin->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable();
    return false;
}

// A field that takes any letter: no validator, mask, digits-only hint or full length to refuse it.
QWidget *freeTextField(QWidget *w)
{
    const Qt::InputMethodHints numbersOnly = Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly | Qt::ImhDialableCharactersOnly;
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return !line->isReadOnly() && !line->validator() && line->inputMask().isEmpty()
                       && !(line->inputMethodHints() & numbersOnly)
                       && line->text().size() < line->maxLength() - 1
                   ? line
                   : nullptr;
    if (auto *text = qobject_cast<QPlainTextEdit *>(w))
        return (text->textInteractionFlags() & Qt::TextEditable) ? text : nullptr;
    return nullptr;
}

QString fieldText(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return line->text();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(w))
        return text->toPlainText();
    return {};
}

bool related(const QWidget *a, const QWidget *b)
{
    return a && b && (a == b || a->isAncestorOf(b) || b->isAncestorOf(a));
}

QString labelOf(const QWidget *w)
{
    QString label;
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        label = button->text();
    if (label.isEmpty())
        label = w->accessibleName();
    if (label.isEmpty())
        label = w->objectName();
    if (label.isEmpty())
        label = w->toolTip();
    if (const auto *line = qobject_cast<const QLineEdit *>(w); line && label.isEmpty())
        label = line->placeholderText();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(w); text && label.isEmpty())
        label = text->placeholderText();
    label = label.simplified();
    return label.size() > 24 ? label.left(24) + QStringLiteral("…") : label;
}

QString identityOf(const QWidget *w)
{
    if (!w)
        return QStringLiteral("nothing");
    const QString label = labelOf(w);
    return QString::fromLatin1(w->metaObject()->className())
           + (label.isEmpty() ? QString() : QStringLiteral(" '") + label + u'\'');
}

// The part of `w` its ancestors leave in view, in its own coordinates (QWidget::visibleRegion
// also takes away its own opaque children: a text field's viewport leaves it nothing).
QRect inView(const QWidget *w)
{
    const QWidget *window = w->window();
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget *a = w->parentWidget(); a && a != window; a = a->parentWidget())
        r &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
    r &= window->rect();
    return r.isEmpty() ? QRect() : r.translated(-w->mapTo(window, QPoint(0, 0)));
}

// Where `w` shows in its window and nothing covers it: a point of its visible part where a
// click lands in it; none when it cannot be seen.
std::optional<QPoint> uncoveredPoint(const QWidget *w)
{
    if (!w->isVisible())
        return std::nullopt;
    const QRect visible = inView(w);
    if (visible.isEmpty())
        return std::nullopt;
    const QPoint local = visible.center();
    const QWidget *window = w->window();
    const QWidget *hit = window->childAt(w->mapTo(window, local));
    if (!hit && w == window)
        return local;
    if (hit && (hit == w || w->isAncestorOf(hit) || hit->isAncestorOf(w)))
        return local;
    return std::nullopt;
}

// A widget's part that takes a click: the pointing hand is the program's mark for it, and
// every button takes one.
bool takesClick(const QWidget *w)
{
    if (qobject_cast<const QAbstractButton *>(w) || showsCaret(w))
        return true;
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

// What a user may click in a layer: controls, and the first rows of its lists.
struct Target {
    QPointer<QWidget> widget;
    QPoint local;
    QString cls;
    QString label;
    int row = -1;
};

bool firstRun = false;  // this walk's start (walk_start.h): what it may click depends on it

QList<Target> targetsIn(QWidget *root, bool withRows)
{
    QList<Target> targets;
    QList<QWidget *> all{root};
    all += root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (w->window() != root->window() || !w->isVisible() || !w->isEnabled())
            continue;
        if (takesClick(w)) {
            if (const std::optional<QPoint> at = uncoveredPoint(w)) {
                const QString label = labelOf(w);
                if (!keepsOff(label, firstRun))
                    targets.append({w, *at, QString::fromLatin1(w->metaObject()->className()), label, -1});
            }
        }
        auto *view = qobject_cast<QAbstractItemView *>(w);
        if (!withRows || !view || !view->model() || !uncoveredPoint(view->viewport()))
            continue;
        const QRect shown = view->viewport()->rect();
        for (int row = 0; row < std::min(view->model()->rowCount(view->rootIndex()), 8); ++row) {
            const QRect rect = view->visualRect(view->model()->index(row, 0, view->rootIndex()));
            if (rect.isValid() && shown.contains(rect.center()))
                targets.append({view->viewport(), rect.center(), QString::fromLatin1(view->metaObject()->className()),
                                labelOf(view), row});
        }
    }
    return targets;
}

// A layer the user sees: a page of the router, an overlay holding the keyboard, a page
// dialog, a window of its own (a dialog, a chooser, a popup menu).
struct Layer {
    QPointer<QWidget> widget;
    bool page = false;
    QString name;
};

// ---- the walk ---------------------------------------------------------------------------

Step stepOf(Step::Kind kind)
{
    Step step;
    step.kind = kind;
    return step;
}

class WindowWalk {
public:
    explicit WindowWalk(const WalkOptions &options) : m_options(options), m_dice(options.seed) {}

    int run();

private:
    bool open();
    void print(const QString &line) const
    {
        std::fputs(qPrintable(line + u'\n'), stdout);
        std::fflush(stdout);
    }
    void broke(const QString &signature, const QString &message)
    {
        if (m_reported.contains(signature))
            return;
        m_reported.insert(signature);
        print(QStringLiteral("BROKEN %1 %2\t%3").arg(m_stepNo).arg(signature, message));
    }
    bool stopNow() const { return !m_options.until.isEmpty() && m_reported.contains(m_options.until); }

    bool xdo(const QStringList &args);
    void settle(int capMs = 1500);

    QList<Layer> layers() const;
    // A page or layer holding the keyboard itself: no control has it, so no key acts.
    bool isLayerItself(const QWidget *w) const;
    QWidget *layerRoot(const QList<Layer> &stack) const;
    QString screenKey(const QList<Layer> &stack) const;

    Step draw();
    bool perform(const Step &step);
    void tabCycle();

    void checkAnswers();
    void checkPicture();
    void checkKeyboard(const QString &when);
    void checkRing(QWidget *focus, const QString &when);
    void checkBack(const QList<Layer> &before);
    void checkReach(const QList<Target> &census, const QList<QPointer<QWidget>> &stops, QWidget *root);
    void notePlaces(const QList<Layer> &stack);

    int nativeWindows() const;
    QImage screenPicture(const QRect &globalRect) const;
    void keepPicture(const QString &name, const QImage &picture) const;

    WalkOptions m_options;
    Dice m_dice;
    fakeservice::FakeService m_service;
    QTemporaryDir m_dataDir;
    std::unique_ptr<app::MyApp> m_window;
    int m_stepNo = 0;
    int m_nativeBaseline = 0;
    int m_nativeSeen = 0;
    QSet<QString> m_reported;
    QSet<QString> m_censused;
    QSet<QString> m_places;
    QSet<QString> m_pressed;  // the kinds and labels of the controls clicked
    bool m_cycleDue = false;
    QSet<QString> m_mouseFocused;  // the controls the user's clicks gave the keyboard
    bool m_lastStepByMouse = false;
    QPointer<QWidget> m_lastClicked;
    QString m_lastClickedName;  // stays when a rebuild makes the clicked control anew
    std::atomic<qint64> m_lastRequestMs{0};
    qint64 m_progressMs = 0;  // when the walk last moved on
    std::atomic<qint64> m_beat{0};
    std::atomic<qint64> m_longestSilence{0};
    std::atomic<bool> m_watching{true};
};

bool WindowWalk::xdo(const QStringList &args)
{
    m_progressMs = nowMs();
    // Run beside the event loop: the program keeps answering while the tool works.
    QProcess tool;
    tool.start(qEnvironmentVariable("MIRELO_XDOTOOL", QStringLiteral("xdotool")), args);
    const bool done = QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 15000);
    if (!done || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        print(QStringLiteral("NOTE xdotool %1 failed: %2").arg(args.join(u' '), QString::fromLocal8Bit(tool.readAllStandardError())));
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
    if (!keystest::reopenAppWindow(m_window, m_options.layout))
        return false;
    // The poem comes to a signed-in user only.
    const std::shared_ptr<app::AuthCubit> auth = app::serviceLocator().find<app::AuthCubit>();
    const bool signedIn = auth && auth->state().status == app::AuthStatus::authenticated;
    if (m_options.layout == app::AppLayout::phone && signedIn && !keystest::seeTodaysPoem(m_window.get()))
        return false;
    settle(3000);
    m_nativeBaseline = m_nativeSeen = nativeWindows();
    m_mouseFocused.clear();
    m_lastClicked = nullptr;
    return true;
}

QList<Layer> WindowWalk::layers() const
{
    QList<Layer> stack;
    if (!m_window)
        return stack;
    if (app::AppRouter *router = m_window->router()) {
        QStackedWidget *pages = router->view();
        for (int i = 0; i < pages->count(); ++i) {
            QWidget *page = pages->widget(i);
            stack.append({page, true, QString::fromLatin1(page->metaObject()->className())});
        }
    }
    const auto has = [&](const QWidget *w) {
        return std::any_of(stack.begin(), stack.end(), [&](const Layer &l) { return l.widget == w; });
    };
    const auto nameOf = [](const QWidget *w) -> QString {
        const auto *dialog = qobject_cast<const app::PageDialog *>(w);
        return dialog && dialog->page()
                   ? QStringLiteral("PageDialog ") + QString::fromLatin1(dialog->page()->metaObject()->className())
                   : QString::fromLatin1(w->metaObject()->className())
                         + (w->objectName().isEmpty() ? QString() : u' ' + w->objectName());
    };
    for (QWidget *overlay : app::ui::shownFocusHolders(m_window.get()))
        stack.append({overlay, false, nameOf(overlay)});
    for (app::PageDialog *dialog : m_window->findChildren<app::PageDialog *>()) {
        if (dialog->isVisible() && !has(dialog))
            stack.append({dialog, false, nameOf(dialog)});
    }
    QList<Layer> popups;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top == m_window.get() || !top->isVisible() || top->windowType() == Qt::ToolTip)
            continue;
        (top->windowType() == Qt::Popup ? popups : stack).append({top, false, nameOf(top)});
    }
    return stack + popups;
}

bool WindowWalk::isLayerItself(const QWidget *w) const
{
    if (!w)
        return false;
    const QList<Layer> stack = layers();
    return w == m_window.get()
           || std::any_of(stack.begin(), stack.end(), [&](const Layer &l) { return l.widget == w; });
}

// Where the top layer's controls are: the whole window while pages are all there is (the
// desktop's side bar sits beside the page).
QWidget *WindowWalk::layerRoot(const QList<Layer> &stack) const
{
    if (stack.isEmpty() || !stack.last().widget)
        return m_window.get();
    return stack.last().page ? m_window.get() : stack.last().widget.data();
}

QString WindowWalk::screenKey(const QList<Layer> &stack) const
{
    QStringList parts;
    if (app::AppRouter *router = m_window->router())
        parts << router->currentLocation();
    if (auto *frame = m_window->findChild<app::MainPage *>(); frame && frame->isVisible())
        parts << frame->paneKey();
    if (const std::shared_ptr<app::TabCubit> tabs = app::serviceLocator().find<app::TabCubit>();
        tabs && m_options.layout == app::AppLayout::phone)
        parts << QString::number(tabs->state().index);
    for (const Layer &layer : stack) {
        if (!layer.page)
            parts << layer.name;
    }
    return parts.join(u'|');
}

void WindowWalk::notePlaces(const QList<Layer> &stack)
{
    QStringList places;
    if (app::AppRouter *router = m_window->router())
        places << QStringLiteral("ROUTE ") + router->currentLocation().section(u'?', 0, 0);
    for (const Layer &layer : stack) {
        if (!layer.page)
            places << QStringLiteral("LAYER ") + layer.name;
    }
    for (const QString &place : places) {
        if (!m_places.contains(place)) {
            m_places.insert(place);
            print(place);
        }
    }
}

int WindowWalk::nativeWindows() const
{
    int count = 0;
    for (const QWidget *w : m_window->findChildren<QWidget *>()) {
        if (w->window() == m_window.get() && w->internalWinId())
            ++count;
    }
    return count;
}

QImage WindowWalk::screenPicture(const QRect &globalRect) const
{
    QScreen *screen = m_window->screen();
    return screen->grabWindow(0, globalRect.x(), globalRect.y(), globalRect.width(), globalRect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void WindowWalk::keepPicture(const QString &name, const QImage &picture) const
{
    if (m_options.outDir.isEmpty())
        return;
    QDir().mkpath(m_options.outDir);
    picture.save(QDir(m_options.outDir).filePath(name + QStringLiteral(".png")));
}

Step WindowWalk::draw()
{
    if (m_cycleDue) {
        m_cycleDue = false;
        return stepOf(Step::Kind::tabCycle);
    }
    const QList<Layer> stack = layers();
    const QList<Target> top = targetsIn(layerRoot(stack), true);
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
        const QList<Layer> stack = layers();
        const QList<Target> from = targetsIn(step.kind == Step::Kind::click ? layerRoot(stack) : m_window.get(), true);
        QList<const Target *> like;
        for (const Target &t : from) {
            if (t.cls == step.cls && t.label == step.label && t.row == step.row)
                like.append(&t);
        }
        QPoint global = m_window->mapToGlobal(step.at);
        m_lastClicked = nullptr;
        m_lastClickedName.clear();
        if (like.isEmpty())
            print(QStringLiteral("NOTE no %1 '%2' to click: clicked where it was").arg(step.cls, step.label));
        if (!like.isEmpty()) {
            const Target *t = like[std::min(step.index, int(like.size()) - 1)];
            global = t->widget->mapToGlobal(t->local);
            m_lastClicked = t->widget;
            m_lastClickedName = identityOf(t->widget);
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
    const QList<Layer> stack = layers();
    QWidget *root = layerRoot(stack);
    QList<Target> census;
    for (const Target &t : targetsIn(root, false))
        census.append(t);
    QList<QPointer<QWidget>> stops;
    if (QWidget *focus = QApplication::focusWidget())
        stops.append(focus);
    QPointer<QWidget> first;
    int still = 0;
    for (int press = 0; press < 60 && !stopNow(); ++press) {
        QWidget *before = QApplication::focusWidget();
        if (!xdo({QStringLiteral("key"), QStringLiteral("Tab")}))
            return;
        settle(600);
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            break;
        checkKeyboard(QStringLiteral("Tab stop %1 of a Tab round").arg(press + 1));
        if (focus == first)
            break;
        still = focus == before ? still + 1 : 0;
        if (still >= 2)  // a web page's own stops, or a stop Tab cannot leave
            break;
        if (!first)
            first = focus;
        stops.append(focus);
    }
    if (!stopNow() && root == layerRoot(layers()))
        checkReach(census, stops, root);
}

void WindowWalk::checkReach(const QList<Target> &census, const QList<QPointer<QWidget>> &stops, QWidget *root)
{
    const auto walksWithin = [&](const QWidget *stop, const QWidget *control) {
        // A list and a menu walked by arrows hold their controls within one stop; a text
        // field's own buttons (its clearing cross) are its keys' to do.
        for (const QWidget *at = stop; at && at != root; at = at->parentWidget()) {
            if ((qobject_cast<const QAbstractItemView *>(at) || qobject_cast<const QTabBar *>(at)
                 || qobject_cast<const QLineEdit *>(at) || at->property("walksWithArrows").toBool())
                && at->isAncestorOf(control))
                return true;
        }
        return false;
    };
    for (const Target &t : census) {
        QWidget *c = t.widget;
        if (!c || !c->isVisible())
            continue;
        const bool reached = std::any_of(stops.begin(), stops.end(), [&](const QPointer<QWidget> &s) {
            return s && (s == c || c->isAncestorOf(s) || c->focusProxy() == s || walksWithin(s, c));
        });
        if (!reached)
            broke(QStringLiteral("unreachable ") + identityOf(c),
                  QStringLiteral("%1 takes a click but no Tab stop reaches it (nor arrows within one) on %2")
                      .arg(identityOf(c), screenKey(layers())));
    }
}

void WindowWalk::checkAnswers()
{
    const qint64 silence = m_longestSilence.exchange(0);
    if (silence > 2000)
        broke(QStringLiteral("no-answer"), QStringLiteral("the program did not answer for %1 ms").arg(silence));
    QStringList warnings;
    {
        const QMutexLocker lock(&warningsLock);
        warnings.swap(heardWarnings);
    }
    for (const QString &warning : warnings) {
        QString shape = warning.left(90);
        static const QRegularExpression digits(QStringLiteral("[0-9a-fx]{2,}|[0-9]+"));
        shape.replace(digits, QStringLiteral("#"));
        broke(QStringLiteral("qt-warning ") + shape, QStringLiteral("Qt warned: ") + warning);
    }
}

// What the window system shows where the window is against what its widgets paint: a
// native window left painted over it shows as a large part that differs.
void WindowWalk::checkPicture()
{
    const int natives = nativeWindows();
    if (natives != m_nativeSeen) {
        m_nativeSeen = natives;
        print(QStringLiteral("NOTE the window holds %1 native windows").arg(natives));
    }
    if (natives > m_nativeBaseline)
        broke(QStringLiteral("native-windows"),
              QStringLiteral("the window holds %1 native windows, %2 before the walk").arg(natives).arg(m_nativeBaseline));

    QList<QRect> unseen;  // what its widgets cannot paint into a picture: web pages, video
    for (const QWidget *w : m_window->findChildren<QWidget *>()) {
        if ((w->inherits("QWebEngineView") || w->inherits("QVideoWidget")) && w->isVisible())
            unseen.append(QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size()));
    }
    for (const QWidget *top : QApplication::topLevelWidgets()) {
        if (top != m_window.get() && top->isVisible())
            unseen.append(top->frameGeometry().translated(-m_window->mapToGlobal(QPoint(0, 0))));
    }
    const auto differs = [&](QImage *shownOut, QImage *paintedOut) {
        grabbing = true;
        const QImage painted = m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        grabbing = false;
        const QImage shown = screenPicture(QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size()));
        *shownOut = shown;
        *paintedOut = painted;
        int compared = 0;
        int different = 0;
        for (int y = 1; y < std::min(shown.height(), painted.height()); y += 4) {
            const auto *a = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(painted.constScanLine(y));
            for (int x = 1; x < std::min(shown.width(), painted.width()); x += 4) {
                if (std::any_of(unseen.begin(), unseen.end(), [&](const QRect &r) { return r.contains(x, y); }))
                    continue;
                ++compared;
                const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x]))});
                if (d > 48)
                    ++different;
            }
        }
        return compared ? double(different) / compared : 0.0;
    };
    QImage shown;
    QImage painted;
    double part = differs(&shown, &painted);
    // An animation differs for a moment; a stale picture stays.
    for (int again = 0; again < 2 && part > 0.08; ++again) {
        QTest::qWait(400);
        part = differs(&shown, &painted);
    }
    if (part > 0.08) {
        if (!m_reported.contains(QStringLiteral("stale-picture"))) {
            keepPicture(QStringLiteral("step%1-screen").arg(m_stepNo), shown);
            keepPicture(QStringLiteral("step%1-widgets").arg(m_stepNo), painted);
        }
        broke(QStringLiteral("stale-picture"),
              QStringLiteral("the window shows something other than its page: %1% of it differs from what its widgets paint "
                             "(on %2)")
                  .arg(int(part * 100))
                  .arg(screenKey(layers())));
    }
}

void WindowWalk::checkKeyboard(const QString &when)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || isWebContent(focus))
        return;  // inside a web page the engine draws its own focus; the walk cannot tell
    const QString who = identityOf(focus);
    const QString where = QStringLiteral(" (%1, on %2)").arg(when, screenKey(layers()));
    // A view that scrolls to the keyboard may still be on its way.
    const QPointer<QWidget> held(focus);
    const auto seen = [&] { return held->isVisible() && !inView(held).isEmpty() && uncoveredPoint(held); };
    if (!seen())
        (void)QTest::qWaitFor([&] { return !held || QApplication::focusWidget() != held || seen(); }, 1000);
    if (!held || QApplication::focusWidget() != held)
        return;  // it moved on meanwhile: the next check sees where
    if (!focus->isVisible() || inView(focus).isEmpty()) {
        broke(QStringLiteral("keyboard-unseen ") + who, who + QStringLiteral(" holds the keyboard out of sight") + where);
        return;
    }
    if (!uncoveredPoint(focus)) {
        const QRect shown = inView(focus);
        const QWidget *over = focus->window()->childAt(focus->mapTo(focus->window(), shown.center()));
        broke(QStringLiteral("keyboard-covered ") + who,
              who + QStringLiteral(" holds the keyboard under %1, which covers it").arg(identityOf(over)) + where);
        return;
    }
    const QList<Layer> stack = layers();
    if (!stack.isEmpty() && !stack.last().page && stack.last().widget) {
        QWidget *top = stack.last().widget;
        // A popup menu takes the keys while it is open, whatever holds the focus beneath it; a
        // completer's list leaves them with its field, which it names its proxy.
        const bool lendsKeys = top->isWindow()
                               && (QApplication::activePopupWidget() == top || related(top->focusProxy(), focus));
        if (focus != top && !top->isAncestorOf(focus) && !lendsKeys) {
            broke(QStringLiteral("keyboard-beneath ") + who,
                  who + QStringLiteral(" holds the keyboard beneath the top layer ") + stack.last().name + where);
            return;
        }
    }
    if (showsCaret(focus) || isLayerItself(focus))
        return;
    // A click leaves its control the keyboard without a ring, and so does the keyboard
    // coming back to it without keys (a control made anew in its place, as a rebuilt bar's,
    // stands for it); what the program moves it to, and a Tab to anything, shows it.
    const bool byKeyboard = focus->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (m_mouseFocused.contains(identityOf(focus)) && (!byKeyboard || m_lastStepByMouse))
        return;
    checkRing(focus, where);
}

// The ring is what the control paints with the window's keyboard mark on and not with it
// off (a ring in the colour beneath it paints nothing); the screen must show it.
void WindowWalk::checkRing(QWidget *focus, const QString &where)
{
    const QString who = identityOf(focus);
    QWidget *window = focus->window();
    const QRect area = QRect(focus->mapTo(window, QPoint(0, 0)), focus->size()).adjusted(-4, -4, 4, 4) & window->rect();
    if (area.isEmpty())
        return;
    const bool marked = window->testAttribute(Qt::WA_KeyboardFocusChange);
    grabbing = true;
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage with = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage without = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    window->setAttribute(Qt::WA_KeyboardFocusChange, marked);
    grabbing = false;
    const QImage shown = screenPicture(QRect(window->mapToGlobal(area.topLeft()), area.size()));
    if (with.size() != without.size() || with.size() != shown.size())
        return;
    const auto distance = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    int ring = 0;
    int onScreen = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (distance(with.pixel(x, y), without.pixel(x, y)) < 40)
                continue;
            ++ring;
            onScreen += distance(shown.pixel(x, y), with.pixel(x, y)) < 40;
        }
    }
    if (ring < 8) {
        if (!m_reported.contains(QStringLiteral("no-ring ") + who))
            keepPicture(QStringLiteral("step%1-no-ring").arg(m_stepNo), shown);
        broke(QStringLiteral("no-ring ") + who,
              who + QStringLiteral(" holds the keyboard and has no ring that shows (none painted, or one in the colour "
                                   "beneath it)")
                  + where);
    } else if (onScreen * 2 < ring) {
        if (!m_reported.contains(QStringLiteral("no-ring ") + who))
            keepPicture(QStringLiteral("step%1-no-ring").arg(m_stepNo), shown);
        broke(QStringLiteral("no-ring ") + who,
              who + QStringLiteral(" holds the keyboard, but the window shows it without its ring") + where);
    }
}

// Esc, Alt+Left and the back button take the top layer away, and only it.
void WindowWalk::checkBack(const QList<Layer> &before)
{
    if (before.isEmpty())
        return;
    const QList<Layer> after = layers();
    const auto stillThere = [&](const Layer &layer) {
        if (!layer.widget)
            return false;
        if (layer.page)
            return std::any_of(after.begin(), after.end(), [&](const Layer &l) { return l.widget == layer.widget; });
        return layer.widget->isVisible();
    };
    QStringList gone;
    bool lowerGone = false;
    for (int i = 0; i < before.size(); ++i) {
        if (!stillThere(before[i])) {
            gone << before[i].name;
            lowerGone = lowerGone || i < before.size() - 1;
        }
    }
    const bool topStays = stillThere(before.last());
    if (gone.size() > 1)
        broke(QStringLiteral("back-took-several"),
              QStringLiteral("one way back took %1 layers away: %2").arg(gone.size()).arg(gone.join(QStringLiteral(", "))));
    else if (lowerGone && topStays)
        broke(QStringLiteral("back-took-lower ") + gone.join(QString()),
              QStringLiteral("a way back took %1 away from beneath %2, which stays").arg(gone.join(QString()), before.last().name));
}

int WindowWalk::run()
{
    formerHandler = qInstallMessageHandler(hearMessage);
    qApp->installEventFilter(new PaintWatch(qApp));
    QApplication::setQuitOnLastWindowClosed(false);

    firstRun = m_options.firstRun;
    if (!startProgram(m_service, m_dataDir.path(), firstRun, [this] {
            if (m_window)
                m_window->close();
        })) {
        print(QStringLiteral("NOTE the sample service, the sign-in or the consent did not start"));
        return 2;
    }
    QObject::connect(&m_service, &fakeservice::FakeService::requestReceived, [this] { m_lastRequestMs = nowMs(); });
    qputenv("MIRELO_WEB_HOST", m_service.baseUrl().toString().toUtf8());
    app::AppSettings::reload();
    if (!open()) {
        print(QStringLiteral("NOTE the window did not open"));
        return 2;
    }

    QTimer beat;
    beat.setInterval(100);
    m_progressMs = nowMs();
    QObject::connect(&beat, &QTimer::timeout, [this] {
        m_beat = nowMs();
        // A modal loop of the program's own (a message box a chooser opens) runs inside the
        // walk's wait, which cannot go on until someone closes it: the walk ends there.
        if (nowMs() - m_progressMs > 30000) {
            const QWidget *modal = QApplication::activeModalWidget();
            print(QStringLiteral("NOTE the walk ended after step %1: held for 30 s inside a modal loop (%2)")
                      .arg(m_stepNo)
                      .arg(identityOf(modal)));
            print(QStringLiteral("END"));
            std::_Exit(0);
        }
    });
    m_beat = nowMs();
    beat.start();
    std::thread watchdog([this] {
        while (m_watching) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const qint64 silence = nowMs() - m_beat;
            qint64 longest = m_longestSilence;
            while (silence > longest && !m_longestSilence.compare_exchange_weak(longest, silence)) {
            }
        }
    });
    {
        const QMutexLocker lock(&warningsLock);
        heardWarnings.clear();  // the start's own, before the first step
    }
    notePlaces(layers());
    m_censused.insert(screenKey(layers()));
    m_cycleDue = !m_options.replay;

    const int total = m_options.replay ? int(m_options.replay->size()) : m_options.steps;
    for (m_stepNo = 1; m_stepNo <= total && !stopNow(); ++m_stepNo) {
        const Step step = m_options.replay ? m_options.replay->at(m_stepNo - 1) : draw();
        print(QStringLiteral("STEP %1 ").arg(m_stepNo) + QString::fromUtf8(QJsonDocument(step.toJson()).toJson(QJsonDocument::Compact)));
        // The overlay a click beneath it passes by: it goes before the press acts.
        QPointer<QWidget> passedBy;
        QString passedByName;
        if (step.kind == Step::Kind::clickBelow) {
            const QList<Layer> stack = layers();
            if (!stack.isEmpty() && !stack.last().page && stack.last().widget && !stack.last().widget->isWindow()) {
                passedBy = stack.last().widget;
                passedByName = stack.last().name;
            }
        }
        // A page's own back arrow is one more way back.
        const bool backKey = step.kind == Step::Kind::back
                             || (step.kind == Step::Kind::key
                                 && (step.key == QLatin1String("Escape") || step.key == QLatin1String("alt+Left")))
                             || (step.kind == Step::Kind::click && step.cls.endsWith(QLatin1String("BackButton")));
        const QList<Layer> before = backKey ? layers() : QList<Layer>();
        QWidget *focusBefore = QApplication::focusWidget();
        const bool letter = step.kind == Step::Kind::key && step.key.size() == 1;
        // A letter typed into a free text field shows in it.
        const QPointer<QWidget> typedInto = letter ? freeTextField(focusBefore) : nullptr;
        const QString textBefore = typedInto ? fieldText(typedInto) : QString();
        const QImage pictureBefore = letter && (!focusBefore || isLayerItself(focusBefore))
                                         ? screenPicture(QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size()))
                                         : QImage();
        m_lastStepByMouse = false;  // the Tab round's stops are checked within the step
        perform(step);
        settle(2000);

        if (!m_window->isVisible()) {
            // The program closed its window (the phone's second back on the tabs): as a user
            // starts it again.
            print(QStringLiteral("NOTE the window closed; opened again"));
            if (!open()) {
                print(QStringLiteral("NOTE the window did not open again"));
                break;
            }
            continue;
        }
        // A press of the mouse puts rings away: the control it gave the keyboard, or left it
        // with, holds it without one.
        QWidget *focus = QApplication::focusWidget();
        const bool mouse = step.kind == Step::Kind::click || step.kind == Step::Kind::clickBelow
                           || step.kind == Step::Kind::back;
        // The control clicked holds it so too when the keyboard comes back to it (a page it
        // opened has closed).
        m_lastStepByMouse = mouse;
        if (mouse) {
            // A control made anew in the clicked one's place (a rebuilt column) stands for it.
            if (focus && !m_lastClickedName.isEmpty() && identityOf(focus) == m_lastClickedName)
                m_mouseFocused.insert(m_lastClickedName);
            for (QWidget *w : {focus && (related(focus, m_lastClicked.data()) || focus == focusBefore) ? focus : nullptr,
                               m_lastClicked.data(),
                               m_lastClicked ? m_lastClicked->focusProxy() : nullptr}) {
                if (w)
                    m_mouseFocused.insert(identityOf(w));
            }
        }

        if (m_options.replay)
            print(QStringLiteral("NOTE the keyboard is on %1").arg(identityOf(QApplication::focusWidget())));
        checkAnswers();
        checkPicture();
        if (step.kind != Step::Kind::tabCycle)
            checkKeyboard(QStringLiteral("after step %1").arg(m_stepNo));
        if (backKey)
            checkBack(before);
        if (typedInto && typedInto->isVisible() && QApplication::focusWidget() == typedInto
            && fieldText(typedInto) == textBefore)
            broke(QStringLiteral("typed-lost ") + identityOf(typedInto),
                  QStringLiteral("the letter '%1' typed into %2, which holds the keyboard, never showed there (on %3)")
                      .arg(step.key, identityOf(typedInto), screenKey(layers())));
        // A click into a text field is where the user types next.
        // (Unless a modal window of its own blocks the field: the click goes nowhere, as it should.)
        const QWidget *modal = QApplication::activeModalWidget();
        if ((step.kind == Step::Kind::click || step.kind == Step::Kind::clickBelow) && m_lastClicked
            && !(modal && modal != m_lastClicked->window())
            && showsCaret(m_lastClicked) && m_lastClicked->isVisible() && QApplication::focusWidget() != m_lastClicked
            && !m_lastClicked->isAncestorOf(QApplication::focusWidget()))
            broke(QStringLiteral("click-missed-field ") + identityOf(m_lastClicked),
                  QStringLiteral("a click into %1 left the keyboard on %2: what is typed next is lost (on %3)")
                      .arg(identityOf(m_lastClicked), identityOf(QApplication::focusWidget()), screenKey(layers())));
        if (passedBy && passedBy->isVisible() && m_lastClicked && m_lastClicked != passedBy.data()
            && !passedBy->isAncestorOf(m_lastClicked))
            broke(QStringLiteral("click-beside-keeps ") + passedByName,
                  QStringLiteral("a click on %1 beside the open %2 left it open over the page (on %3)")
                      .arg(identityOf(m_lastClicked), passedByName, screenKey(layers())));
        if (!pictureBefore.isNull() && (!QApplication::focusWidget() || isLayerItself(QApplication::focusWidget()))) {
            const QImage after = screenPicture(QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size()));
            if (after.size() == pictureBefore.size() && after != pictureBefore) {
                int different = 0;
                for (int y = 0; y < after.height(); y += 2) {
                    for (int x = 0; x < after.width(); x += 2)
                        different += after.pixel(x, y) != pictureBefore.pixel(x, y);
                }
                if (different * 4 > after.width() * after.height() / 100)
                    broke(QStringLiteral("letter-without-keyboard"),
                          QStringLiteral("with no control holding the keyboard, the letter '%1' changed what the window shows (on %2)")
                              .arg(step.key, screenKey(layers())));
            }
        }
        const QList<Layer> stack = layers();
        notePlaces(stack);
        const QString key = screenKey(stack);
        if (!m_options.replay && !m_censused.contains(key)) {
            m_censused.insert(key);
            m_cycleDue = !targetsIn(layerRoot(stack), false).isEmpty();
        }
    }
    checkAnswers();
    if (m_options.replay) {  // what the replayed steps left on screen, and what it offers to click
        keepPicture(QStringLiteral("replay-end"), screenPicture(QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size())));
        for (const Target &t : targetsIn(layerRoot(layers()), true))
            print(QStringLiteral("NOTE clickable: %1 '%2' row %3").arg(t.cls, t.label).arg(t.row));
    }
    m_watching = false;
    watchdog.join();
    print(QStringLiteral("END"));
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
