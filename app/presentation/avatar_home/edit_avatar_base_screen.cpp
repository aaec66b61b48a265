/*
 * Lays out and drives the avatar editor over a state holder it does not own. The constructor
 * builds the backdrop, fade, bar and panel; after that each change the holder announces runs
 * render(), which sets the save button and backdrop from the state and calls place() for the
 * geometry. The form on the panel shares the same holder, and the save button triggers the form's
 * own save. Loading starts once, after the first show, and paintEvent() draws a bundled picture
 * while the backdrop is not visible.
 */
#include "app/presentation/avatar_home/edit_avatar_base_screen.h"

#include "app/core/utils/keyboard_util.h"
#include "app/presentation/avatar_home/home_navigation.h"
#include "app/presentation/avatar_page/base_edit_avatar_cubit.h"
#include "app/presentation/avatar_page/edit_avatar_page.h"
#include "app/presentation/frame/frame_button.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/tab_order.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace app {

namespace {

constexpr int kEditorBar = 44;
constexpr int kPanelRoom = 400;

// The height follows the width at 614:375 but stops at 80% of the screen height: 375x812 gives
// min(614, 649.6) = 614, while 800x812 is capped at 649.
int backdropHeight(QSize screen) { return int(std::min(screen.width() * 614.0 / 375.0, screen.height() * 0.8)); }

// The panel: translucent white, rounded at the top, holding the sections.
class EditorPanel : public QWidget {
public:
    explicit EditorPanel(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The rectangle runs 24 pixels past the bottom edge, so the lower rounded corners fall
        // outside the widget and are clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
        p.fillPath(path, QColor::fromRgba(ui::palette::homePanel));
    }
};

// Fades the backdrop into the page colour over its last 202 pixels.
class BackdropFade : public QWidget {
public:
    explicit BackdropFade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, ui::AppColors::withOpacity(ui::palette::pageBackgroundLight, 0));
        g.setColorAt(1, QColor::fromRgba(ui::palette::pageBackgroundLight));
        p.fillRect(rect(), g);
    }
};

}  // namespace

// The panel never rises above the bar. At height 812 its top is 44 + 412 = 456, which leaves it
// 356 pixels; at 400 or less the top stays at 44.
int EditAvatarBaseScreen::panelTop(int screenHeight) { return kEditorBar + std::max(0, screenHeight - kPanelRoom); }

EditAvatarBaseScreen::EditAvatarBaseScreen(QString avatarCode, base_editor::EditAvatarCubit *cubit, bool load, QWidget *parent)
    : QWidget(parent), m_code(std::move(avatarCode)), m_cubit(cubit), m_load(load)
{
    setObjectName(QStringLiteral("EditAvatarBaseScreen"));
    m_backdrop = new ui::CustomNetImage({.fit = ui::ImageFit::cover}, this);
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Stays hidden until render() finds a non-empty avatarUrl. With a null cubit render() returns
    // early, so the bundled picture remains.
    m_backdrop->hide();
    m_fade = new BackdropFade(this);

    m_save = new FrameButton(QStringLiteral("保存"), {.fill = QColor::fromRgba(ui::palette::primary),
                                                     .text = QColor::fromRgba(ui::palette::white),
                                                     .radius = 14,
                                                     .fontSize = 14,
                                                     .weight = 500});
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setFixedSize(60, 28);
    auto *slot = new QWidget;
    auto *slotRow = new QVBoxLayout(slot);
    slotRow->setContentsMargins(0, 0, 0, 0);
    slotRow->addWidget(m_save, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_bar = new ui::CustomNavigationBar({.title = QStringLiteral("塑造你的mirelo"),
                                         .rightView = slot,
                                         .backButtonType = ui::BackButtonType::circle,
                                         .titleColor = QColor(Qt::white)},
                                        this);

    m_panel = new EditorPanel(this);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 8, 0, 0);
    m_form = new EditAvatarPage(cubit, m_panel);
    m_form->usePhoneForm();
    panelLayout->addWidget(m_form);
    // The returned task is dropped, yet the coroutine runs on after the lambda ends, so addVoice()
    // itself checks that the screen still exists.
    connect(m_form, &EditAvatarPage::addVoiceRequested, this, [this] { addVoice(); });
    connect(m_save, &QPushButton::clicked, m_form, &EditAvatarPage::save);
    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, &EditAvatarBaseScreen::render);
    setTabOrder(m_bar, m_form);
    render();
}

