#include "tests/walk/walk_sight.h"

#include "app/core/utils/page_dialog.h"
#include "app/my_app.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/tabs/tab_cubit.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/privacy_policy_dialog.h"
#include "app/di/service_locator.h"
#include "tests/walk/walk_start.h"
#include "tests/walk/walk_turns.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTextEdit>

#include <chrono>

namespace walk {
namespace {

bool grabbing = false;

}  // namespace

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    // Boxes for a code mark the one the next digit goes into, as a caret does.
    return w->inherits("app::CodeInputField");
}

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

QPoint placeIn(const QWidget *window, const QWidget *w, QPoint local)
{
    return w->window() == window ? w->mapTo(window, local) : window->mapFromGlobal(w->mapToGlobal(local));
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
    return landsIn(w, local) ? std::optional<QPoint>(local) : std::nullopt;
}

bool landsIn(const QWidget *w, QPoint local)
{
    const QWidget *window = w->window();
    const QWidget *hit = window->childAt(w->mapTo(window, local));
    if (!hit && w == window)
        return true;
    return hit && (hit == w || w->isAncestorOf(hit) || hit->isAncestorOf(w));
}

// A widget's part that takes a click: the pointing hand is the program's mark for it, and
// every button takes one.
bool takesClick(const QWidget *w)
{
    if (qobject_cast<const QAbstractButton *>(w) || showsCaret(w))
        return true;
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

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
                if (!keepsOff(label))
                    targets.append({w, *at, inView(w), QString::fromLatin1(w->metaObject()->className()), label, -1});
            }
        }
        auto *view = qobject_cast<QAbstractItemView *>(w);
        if (!withRows || !view || !view->model() || !uncoveredPoint(view->viewport()))
            continue;
        const QRect shown = view->viewport()->rect();
        for (int row = 0; row < std::min(view->model()->rowCount(view->rootIndex()), 8); ++row) {
            const QRect rect = view->visualRect(view->model()->index(row, 0, view->rootIndex()));
            if (rect.isValid() && shown.contains(rect.center()))
                targets.append({view->viewport(), rect.center(), rect & shown,
                                QString::fromLatin1(view->metaObject()->className()), labelOf(view), row});
        }
    }
    // In the order the user reads them: the order of the widgets themselves follows when
    // each was made, which a list recycling its rows varies from run to run, and a seed would
    // then draw another control.
    const auto place = [](const Target &t) {
        const QPoint at = t.widget->mapToGlobal(t.local);
        return std::pair(at.y(), at.x());
    };
    std::stable_sort(targets.begin(), targets.end(), [&](const Target &a, const Target &b) { return place(a) < place(b); });
    return targets;
}

bool isQtOwnWindow(const QWidget *window)
{
    const QByteArray name = window->metaObject()->className();
    return name.startsWith('Q') && !name.contains("::");
}

namespace {

// A box is a field's when its edges lie close round it: padding, an icon at a side, a
// toolbar beneath; a card with a title or other parts above the field is no field's box.
constexpr int kBoxPaddingTop = 24;
constexpr int kBoxPaddingSide = 48;

bool isTextField(const QWidget *w)
{
    return (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
            || qobject_cast<const QTextEdit *>(w))
           && showsCaret(w);
}

bool drawsBox(const QWidget *w)
{
    if (const auto *frame = qobject_cast<const QFrame *>(w); frame && frame->frameShape() != QFrame::NoFrame)
        return !qobject_cast<const QAbstractScrollArea *>(w);
    // A line round it, not a rounded fill alone (a section's grey card is no field's box).
    static const QRegularExpression line(QStringLiteral("border\\s*:\\s*[1-9]"));
    return w->testAttribute(Qt::WA_StyledBackground) && line.match(w->styleSheet()).hasMatch();
}

}  // namespace

