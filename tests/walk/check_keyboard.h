#pragma once
// The control holding the keyboard is where the user sees it: in view, uncovered, in the
// top layer, and ringed unless a click gave it the keyboard.
#include "tests/walk/walk_check.h"


namespace walk {

class KeyboardCheck : public Check {
public:
    using Check::Check;

    void opened() override { m_mouseFocused.clear(); }
    void before(const Step &step) override;
    void after(const Step &step) override;
    // Where the keyboard is now; `when` says at which moment, for the report.
    void judge(const QString &when);

private:
    // A control the user's click gave the keyboard: itself, or one made anew of its class
    // with its name or in its place on the same screen (a rebuilt column) once it has gone.
    struct Clicked {
        QPointer<QWidget> widget;
        QByteArray cls;
        QString label;
        QRect place;
        QString screen;
    };
    void noteClicked(QWidget *w, const QString &screen);
    bool clicked(const QWidget *w) const;

    QList<Clicked> m_mouseFocused;
    bool m_lastStepByMouse = false;
    QWidget *m_focusBefore = nullptr;
};

}  // namespace walk
