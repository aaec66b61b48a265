#pragma once
// Bars, columns and pickers whose controls are made anew (a choice restyles them, new
// entries arrive) while one of them holds the keyboard.
#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

namespace app::ui {

// Held across such a rebuild of `container`'s controls: when the one with the keyboard goes,
// the control standing for it afterwards (the same name or text, else the same place among
// them) takes it, so keys, Esc included, and its ring go on there; when fewer of them stand
// than before (an entry went), that one is another entry and takes it ringed; with none of
// them left, `fallback` (the list's add control) takes it, ringed. Without it the keyboard goes with the
// deleted control, and no key reaches the screen until a click. Controls the rebuild keeps in
// place stay as they are. A layer shown over them (a confirmation one of them opened) that
// gives the keyboard back to one that goes gives it to its successor instead.
class KeyboardStaysThroughRebuild {
public:
    explicit KeyboardStaysThroughRebuild(QWidget *container, QWidget *fallback = nullptr);
    ~KeyboardStaysThroughRebuild();
    KeyboardStaysThroughRebuild(const KeyboardStaysThroughRebuild &) = delete;
    KeyboardStaysThroughRebuild &operator=(const KeyboardStaysThroughRebuild &) = delete;

private:
    // One of the controls, as found again after the rebuild.
    struct Place {
        QPointer<QWidget> control;
        QString key;     // its name
        int index = -1;  // its place among them; -1: none
    };
    Place placeOf(QWidget *control, const QList<QWidget *> &controls) const;
    // `fewer`: set when fewer controls stand than before the rebuild.
    QWidget *successor(const Place &place, bool *fewer = nullptr) const;

    QPointer<QWidget> m_container;
    QPointer<QWidget> m_fallback;
    QList<QPointer<QWidget>> m_old;  // its controls before the rebuild
    Place m_focus;                   // the one with the keyboard
    bool m_ringShown = false;        // it showed the ring
    qsizetype m_count = 0;           // the controls before the rebuild
    struct Return {
        QPointer<QWidget> layer;
        Place place;
    };
    QList<Return> m_returns;  // layers that give the keyboard back to one of them
};

// Every control, rebuilt or not: one holding the keyboard that is hidden or deleted inside its
// page or layer hands the keyboard to its nearest neighbour the user sees there (the next one
// in reading order in the smallest part around it that has one, else the one before), ringed,
// rather than to the next one in Tab's chain wherever that lies, or to none. A page or layer
// going as a whole, or a control that takes the keyboard meanwhile, leaves it to them.

}  // namespace app::ui