QWidget *fieldOfBox(QWidget *box)
{
    if (!box || !drawsBox(box))
        return nullptr;
    QWidget *field = nullptr;
    for (QWidget *w : box->findChildren<QWidget *>()) {
        if (!w->isVisible() || !isTextField(w))
            continue;
        if (field)
            return nullptr;  // a form of several fields: no one field owns its box
        field = w;
    }
    if (!field || field->parentWidget() != box)
        return nullptr;
    const QRect f = field->geometry();
    if (f.top() > kBoxPaddingTop || f.left() > kBoxPaddingSide || box->width() - f.right() - 1 > kBoxPaddingSide)
        return nullptr;
    return field;
}

QWidget *boxOfField(QWidget *field)
{
    QWidget *box = field ? field->parentWidget() : nullptr;
    return box && fieldOfBox(box) == field ? box : nullptr;
}

QWidget *boxedFieldAt(QWidget *window, QPoint at)
{
    QWidget *hit = window->childAt(at);
    for (QWidget *w = hit; w && w != window; w = w->parentWidget()) {
        if (isTextField(w))
            return boxOfField(w);
        if (QWidget *field = fieldOfBox(w))
            return field;
        if (takesClick(w) || qobject_cast<QAbstractScrollArea *>(w))
            return nullptr;  // a control of its own in the box, or a list
    }
    return nullptr;
}

QList<QWidget *> fieldBoxesIn(QWidget *root)
{
    QList<QWidget *> boxes;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->window() == root->window() && w->isVisible() && isTextField(w) && w->isEnabled()) {
            if (QWidget *box = boxOfField(w); box && uncoveredPoint(w))
                boxes.append(box);
        }
    }
    return boxes;
}

QList<QRect> toastsIn(const QWidget *window)
{
    QList<QRect> toasts;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        const bool toast = w->inherits("app::ToastBanner")
                           || (w->inherits("app::ui::SnackBar") && w->testAttribute(Qt::WA_TransparentForMouseEvents));
        if (toast && w->isVisible())
            toasts.append(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    }
    return toasts;
}

QList<QRect> paintedElsewhere(const QWidget *window)
{
    // The engine's loading view is the program's own, yet it gives way to the page when
    // the engine is ready, at no step's doing.
    QList<QRect> areas;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if ((w->inherits("QWebEngineView") || w->inherits("app::ui::WebViewWidgetImpl") || w->inherits("QVideoWidget"))
            && w->isVisible())
            areas.append(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    }
    return areas;
}

bool windowChanged(const QImage &before, const QImage &after, QList<QRect> toasts, const QList<QRect> &elsewhere)
{
    // More than this part of the window changed is something done, not a caret or a spinner.
    constexpr int kChangedPercent = 1;
    if (after.size() != before.size())
        return true;
    if (after == before)
        return false;
    for (QRect &toast : toasts)
        toast.setTop(0);  // it slides in from the top
    toasts += elsewhere;
    int different = 0;  // one pixel in four
    for (int y = 0; y < after.height(); y += 2) {
        for (int x = 0; x < after.width(); x += 2) {
            if (after.pixel(x, y) != before.pixel(x, y)
                && std::none_of(toasts.begin(), toasts.end(), [&](const QRect &r) { return r.contains(x, y); }))
                ++different;
        }
    }
    return different * 4 * 100 > after.width() * after.height() * kChangedPercent;
}

int colourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QImage paintedPicture(QWidget *window, const QRect &area)
{
    grabbing = true;
    const ProgramCalled paints;
    QImage picture = window->grab(area.isNull() ? QRect(QPoint(0, 0), QSize(-1, -1)) : area).toImage().convertToFormat(QImage::Format_RGB32);
    grabbing = false;
    return picture;
}

bool grabbingNow()
{
    return grabbing;
}

