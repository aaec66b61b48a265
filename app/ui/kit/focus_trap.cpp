#include "app/ui/kit/focus_trap.h"

#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_parts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <list>
#include <vector>

namespace app::ui {
namespace {

bool trapTakesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() && w->isEnabled();
}

// The first (or last) control of `overlay` in its window's Tab order; the overlay itself
// when it holds none but takes focus.
QWidget *endStopOf(QWidget *overlay, bool first)
{
    for (QWidget *w = first ? overlay->nextInFocusChain() : overlay->previousInFocusChain(); w && w != overlay;
         w = first ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (overlay->isAncestorOf(w) && trapTakesTab(w))
            return w;
    }
    return overlay->focusPolicy() != Qt::NoFocus ? overlay : nullptr;
}

bool holds(const QWidget *overlay, const QWidget *w) { return w == overlay || overlay->isAncestorOf(w); }

// True when `a` lies over `b` in their window: a child over its parent; of two branches,
// the one later among their common parent's children (raise() moves a widget last).
bool stackedAbove(const QWidget *a, const QWidget *b)
{
    if (a == b || a->isAncestorOf(b))
        return false;
    if (b->isAncestorOf(a))
        return true;
    const QWidget *aSide = a;
    for (const QWidget *parent = a->parentWidget(); parent; aSide = parent, parent = parent->parentWidget()) {
        if (!parent->isAncestorOf(b))
            continue;
        const QWidget *bSide = b;
        while (bSide->parentWidget() != parent)
            bSide = bSide->parentWidget();
        const QObjectList &children = parent->children();
        return children.indexOf(aSide) > children.indexOf(bSide);
    }
    return false;
}

const char *const kStartsFocus = "startsFocus";
const char *const kWalksWithArrows = "walksWithArrows";

// Moves focus from the control of `menu` that has it to its next (or previous) one, round
// from its last to its first, as Tab does there.
void stepWithin(QWidget *menu, bool forward)
{
    QWidget *window = menu->window();
    QWidget *from = window->focusWidget();
    if (!from || !holds(menu, from))
        from = menu;
    QWidget *to = nullptr;
    for (QWidget *w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w != menu && menu->isAncestorOf(w) && trapTakesTab(w)) {
            to = w;
            break;
        }
    }
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    if (to)
        to->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    else if (from != menu)
        from->update();  // the only one: its ring shows
}

// A button pressed like a push button: ticks and choices keep Return for their form.
QAbstractButton *pushLike(QWidget *w)
{
    auto *button = qobject_cast<QAbstractButton *>(w);
    return button && !qobject_cast<QCheckBox *>(w) && !qobject_cast<QRadioButton *>(w) ? button : nullptr;
}

class FocusTraps : public QObject {
public:
    using QObject::QObject;

    static FocusTraps &instance()
    {
        static auto *traps = [] {
            auto *t = new FocusTraps(qApp);
            qApp->installEventFilter(t);
            return t;
        }();
        return *traps;
    }

    void add(QWidget *overlay, std::function<void()> close)
    {
        std::erase_if(m_traps, [](const Trap &t) { return !t.overlay || !t.key; });
        m_traps.push_back({overlay, {}, {}, overlay, std::move(close)});
        // A widget announces its end while it still looks visible: from then on it holds nothing.
        connect(overlay, &QObject::destroyed, this, [this](QObject *gone) {
            for (Trap &t : m_traps) {
                if (t.key != gone)
                    continue;
                t.key = nullptr;
                giveFocusBackAfterEnd(t.before);
            }
        });
        if (overlay->isVisible() && activeTrap(overlay) == &m_traps.back())
            takeFocus(m_traps.back());
    }

    void addMenu(QWidget *menu, std::function<void()> close, QWidget *opener)
    {
        std::erase_if(m_menus, [menu](const Menu &m) { return !m.menu || m.menu == menu; });
        m_menus.push_back({menu, std::move(close), opener});
        if (opener)
            opener->installEventFilter(m_openerGuard);
    }

