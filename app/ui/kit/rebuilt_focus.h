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
// them) takes it, so keys, Esc included, and its ring go on there; with none of them left,
// `fallback` (the list's add control) takes it, ringed. Without it the keyboard goes with the
// deleted control, and no key reaches the screen until a click. Controls the rebuild keeps in
// place stay as they are.
class KeyboardStaysThroughRebuild {
public:
    explicit KeyboardStaysThroughRebuild(QWidget *container, QWidget *fallback = nullptr);
    ~KeyboardStaysThroughRebuild();
    KeyboardStaysThroughRebuild(const KeyboardStaysThroughRebuild &) = delete;
    KeyboardStaysThroughRebuild &operator=(const KeyboardStaysThroughRebuild &) = delete;

private:
    QWidget *successor() const;

    QPointer<QWidget> m_container;
    QPointer<QWidget> m_fallback;
    QList<QPointer<QWidget>> m_old;  // its controls before the rebuild
    QPointer<QWidget> m_focus;       // the one with the keyboard
    QString m_key;                   // its name
    bool m_ringShown = false;        // it showed the ring
    int m_index = -1;                // its place among them; -1: none had the keyboard
};

// Every control, rebuilt or not: one holding the keyboard that is hidden or deleted inside its
// page or layer hands the keyboard to its nearest neighbour the user sees there (the next one
// in reading order in the smallest part around it that has one, else the one before), ringed,
// rather than to the next one in Tab's chain wherever that lies, or to none. A page or layer
// going as a whole, or a control that takes the keyboard meanwhile, leaves it to them.

}  // namespace app::ui