QList<Layer> Scene::layers() const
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
    for (QWidget *overlay : app::ui::shownFocusHolders(m_window))
        stack.append({overlay, false, nameOf(overlay)});
    for (app::PageDialog *dialog : m_window->findChildren<app::PageDialog *>()) {
        if (dialog->isVisible() && !has(dialog))
            stack.append({dialog, false, nameOf(dialog)});
    }
    QList<Layer> popups;
    // Qt keeps its windows in a set, in an order of their addresses, which varies from run
    // to run: the walk takes them by what they are.
    QWidgetList tops = QApplication::topLevelWidgets();
    const auto kind = [](const QWidget *w) {
        return std::tuple(QByteArray(w->metaObject()->className()), w->objectName(), w->windowTitle());
    };
    std::stable_sort(tops.begin(), tops.end(), [&](const QWidget *a, const QWidget *b) { return kind(a) < kind(b); });
    for (QWidget *top : tops) {
        if (top == m_window || !top->isVisible() || top->windowType() == Qt::ToolTip)
            continue;
        (top->windowType() == Qt::Popup ? popups : stack).append({top, false, nameOf(top)});
    }
    return stack + popups;
}

bool Scene::isLayerItself(const QWidget *w) const
{
    if (!w)
        return false;
    const QList<Layer> stack = layers();
    // A page dialog's page (and its box) that holds the keyboard itself is the dialog's.
    return w == m_window || std::any_of(stack.begin(), stack.end(), [&](const Layer &l) {
               const auto *dialog = qobject_cast<const app::PageDialog *>(l.widget.data());
               return l.widget == w || (dialog && (dialog->page() == w || dialog->box() == w));
           });
}

QRect Scene::seenBox(const Layer &layer) const
{
    QWidget *w = layer.widget;
    if (!w || !m_window)
        return {};
    if (const auto *dialog = qobject_cast<const app::PageDialog *>(w); dialog && dialog->box())
        w = dialog->box();
    if (w->isWindow())
        return w->frameGeometry().translated(-m_window->mapToGlobal(QPoint(0, 0)));
    return QRect(placeIn(m_window, w, QPoint(0, 0)), w->size());
}

bool mustBeAnswered(const QWidget *layer)
{
    // A progress dialog ignores presses beside it, yet every way back leaves it.
    if (const auto *dialog = qobject_cast<const app::PageDialog *>(layer))
        return !dialog->escapeCloses();
    return qobject_cast<const app::ui::PrivacyPolicyDialog *>(layer) != nullptr;
}

bool Scene::closesBeside(const Layer &layer) const
{
    if (layer.page || !layer.widget || layer.widget->isWindow())
        return false;  // a window of its own: the window system keeps presses beside it from the program
    if (const auto *dialog = qobject_cast<const app::PageDialog *>(layer.widget.data()))
        return dialog->isDismissible();
    return !mustBeAnswered(layer.widget);
}

// Where the top layer's controls are: the whole window while pages are all there is (the
// desktop's side bar sits beside the page).
QWidget *Scene::layerRoot(const QList<Layer> &stack) const
{
    if (stack.isEmpty() || !stack.last().widget)
        return m_window;
    return stack.last().page ? m_window : stack.last().widget.data();
}

QString Scene::screenKey(const QList<Layer> &stack) const
{
    QStringList parts;
    if (app::AppRouter *router = m_window->router())
        parts << router->currentLocation();
    if (auto *frame = m_window->findChild<app::MainPage *>(); frame && frame->isVisible())
        parts << frame->paneKey();
    if (const std::shared_ptr<app::TabCubit> tabs = app::serviceLocator().find<app::TabCubit>();
        tabs && m_layout == app::AppLayout::phone)
        parts << QString::number(tabs->state().index);
    for (const Layer &layer : stack) {
        if (!layer.page)
            parts << layer.name;
    }
    return parts.join(u'|');
}

QImage Scene::screenPicture(const QRect &globalRect) const
{
    QScreen *screen = m_window->screen();
    return screen->grabWindow(0, globalRect.x(), globalRect.y(), globalRect.width(), globalRect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage Scene::windowPicture() const
{
    return screenPicture(QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size()));
}

}  // namespace walk