    void addEnter(QWidget *card, std::function<void()> press)
    {
        std::erase_if(m_enters, [](const Enter &e) { return !e.card; });
        m_enters.push_back({card, std::move(press)});
    }

    QList<QWidget *> shownIn(const QWidget *window) const
    {
        QList<QWidget *> shown;
        for (const Trap &t : m_traps) {
            if (!t.key || !t.overlay || !t.overlay->isVisible() || t.overlay->window() != window)
                continue;
            // Beneath the first one above it: overlays in separate branches keep no total order.
            const auto above = std::find_if(shown.begin(), shown.end(),
                                            [&](const QWidget *w) { return stackedAbove(w, t.overlay); });
            shown.insert(above, t.overlay.data());
        }
        return shown;
    }

    QWidget *returnOf(const QWidget *overlay)
    {
        const Trap *trap = trapOf(overlay);
        return trap ? trap->before.data() : nullptr;
    }

    void setReturn(const QWidget *overlay, QWidget *control)
    {
        if (Trap *trap = trapOf(overlay))
            trap->before = control;
    }

    QWidget *layerOf(const QWidget *widget) const
    {
        for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            for (const Trap &t : m_traps) {
                if (t.key && t.overlay == w)
                    return t.overlay.data();
            }
        }
        return nullptr;
    }

    QWidget *holderOf(const QWidget *widget) const
    {
        const Trap *t = activeTrap(widget);
        return t ? t->overlay.data() : nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            if (!watched->isWidgetType())
                return false;
            auto *press = static_cast<QMouseEvent *>(event);
            closeMenusBeside(static_cast<QWidget *>(watched), press);
            return pressReachesRowField(static_cast<QWidget *>(watched), press);
        }
        if (type == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            return pressEnter(watched, key) || answerKey(watched, key);
        }
        if ((type != QEvent::FocusIn && type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (type == QEvent::FocusIn)
            return keepIn(widget, static_cast<QFocusEvent *>(event)->reason());
        Trap *trap = trapOf(widget);
        if (!trap || event->spontaneous())  // a window minimised and restored
            return false;
        if (type == QEvent::Show) {
            // Shown beneath the one holding the keyboard, it waits until that one goes.
            if (activeTrap(widget) == trap)
                takeFocus(*trap);
        } else {
            giveFocusBack(*trap);
        }
        return false;
    }

private:
    // On each opener: it sees the opener's events after every filter of the application did.
    class OpenerGuard : public QObject {
    public:
        explicit OpenerGuard(FocusTraps *traps) : QObject(traps), m_traps(traps) {}

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override { return m_traps->spentOnOpener(watched, event); }

    private:
        FocusTraps *m_traps;
    };

    // A press on an opener that only closed its menu, and its release, end here: the opener
    // neither opens it again nor acts.
    bool spentOnOpener(const QObject *watched, const QEvent *event)
    {
        if (!m_spentOn || watched != m_spentOn)
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonRelease)
            m_spentOn = nullptr;
        return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease;
    }

    struct Trap {
        QPointer<QWidget> overlay;
        QPointer<QWidget> before;  // focus when it was shown
        QPointer<QWidget> last;    // its control that had focus last
        const QObject *key = nullptr;  // null once the overlay is being destroyed
        std::function<void()> close;   // what Esc does, if anything
    };

    // A key that reached the overlay holding the keyboard, none of its controls having
    // taken it: Esc closes it, the arrows walk a menu.
    bool answerKey(QObject *watched, QKeyEvent *event)
    {
        if (!watched->isWidgetType())
            return false;
        auto *overlay = static_cast<QWidget *>(watched);
        Trap *trap = trapOf(overlay);
        if (!trap || !overlay->isVisible() || activeTrap(overlay) != trap
            || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const int key = event->key();
        if (key == Qt::Key_Escape && trap->close) {
            if (!event->isAutoRepeat()) {
                const std::function<void()> close = trap->close;  // it may delete the overlay
                close();
            }
            return true;
        }
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && overlay->property(kWalksWithArrows).toBool()) {
            stepWithin(overlay, key == Qt::Key_Down);
            return true;
        }
        return false;
    }

    Trap *trapOf(const QWidget *overlay)
    {
        auto it = std::find_if(m_traps.begin(), m_traps.end(), [&](const Trap &t) { return t.key && t.overlay == overlay; });
        return it == m_traps.end() ? nullptr : &*it;
    }

    // The topmost shown overlay of `widget`'s window, leaving out those inside `going` (one
    // being hidden, whose children still count as shown).
    Trap *activeTrap(const QWidget *widget, const QWidget *going = nullptr) const
    {
        const Trap *best = nullptr;
        for (const Trap &t : m_traps) {
            if (t.key && t.overlay && t.overlay->isVisible() && t.overlay->window() == widget->window()
                && !(going && holds(going, t.overlay)) && (!best || stackedAbove(t.overlay, best->overlay)))
                best = &t;
        }
        return const_cast<Trap *>(best);
    }

    void takeFocus(Trap &trap)
    {
        QWidget *focus = trap.overlay->window()->focusWidget();
        if (focus && holds(trap.overlay, focus))
            return;
        trap.before = focus;
        if (!focusInto(trap, true) && focus)
            focus->clearFocus();
    }

    // Its start control, else its first; false when it has neither. An overlay that opens puts
    // the keyboard where the user did not click, so its ring shows however it opened (a key acts
    // there); one uncovered shows it after keys, and its start control (what Enter presses) always.
    static bool focusInto(Trap &trap, bool opening = false)
    {
        QWidget *to = startControlIn(trap.overlay);
        const bool start = to != nullptr;
        if (!to)
            to = endStopOf(trap.overlay, true);
        if (to)
            focusForUser(to, start || opening);
        return to != nullptr;
    }

    // Focus placed by an overlay, not by the user's click on `to`: after keyboard use (a key
    // closed what lay above) it shows its ring, as after a Tab.
    static void focusForUser(QWidget *to, bool ring = false)
    {
        to->setFocus(Qt::OtherFocusReason);
        if (to->hasFocus() && (ring || keyboardUsedLast()))
            showRingOnFocus(to);
    }

    void giveFocusBack(Trap &trap)
    {
        QWidget *before = trap.before;
        trap.before = nullptr;
        // An overlay left beneath it holds the keyboard now (one shown while this one was up),
        // unless focus goes back into it anyway.
        Trap *next = activeTrap(trap.overlay, trap.overlay);
        if (next && !(before && holds(next->overlay, before) && before->isVisible() && before->isEnabled())) {
            QWidget *focus = next->overlay->window()->focusWidget();
            if (focus && holds(next->overlay, focus))
                return;
            if (!next->before)
                next->before = before;
            focusInto(*next);
            return;
        }
        if (!before || !before->isVisible() || !before->isEnabled() || before->window() != trap.overlay->window())
            return;
        // The press that closes it gives the keyboard to what it hit: no stop on the way.
        if (m_pressTaker)
            return;
        QWidget *focus = before->window()->focusWidget();
        if (!focus || holds(trap.overlay, focus) || !focus->isVisible())
            focusForUser(before);
    }

    // An overlay deleted while shown took the focus with it: once it is gone (its window may
    // be going too), the control that had focus before gets it back, unless focus went
    // somewhere meanwhile.
    void giveFocusBackAfterEnd(QPointer<QWidget> before)
    {
        if (!before)
            return;
        QTimer::singleShot(0, before, [before] {
            QWidget *window = before->window();
            QWidget *focus = window->focusWidget();
            if ((!focus || !focus->isVisible()) && before->isVisible() && before->isEnabled())
                focusForUser(before);
        });
    }

    // Focus that lands outside the window's holding overlay goes back in: past its last
    // control Tab comes round to its first, Backtab to its last; anything else returns to
    // where focus was in it.
    bool keepIn(QWidget *widget, Qt::FocusReason reason)
    {
        Trap *trap = activeTrap(widget);
        if (!trap)
            return false;
        if (holds(trap->overlay, widget)) {
            trap->last = widget;
            return false;
        }
        QWidget *target = nullptr;
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            target = endStopOf(trap->overlay, reason == Qt::TabFocusReason);
        else if (trap->last && trap->last->isVisible() && trap->last->isEnabled() && holds(trap->overlay, trap->last))
            target = trap->last;
        else
            target = endStopOf(trap->overlay, true);
        if (target)
            target->setFocus(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ? reason
                                                                                               : Qt::OtherFocusReason);
        else
            widget->clearFocus();
        return true;
    }

    struct Menu {
        QPointer<QWidget> menu;
        std::function<void()> close;
        QPointer<QWidget> opener;
    };

    // A press reaches `hit`: the shown menus of its window that it lies beneath close before
    // it acts. One ignored passes on to the parents, after it may have opened a menu itself.
    // One on the opener of a menu it closed is spent: the opener never gets it.
    void closeMenusBeside(QWidget *hit, QMouseEvent *press)
    {
        if (m_pressed && hit->isAncestorOf(m_pressed) && press->timestamp() == m_pressStamp
            && press->globalPosition() == m_pressAt)
            return;
        m_pressed = hit;
        m_pressStamp = press->timestamp();
        m_pressAt = press->globalPosition();
        m_spentOn = nullptr;
        std::vector<std::function<void()>> closes;
        for (const Menu &m : m_menus) {
            if (m.menu && m.menu->isVisible() && m.menu->window() == hit->window() && !holds(m.menu, hit)
                && !inLayerOver(hit, m.menu)) {
                closes.push_back(m.close);
                if (m.opener && holds(m.opener, hit))
                    m_spentOn = m.opener;
            }
        }
        if (closes.empty())
            return;
        // The window gave the press's focus before it reached here, and the menu's hold sent it
        // back in: with the menu gone, it goes where the press would have put it.
        const QPointer<QWidget> taker = press->spontaneous() ? takerOfPress(hit, press->position().toPoint()) : nullptr;
        m_pressTaker = taker;
        for (const std::function<void()> &close : closes)  // one may delete another menu
            close();
        m_pressTaker = nullptr;
        if (taker && taker->isVisible() && taker->isEnabled())
            taker->setFocus(Qt::MouseFocusReason);
    }

    // True when `hit` lies in a layer holding the keyboard that was shown over `menu`.
    bool inLayerOver(const QWidget *hit, const QWidget *menu) const
    {
        return std::any_of(m_traps.begin(), m_traps.end(), [&](const Trap &t) {
            return t.key && t.overlay && t.overlay->isVisible() && holds(t.overlay, hit) && stackedAbove(t.overlay, menu);
        });
    }

    // What a press at `at` in `hit` gives focus to, as the window does: the first of it and its
    // parents under the press that takes focus on a click; none once one already has it.
    static QWidget *takerOfPress(QWidget *hit, QPoint at)
    {
        for (QWidget *w = hit; w; w = w->parentWidget()) {
            QWidget *proxy = w->focusProxy() ? w->focusProxy() : w;
            if (w->isEnabled() && w->rect().contains(at) && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus
                && (proxy->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus)
                return w;
            if (w->isWindow() || proxy->hasFocus())
                return nullptr;
            at += w->pos();
        }
        return nullptr;
    }

    // A press that reached `box` (its own, or passed on by a part that took none) that lands in a
    // field's row or box goes to that field, never to the page beneath.
    static bool pressReachesRowField(QWidget *box, const QMouseEvent *press)
    {
        if (press->button() != Qt::LeftButton)
            return false;
        QWidget *field = fieldOfPressAt(box, press->position().toPoint());
        if (!field)
            return false;
        field->setFocus(Qt::MouseFocusReason);
        return true;
    }

    struct Enter {
        QPointer<QWidget> card;
        std::function<void()> press;
    };

    // Once, where the key arrives first (the focused control), before a button there
    // takes it for itself. Enter acts on what has focus: a push-like button anywhere presses
    // itself, as a click would; on a card itself or a single-line field in it, it presses
    // the card's default action; any other control (a link, a text box) has its own Enter.
    bool pressEnter(QObject *watched, QKeyEvent *event)
    {
        const int key = event->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || watched != QApplication::focusWidget())
            return false;
        auto *focus = static_cast<QWidget *>(watched);
        if (QAbstractButton *pushed = pushLike(focus)) {
            if (m_delivering || (event->modifiers() & ~Qt::KeypadModifier))
                return false;
            if (refusesPresses(pushed)) {  // busy with what it started
                event->accept();
                return true;
            }
            // The button's own Enter comes first (one may refuse while it is busy); one that
            // lets Enter pass is clicked, never its form or page beneath.
            QPointer<QAbstractButton> button(pushed);
            m_delivering = true;
            event->accept();
            static_cast<QObject *>(pushed)->event(event);
            m_delivering = false;
            if (button && !event->isAccepted() && !event->isAutoRepeat() && button->isEnabled())
                button->click();
            event->accept();
            return true;
        }
        for (const Enter &e : m_enters) {
            if (!e.card || !e.card->isVisible() || !holds(e.card, focus))
                continue;
            const bool field = qobject_cast<QLineEdit *>(focus) != nullptr;
            if (focus != e.card && !field)
                return false;
            if (!event->isAutoRepeat()) {
                const std::function<void()> press = e.press;  // it may close the card
                press();
            }
            return true;
        }
        return false;
    }

    std::list<Trap> m_traps;  // stable while focus moves call back into the filter
    std::vector<Enter> m_enters;
    std::vector<Menu> m_menus;
    QPointer<QWidget> m_pressed;  // the first widget the last press reached
    QPointer<QWidget> m_pressTaker;  // what the press closing menus now gives focus to
    QPointer<QWidget> m_spentOn;     // the opener whose press only closed its menu
    OpenerGuard *m_openerGuard = new OpenerGuard(this);
    quint64 m_pressStamp = 0;
    QPointF m_pressAt;
    bool m_delivering = false;  // a button's own Enter is running
};

}  // namespace

