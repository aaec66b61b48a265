/*
 * Builds the introduction pages from a constant table, puts them in a pager and lays one block of
 * dots and a button over them. The pager's pageChanged signal feeds showIndex(), which keeps
 * m_index, the dots and the button text in step; next() reads m_index to choose between turning
 * the page and finishing. The overlay is in no layout, so placeControls() positions it by hand at
 * construction and after a resize.
 */
#include "app/presentation/onboarding/onboarding_screen.h"

#include "app/presentation/frame/frame_style.h"
#include "app/presentation/onboarding/onboarding_bloc.h"
#include "app/core/storage/kv_storage.h"
#include "app/di/service_locator.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/icon_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>


namespace app {

namespace {

constexpr QRgb kIndigo = 0xFF3F51B5;
constexpr QRgb kNearBlack = 0xFF1A1A1A;
constexpr QRgb kGrey = 0xFF757575;
constexpr QRgb kLightGrey = 0xFFE0E0E0;
constexpr int kControlsGap = 24;  // between a page's content and the dots below it

struct IntroPage {
    const char16_t *title;
    const char16_t *description;
    const char *icon;
};

// Shown in this order. The pager, the dots and the last-page test all follow the number of
// entries, so a page is added or removed here alone.
constexpr IntroPage kIntroPages[] = {
    {u"欢迎使用数字分身", u"发现、创建和分享精彩内容", "onboarding/person_outline"},
    {u"个性化体验", u"根据你的兴趣推荐内容", "onboarding/sparkles_outline"},
    {u"开始探索", u"加入我们的创意社区", "onboarding/compass_outline"},
};

QLabel *introLabel(const QString &text, int size, int weight, QRgb color)
{
    QLabel *label = frameLabel(text, size, weight, color, true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// The equal stretches above and below centre the content in whatever the margins leave, which lets
// placeControls() lift it just by enlarging the bottom margin.
QWidget *introPage(const IntroPage &page)
{
    auto *widget = new QWidget;
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new ui::IconView(QString::fromLatin1(page.icon), 150, QColor::fromRgba(kIndigo), widget), 0,
                      Qt::AlignHCenter);
    column->addSpacing(60);
    column->addWidget(introLabel(QString::fromUtf16(page.title), 28, 700, kNearBlack));
    column->addSpacing(20);
    column->addWidget(introLabel(QString::fromUtf16(page.description), 18, 400, kGrey));
    column->addStretch(1);
    return widget;
}

class IntroDot : public QWidget {
public:
    explicit IntroDot(QWidget *parent) : QWidget(parent) { setFixedSize(10, 10); }
    void setActive(bool active)
    {
        m_active = active;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(m_active ? kIndigo : kLightGrey));
        p.drawEllipse(rect());
    }

private:
    bool m_active = false;
};

}  // namespace

// ---- screen ---------------------------------------------------------------------------

OnboardingScreen::OnboardingScreen(OnboardingBloc *bloc, QWidget *parent) : QWidget(parent), m_bloc(bloc)
{
    QList<QWidget *> pages;
    for (const IntroPage &page : kIntroPages)
        pages.append(introPage(page));
    m_pager = new ui::SwipePager(this);
    for (QWidget *page : std::as_const(pages))
        m_pager->addPage(page);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_pager);

    // Over the pages, 80 pixels above the bottom edge.
    auto *controls = m_controls = new QWidget(this);
    auto *column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(40);
    auto *dots = new QHBoxLayout;
    dots->setSpacing(16);
    dots->addStretch(1);
    for (int i = 0; i < m_pager->pageCount(); ++i) {
        auto *dot = new IntroDot(controls);
        m_dots.append(dot);
        dots->addWidget(dot);
    }
    dots->addStretch(1);
    column->addLayout(dots);
    auto *button = new ui::PrimaryButton(QString(), controls);
    button->setLook(ui::PrimaryLook::flat(kIndigo));
    m_button = button;
    m_button->setFixedSize(200, 50);
    m_button->setFont(ui::AppFonts::font(18, 700));
    m_button->setObjectName(QStringLiteral("onboardingButton"));
    column->addWidget(m_button, 0, Qt::AlignHCenter);

    connect(m_pager, &ui::SwipePager::pageChanged, this, &OnboardingScreen::showIndex);
    connect(m_button, &QAbstractButton::clicked, this, &OnboardingScreen::next);
    // Both calls need the pages, dots and button made above: the first sets the button text and
    // active dot, which no signal has set yet, and the second measures the filled column.
    showIndex(0);
    placeControls();
}

void OnboardingScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void OnboardingScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void OnboardingScreen::placeControls()
{
    // The column measures 200 by 100: a 10-pixel dot row, a 40-pixel gap and the 50-pixel button.
    // In an 800 by 600 window that puts it at x = (800 - 200) / 2 = 300 and y = 600 - 80 - 100 =
    // 420. The pages then reserve 80 + 100 + 24 = 204 pixels at the bottom.
    const QSize s = m_controls->sizeHint();
    m_controls->setGeometry((width() - s.width()) / 2, height() - 80 - s.height(), s.width(), s.height());
    // The pager is a sibling that fills the whole widget, so the controls must stay above it to be
    // seen and clicked.
    m_controls->raise();
    // The pages centre their content in the room above the dots, so a short window never
    // puts the dots over the title.
    const int reserved = 80 + s.height() + kControlsGap;
    for (int i = 0; i < m_pager->pageCount(); ++i) {
        if (QLayout *layout = m_pager->page(i)->layout()) {
            const QMargins m = layout->contentsMargins();
            // The reserved height depends on the controls and not on the window, so after the
            // first pass the margins normally match already and are left alone.
            if (m.bottom() != reserved)
                layout->setContentsMargins(m.left(), m.top(), m.right(), reserved);
        }
    }
}

void OnboardingScreen::showIndex(int index)
{
    m_index = index;
    // m_dots is filled only with IntroDot objects in the constructor, which is what makes the
    // static cast valid.
    for (int i = 0; i < m_dots.size(); ++i)
        static_cast<IntroDot *>(m_dots[i])->setActive(i == index);
    const bool last = index == m_pager->pageCount() - 1;
    m_button->setText(last ? QStringLiteral("开始使用") : QStringLiteral("继续"));
}

void OnboardingScreen::next()
{
    // With three pages, indexes 0 and 1 turn the page and 2 falls through to the finish. m_index
    // is not advanced here: it changes only in showIndex(), once the pager reports the new page.
    if (m_index < m_pager->pageCount() - 1) {
        m_pager->animateToPage(m_index + 1);
        return;
    }
    // The screen does not listen to the bloc's state, so the login route opens whatever becomes of
    // the write, and also without a bloc.
    if (m_bloc)
        m_bloc->add(OnboardingEvent::CompleteOnboarding);  // not awaited: sign-in opens at once
    if (AppRouter *router = AppRouter::root())
        router->push(QStringLiteral("/login"));
}

QWidget *buildOnboardingPage(RouteScope &scope)
{
    // The screen keeps a plain pointer to the holder, so the scope has to live as long as the
    // screen uses it.
    ServiceLocator &locator = serviceLocator();
    // A router under test has no registrations: without storage the holder reports an error.
    auto *bloc = scope.own(locator.isRegistered<OnboardingBloc>()
                               ? locator.make<OnboardingBloc>()
                               : std::make_unique<OnboardingBloc>(std::shared_ptr<KVStorage>()));
    return new OnboardingScreen(bloc);
}

}  // namespace app
