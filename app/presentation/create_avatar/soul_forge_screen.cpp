#include "app/presentation/create_avatar/soul_forge_screen.h"

#include "app/core/utils/keyboard_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/navigation.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace app::soul_forge {

namespace {

constexpr int kRefreshSize = 34;

// The page inside the scroll area: the step's view at the top, its own height.
QWidget *stepPage(QWidget *view)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 24);
    column->addWidget(view);
    return page;
}

// The failed step's "重试" regenerates the step, as the bar's refresh control does.
ChoiceStepView::Actions withRetry(ChoiceStepView::Actions actions, std::function<void()> refresh)
{
    actions.retry = std::move(refresh);
    return actions;
}

}  // namespace

SoulForgeScreen::SoulForgeScreen(Parts parts, QWidget *parent)
    : QWidget(parent), m_parts(std::move(parts)), m_refreshSpinner(new ui::CircularProgress(18, 2)),
      m_scroll(new QScrollArea),
      m_choices(new ChoiceStepView(withRetry(m_parts.choiceActions, m_parts.refresh), m_parts.errorOnlyWhenEmpty)),
      m_pairs(new PairsStepView(m_parts.pairTexts, m_parts.pairActions)), m_content(new QWidget)
{
    m_refresh = new ui::NavigationItem(QStringLiteral("refresh"), [this] {
        if (!m_streaming && m_parts.refresh)
            m_parts.refresh();
    }, kRefreshSize);
    m_refresh->setToolTip(QStringLiteral("重新生成"));
    m_refresh->setAccessibleName(QStringLiteral("重新生成"));
    m_startControl = new QWidget;
    m_startControl->setFixedSize(kRefreshSize, kRefreshSize);
    auto *right = new QWidget;
    m_rightLine = new QHBoxLayout(right);
    m_rightLine->setContentsMargins(0, 0, 8, 0);
    m_rightLine->addStretch();
    m_rightLine->addWidget(m_startControl);
    m_rightLine->addWidget(m_refresh);
    m_rightLine->addWidget(m_refreshSpinner);
    m_bar = new ui::CustomNavigationBar({.rightView = right, .onBack = [this] { goBack(); }});

    // Only the shown step takes room, so a short step does not scroll.
    auto *stack = new QWidget;
    auto *stackColumn = new QVBoxLayout(stack);
    stackColumn->setContentsMargins(0, 0, 0, 0);
    stackColumn->setSpacing(0);
    for (QWidget *view : {new QWidget, static_cast<QWidget *>(m_choices), static_cast<QWidget *>(m_pairs)}) {
        QWidget *page = stepPage(view);
        stackColumn->addWidget(page);
        page->setVisible(m_pages.isEmpty());
        m_pages.append(page);
    }
    stackColumn->addStretch(1);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    useThinScrollBars(m_scroll);
    m_scroll->setWidget(stack);

    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(m_bar);
    contentColumn->addWidget(m_scroll, 1);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_content);
    fillBackground(this, ui::palette::white);
    m_veil = new BusyVeil(m_parts.veilText, m_parts.veilAlpha, this);
    // While it waits the veil holds the keyboard, then gives it back to the control that
    // started the wait (a submit that failed keeps it for another try).
    m_veil->setFocusPolicy(Qt::ClickFocus);
    m_veil->hide();
    ui::keepFocusWithin(m_veil);
}

void SoulForgeScreen::setIntro(QWidget *view)
{
    auto *column = static_cast<QVBoxLayout *>(m_pages.at(0)->layout());
    QLayoutItem *old = column->takeAt(0);
    delete old->widget();
    delete old;
    column->addWidget(view);
}

void SoulForgeScreen::setStartControl(QWidget *control)
{
    delete m_rightLine->replaceWidget(m_startControl, control);  // the old item is ours to free
    delete m_startControl;
    m_startControl = control;
    m_startControl->setVisible(m_step == 0);
}

QWidget *SoulForgeScreen::refreshButton() const { return m_refresh; }

QString SoulForgeScreen::title() const { return m_bar->title(); }

void SoulForgeScreen::goBack()
{
    if (m_step == 0) {
        leave();
        return;
    }
    if (m_parts.stepBack)
        m_parts.stepBack();
}

void SoulForgeScreen::leave()
{
    if (PageDialog::pop(this))
        return;
    if (AppRouter *router = AppRouter::root())
        router->pop();
}

void SoulForgeScreen::renderSteps(const SoulForgeProgress &progress, const QString &title,
                                  const std::optional<QString> &nickname, bool pairsEnabled, bool busy)
{
    m_step = progress.currentStep;
    m_streaming = progress.isStreamLoading;
    m_bar->setTitle(title);
    m_startControl->setVisible(m_step == 0);
    m_refresh->setVisible(m_step > 0 && !m_streaming);
    m_refreshSpinner->setVisible(m_step > 0 && m_streaming);
    QWidget *shown = m_pages.at(m_step == 0 ? 0 : m_step < SoulForgeProgress::kLastStep ? 1 : 2);
    if (shown->isHidden()) {
        for (QWidget *page : m_pages)
            page->setVisible(page == shown);
        m_scroll->verticalScrollBar()->setValue(0);
    }
    if (m_step > 0 && m_step < SoulForgeProgress::kLastStep)
        m_choices->render(progress);
    if (m_step == SoulForgeProgress::kLastStep)
        m_pairs->render(progress, nickname, pairsEnabled);
    // The veil covers the bar too; the controls under it take no keys either. It takes the
    // keyboard before they are disabled and gives it back after they are enabled again.
    if (busy) {
        m_veil->raise();
        m_veil->setVisible(true);
        m_content->setEnabled(false);
    } else {
        m_content->setEnabled(true);
        m_veil->setVisible(false);
    }
}

void SoulForgeScreen::mousePressEvent(QMouseEvent *event)
{
    KeyboardUtil::hideKeyboard();
    QWidget::mousePressEvent(event);
}

}  // namespace app::soul_forge
