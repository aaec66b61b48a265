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
// rebuild keeps in place stay as they are.
class KeyboardStaysThroughRebuild {
public:
    explicit KeyboardStaysThroughRebuild(QWidget *container);
    ~KeyboardStaysThroughRebuild();
    KeyboardStaysThroughRebuild(const KeyboardStaysThroughRebuild &) = delete;
    KeyboardStaysThroughRebuild &operator=(const KeyboardStaysThroughRebuild &) = delete;

private:
    QWidget *successor() const;

    QPointer<QWidget> m_container;
    QList<QPointer<QWidget>> m_old;  // its controls before the rebuild
    QPointer<QWidget> m_focus;       // the one with the keyboard
    QString m_key;                   // its name
    bool m_ringShown = false;        // it showed the ring
    int m_index = -1;                // its place among them; -1: none had the keyboard
};

}  // namespace app::ui