QWidget *EditAvatarBaseScreen::saveButton() const { return m_save; }

void EditAvatarBaseScreen::render()
{
    if (!m_cubit)
        return;
    const base_editor::EditAvatarState &s = m_cubit->state();
    ui::setShownKeepingKeyboard(m_save, s.hasChanges && !s.isLoading, this);
    const bool picture = !s.avatarUrl.isEmpty();
    m_backdrop->setVisible(picture);
    if (picture)
        m_backdrop->setUrl(s.avatarUrl);
    // Must follow the visibility change above, because the fade's position depends on whether the
    // backdrop shows.
    place();
    update();
}

void EditAvatarBaseScreen::place()
{
    const int h = backdropHeight(size());
    m_backdrop->setGeometry(0, 0, width(), h);
    // Without a visible backdrop the fade follows the uncapped height that paintEvent() gives the
    // bundled picture, so the two formulas must stay equal. On a 375x812 screen both cases give
    // 614, and the fade starts at 412.
    const int shown = m_backdrop->isVisible() ? h : int(std::ceil(width() * 614.0 / 375.0));
    m_fade->setGeometry(0, shown - 202, width(), 202);
    m_bar->setGeometry(0, 0, width(), kEditorBar);
    const int top = panelTop(height());
    m_panel->setGeometry(0, top, width(), std::max(0, height() - top));
    m_bar->raise();
}

void EditAvatarBaseScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor page = QColor::fromRgba(ui::palette::pageBackgroundLight);
    p.fillRect(rect(), page);
    const int h = m_backdrop->isVisible() ? backdropHeight(size()) : int(std::ceil(width() * 614.0 / 375.0));
    if (!m_backdrop->isVisible())
        ui::KitIcons::paint(p, QRectF(0, 0, width(), h), QStringLiteral("assets/images/avatarbase/avatarbase_bg.png"));
}

// Tab follows the screen: the back arrow, "保存" beside it, then the form's controls.
bool EditAvatarBaseScreen::focusNextPrevChild(bool next)
{
    return ui::moveFocusByPosition(this, next) || QWidget::focusNextPrevChild(next);
}

void EditAvatarBaseScreen::mousePressEvent(QMouseEvent *event)
{
    // A press that no control took puts the keyboard away.
    KeyboardUtil::hideKeyboard();
    QWidget::mousePressEvent(event);
}

void EditAvatarBaseScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void EditAvatarBaseScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Children count as visible only once the screen itself is shown, so the place() run from the
    // constructor used the bundled picture's height even when a backdrop was set. This run
    // corrects it.
    place();
    if (!m_load || m_loaded)
        return;
    // Set before the timer is queued, so hiding and showing the page again does not load twice.
    m_loaded = true;
    QPointer<EditAvatarBaseScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_cubit)
            return;
        if (!self->m_code.isEmpty())
            self->m_cubit->loadInitialData(self->m_code);
        self->m_cubit->loadAvailableVoices();
    });
}

QCoro::Task<> EditAvatarBaseScreen::addVoice()
{
    // The screen may be destroyed while the voice page is open, so its members are touched after
    // the wait only if this pointer still holds. Any answer but true, including none, leaves the
    // voice list as it is.
    QPointer<EditAvatarBaseScreen> self(this);
    const std::optional<QVariant> answer = co_await HomeNavigation::current().pushForResult(QStringLiteral("/edit_voice"));
    if (self && self->m_cubit && answeredTrue(answer))
        self->m_cubit->loadAvailableVoices();
}

}  // namespace app