// Every window's buttons answer Return, whether or not a card or trap was ever made.
static void installKeyRules()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        FocusTraps::instance();
}
Q_COREAPP_STARTUP_FUNCTION(installKeyRules)

void startFocusOn(QWidget *control) { control->setProperty(kStartsFocus, true); }

QWidget *startControlIn(const QWidget *overlay)
{
    for (QWidget *w : overlay->findChildren<QWidget *>()) {
        if (w->property(kStartsFocus).toBool() && trapTakesTab(w))
            return w;
    }
    return nullptr;
}

void keepFocusWithin(QWidget *overlay) { FocusTraps::instance().add(overlay, {}); }

void keepFocusWithin(QWidget *overlay, std::function<void()> close)
{
    FocusTraps::instance().add(overlay, std::move(close));
}

void closeOnPressOutside(QWidget *menu, std::function<void()> close, QWidget *opener)
{
    FocusTraps::instance().addMenu(menu, std::move(close), opener);
}

namespace {

bool takesTyping(const QWidget *w)
{
    if (!w->isVisible() || !w->isEnabled() || (w->focusPolicy() & Qt::ClickFocus) != Qt::ClickFocus)
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *lines = qobject_cast<const QPlainTextEdit *>(w))
        return !lines->isReadOnly();
    const auto *text = qobject_cast<const QTextEdit *>(w);
    return text && !text->isReadOnly();
}

