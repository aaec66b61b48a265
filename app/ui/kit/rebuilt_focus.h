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
// them) takes it, so keys, Esc included, and its ring go on there. Without it the keyboard
// goes with the deleted control, and no key reaches the screen until a click. Controls the
// rebuild keeps in place stay as they are. A layer shown over them (a confirmation one of them
// opened) that gives the keyboard back to one that goes gives it to its successor instead.
class KeyboardStaysThroughRebuild {
public:
    explicit KeyboardStaysThroughRebuild(QWidget *container);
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
    QWidget *successor(const Place &place) const;

    QPointer<QWidget> m_container;
    QList<QPointer<QWidget>> m_old;  // its controls before the rebuild
    Place m_focus;                   // the one with the keyboard
    bool m_ringShown = false;        // it showed the ring
    struct Return {
        QPointer<QWidget> layer;
        Place place;
    };
    QList<Return> m_returns;  // layers that give the keyboard back to one of them
};

}  // namespace app::ui
