/*
 * Shows an icon, a title and a tagline on a gradient and hands over to the main route after the
 * first paint. The paint itself starts the handover: paintEvent() queues leave() on the event
 * loop, and m_leaving keeps later paints from queuing it again. The title follows the widget's
 * locale and is set anew when that changes.
 */
#include "app/presentation/onboarding/splash_screen.h"

#include "app/presentation/frame/frame_style.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/icon_view.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

QString SplashScreen::titleFor(const QLocale &locale)
{
    // Only the language is compared, so zh_CN and zh_TW give the same title.
    return locale.language() == QLocale::Chinese ? QStringLiteral("dive") : QStringLiteral("Rarazuv Erodid");
}

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new ui::IconView(QStringLiteral("assets/images/launch_icon.png"), 100, std::nullopt, this), 0,
                      Qt::AlignHCenter);
    column->addSpacing(32);
    m_title = frameLabel(titleFor(locale()), 36, 700, 0xFFFFFFFF);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setObjectName(QStringLiteral("splashTitle"));
    column->addWidget(m_title);
    column->addSpacing(12);
    QLabel *tagline = frameLabel(QStringLiteral("创造你的AI替身\n让智能为你分身"), 14, 400, 0xFF9E9E9E);
    tagline->setAlignment(Qt::AlignHCenter);
    column->addWidget(tagline);
    column->addStretch(1);
}

void SplashScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        m_title->setText(titleFor(locale()));
    QWidget::changeEvent(event);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor(0xFF1A1A2E));
    gradient.setColorAt(1, QColor(0xFF16213E));
    p.fillRect(rect(), gradient);
    // The first frame is drawn once this paint reaches the screen: leave right after it.
    if (!m_leaving) {
        m_leaving = true;
        // A zero timer runs leave() from the event loop and not inside this paint, where replacing
        // the route could destroy the widget being painted. With this as context, the call is
        // dropped if the widget goes first.
        QTimer::singleShot(0, this, &SplashScreen::leave);
    }
}

void SplashScreen::leave()
{
    if (!isVisible())
        return;
    if (AppRouter *router = AppRouter::root())
        router->replace(QStringLiteral("/mainTab"));
}

}  // namespace app