// The fields `layout` holds itself and through its inner layouts (a child widget's own
// layout is that widget's): one is its field; with more, none is.
void fieldsLaidOutBy(const QLayout *layout, QList<QWidget *> &fields)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (const QLayout *inner = item->layout())
            fieldsLaidOutBy(inner, fields);
        else if (QWidget *w = item->widget(); w && takesTyping(w))
            fields.append(w);
    }
}

// Where `layout` lies in its widget: round the parts it lays out, with its margins (a layout's
// own geometry is cleared whenever it is invalidated).
QRect laidOutRect(const QLayout *layout)
{
    QRect around;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (const QLayout *inner = item->layout())
            around |= laidOutRect(inner);
        else if (const QWidget *w = item->widget(); w && !w->isHidden())
            around |= w->geometry();
    }
    return around.isNull() ? around : around.marginsAdded(layout->contentsMargins());
}

// The innermost row in `layout` (lying in `area`) around `at` with a field of its own.
QWidget *rowFieldIn(const QLayout *layout, QRect area, QPoint at)
{
    if (!area.contains(at))
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        if (const QLayout *inner = layout->itemAt(i)->layout()) {
            if (QWidget *field = rowFieldIn(inner, laidOutRect(inner), at))
                return field;
        }
    }
    const auto *row = qobject_cast<const QBoxLayout *>(layout);
    if (!row || (row->direction() != QBoxLayout::LeftToRight && row->direction() != QBoxLayout::RightToLeft))
        return nullptr;
    QList<QWidget *> fields;
    fieldsLaidOutBy(row, fields);
    return fields.size() == 1 ? fields.front() : nullptr;
}

