#include "app/ui/kit/state_handler_widget.h"

#include "app/core/auth/auth_cubit.h"
#include "app/di/service_locator.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace app::ui {
namespace {

QLabel *greyLabel(qreal size, QRgb colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(AppFonts::font(size));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(p);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The raised "重试" button of the error state, in the theme's primary colour.
class RaisedButton : public QPushButton {
public:
    RaisedButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        setFont(AppFonts::font(14, 500));
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(88, 40);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
        QColor fill = QColor::fromRgba(palette::white);
        QColor text = QColor::fromRgba(palette::primary);
        if (!isEnabled()) {
            fill = AppColors::grey10();
            text = AppColors::grey70();
        } else if (isDown()) {
            fill = AppColors::primary20();
        } else if (underMouse()) {
            fill = AppColors::grey10().lighter(104);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::black10());
        p.drawRoundedRect(r.translated(0, 1), r.height() / 2, r.height() / 2);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (showsFocusRing(this)) {
            p.setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
        }
        p.setPen(text);
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter, this->text());
    }
    QSize sizeHint() const override
    {
        const int w = fontMetrics().horizontalAdvance(text()) + 48;
        return {std::max(88, w), 40};
    }
};

class GradientPill : public QPushButton {
public:
    GradientPill(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        setFixedSize(120, 40);
        setFont(AppFonts::font(14, 500));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor::fromRgba(palette::gradientStart));
        g.setColorAt(1, QColor::fromRgba(palette::gradientEnd));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), 20, 20);
        if (isDown() || underMouse()) {
            p.setBrush(isDown() ? AppColors::black10() : AppColors::white10());
            p.drawRoundedRect(QRectF(rect()), 20, 20);
        }
        if (showsFocusRing(this)) {
            p.setPen(QPen(AppColors::white80(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 18, 18);
        }
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

StateHandlerWidget::StateHandlerWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_spinner = new CircularProgress(36, 4, this);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_errorBox = new QWidget(this);
    auto *errorLayout = new QVBoxLayout(m_errorBox);
    errorLayout->setContentsMargins(24, 24, 24, 24);
    errorLayout->setSpacing(0);
    errorLayout->addStretch(1);
    errorLayout->addWidget(new IconView(QStringLiteral("error_outline"), 64, QColor::fromRgba(palette::stateGrey),
                                        m_errorBox),
                           0, Qt::AlignHCenter);
    errorLayout->addSpacing(16);
    m_errorText = greyLabel(16, palette::stateGrey, m_errorBox);
    errorLayout->addWidget(m_errorText);
    m_retry = new RaisedButton(QStringLiteral("重试"), m_errorBox);
    errorLayout->addSpacing(16);
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    layout->addWidget(m_errorBox);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_config.onRetry)
            m_config.onRetry();
    });

    m_emptyText = greyLabel(16, palette::stateGrey, this);
    m_emptyText->setContentsMargins(24, 0, 24, 0);  // long texts keep off the edges
    layout->addWidget(m_emptyText);

    followAuth(serviceLocator().find<AuthCubit>().get());
    refresh();
}

void StateHandlerWidget::setConfig(Config config)
{
    const bool newView = config.emptyView != m_emptyView;
    if (m_emptyView && newView)
        m_emptyView->deleteLater();
    m_config = std::move(config);
    m_emptyView = m_config.emptyView;
    if (m_emptyView && newView)
        static_cast<QVBoxLayout *>(layout())->addWidget(m_emptyView);
    refresh();
}

void StateHandlerWidget::setAuthCubit(AuthCubit *cubit)
{
    followAuth(cubit);
    refresh();
}

void StateHandlerWidget::followAuth(AuthCubit *cubit)
{
    disconnect(m_authConnection);
    m_auth = cubit;
    if (cubit)
        m_authConnection = connect(cubit, &StateHolder::changed, this, &StateHandlerWidget::refresh);
}

bool StateHandlerWidget::retryVisible() const { return m_shown == Shown::error && !m_retry->isHidden(); }

void StateHandlerWidget::refresh()
{
    const bool hasError = m_config.errorMessage && !m_config.errorMessage->isEmpty();
    if (m_config.isLoading)
        m_shown = Shown::loading;
    else if (hasError)
        m_shown = Shown::error;
    else if (m_config.isEmpty)
        m_shown = Shown::empty;
    else
        m_shown = Shown::nothing;

    m_spinner->setVisible(m_shown == Shown::loading);
    m_errorBox->setVisible(m_shown == Shown::error);
    if (hasError)
        m_errorText->setText(*m_config.errorMessage);
    const bool signedIn = m_auth && m_auth->state().status == AuthStatus::authenticated;
    m_retry->setVisible(signedIn);
    m_retry->setEnabled(bool(m_config.onRetry));
    const bool customEmpty = m_shown == Shown::empty && m_emptyView;
    m_emptyText->setVisible(m_shown == Shown::empty && !customEmpty);
    m_emptyText->setText(m_config.emptyText.value_or(QStringLiteral("暂无数据")));
    if (m_emptyView)
        m_emptyView->setVisible(customEmpty);
    setAccessibleName(m_shown == Shown::loading ? QStringLiteral("正在加载")
                      : m_shown == Shown::error ? m_errorText->text()
                      : m_shown == Shown::empty ? m_emptyText->text()
                                                : QString());
}

UnauthenticatedView::UnauthenticatedView(const QString &message, const QString &icon, std::function<void()> onLogin,
                                         QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(new IconView(icon.isEmpty() ? QStringLiteral("favorite_border") : icon, 80,
                                   QColor::fromRgba(palette::unauthIcon), this),
                      0, Qt::AlignHCenter);
    layout->addSpacing(24);
    auto *text = greyLabel(14, palette::unauthText, this);
    text->setText(message);
    text->setObjectName(QStringLiteral("message"));
    layout->addWidget(text);
    if (onLogin) {
        layout->addSpacing(24);
        m_login = new GradientPill(QStringLiteral("去登录"), this);
        layout->addWidget(m_login, 0, Qt::AlignHCenter);
        connect(m_login, &QPushButton::clicked, this, [onLogin] { onLogin(); });
    }
    layout->addStretch(1);
    setAccessibleName(message);
}

void UnauthenticatedView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

}  // namespace app::ui
