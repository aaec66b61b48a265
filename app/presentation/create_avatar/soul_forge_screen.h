#pragma once
// The frame the wizard and the questionnaire share: the bar with its back button and
// right control (the step-0 control, else refresh), the step shown, the busy veil.
#include "app/presentation/create_avatar/soul_forge_widgets.h"

#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace app {

namespace ui {
class CustomNavigationBar;
class NavigationItem;
class CircularProgress;
}  // namespace ui

namespace soul_forge {

class SoulForgeScreen : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        ChoiceStepView::Actions choiceActions{};
        bool errorOnlyWhenEmpty = false;
        PairsStepView::Texts pairTexts{};
        PairsStepView::Actions pairActions{};
        QString veilText{};
        int veilAlpha = 138;
        std::function<void()> stepBack{};  // back at a step after 0
        std::function<void()> refresh{};
    };

    explicit SoulForgeScreen(Parts parts, QWidget *parent = nullptr);

    ui::CustomNavigationBar *navigationBar() const { return m_bar; }
    QWidget *refreshButton() const;
    ChoiceStepView *choiceView() const { return m_choices; }
    PairsStepView *pairsView() const { return m_pairs; }
    BusyVeil *veil() const { return m_veil; }
    QString title() const;
    // Back: leaves the screen at step 0, else steps back.
    void goBack();
    // Leaves the screen (its page dialog or route).
    void leave();

protected:
    // Step 0's view, and the bar's right control at step 0 (else an empty box); taken over.
    void setIntro(QWidget *view);
    void setStartControl(QWidget *control);
    void renderSteps(const SoulForgeProgress &progress, const QString &title, const std::optional<QString> &nickname,
                     bool pairsEnabled, bool busy);
    void mousePressEvent(QMouseEvent *event) override;

private:
    Parts m_parts;
    int m_step = 0;
    bool m_streaming = false;
    ui::CustomNavigationBar *m_bar;
    QWidget *m_startControl;
    QHBoxLayout *m_rightLine;
    ui::NavigationItem *m_refresh;
    ui::CircularProgress *m_refreshSpinner;
    QScrollArea *m_scroll;
    QList<QWidget *> m_pages;  // step 0, steps 1 to 4, step 5
    ChoiceStepView *m_choices;
    PairsStepView *m_pairs;
    QWidget *m_content;
    BusyVeil *m_veil;
};

}  // namespace soul_forge
}  // namespace app