// True when `w` holds a control other than `field`: a part that takes the keyboard.
bool holdsAnotherControl(const QWidget *w, const QWidget *field)
{
    for (const QObject *child : w->children()) {
        if (!child->isWidgetType())
            continue;
        const auto *part = static_cast<const QWidget *>(child);
        if (part == field || part->isHidden() || part->isWindow())
            continue;
        if (part->focusPolicy() != Qt::NoFocus || holdsAnotherControl(part, field))
            return true;
    }
    return false;
}

}  // namespace

QWidget *fieldOfPressAt(const QWidget *box, QPoint at)
{
    if (!box || !box->layout())
        return nullptr;
    // A box's own layout spans the whole box.
    if (QWidget *field = rowFieldIn(box->layout(), box->rect(), at))
        return field;
    QList<QWidget *> fields;
    fieldsLaidOutBy(box->layout(), fields);
    return fields.size() == 1 && !holdsAnotherControl(box, fields.front()) ? fields.front() : nullptr;
}

namespace {

// A press on the box itself, or passed on by a part of it that takes none (a label), goes to
// its field; buttons in the box keep theirs.
class FieldBox : public QObject {
public:
    FieldBox(QWidget *box, QWidget *field) : QObject(box), m_field(field) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton || !m_field || !m_field->isVisible()
            || !m_field->isEnabled())
            return false;
        m_field->setFocus(Qt::MouseFocusReason);
        return true;  // taken here: the page beneath it does nothing with it
    }

private:
    QPointer<QWidget> m_field;
};

}  // namespace

void pressesReachField(QWidget *box, QWidget *field) { box->installEventFilter(new FieldBox(box, field)); }

void walkWithArrows(QWidget *menu) { menu->setProperty(kWalksWithArrows, true); }

void pressOnEnter(QWidget *card, std::function<void()> press) { FocusTraps::instance().addEnter(card, std::move(press)); }

QWidget *focusHolderOf(const QWidget *widget) { return widget ? FocusTraps::instance().holderOf(widget) : nullptr; }

QWidget *layerHolding(const QWidget *widget) { return widget ? FocusTraps::instance().layerOf(widget) : nullptr; }

QList<QWidget *> shownFocusHolders(const QWidget *window)
{
    return window ? FocusTraps::instance().shownIn(window) : QList<QWidget *>();
}

QWidget *keyboardReturnOf(const QWidget *overlay) { return overlay ? FocusTraps::instance().returnOf(overlay) : nullptr; }

void setKeyboardReturn(const QWidget *overlay, QWidget *control)
{
    if (overlay)
        FocusTraps::instance().setReturn(overlay, control);
}

}  // namespace app::ui
