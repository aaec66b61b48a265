/*
 * Chooses which of several stacked child views is visible when a list has no rows to show, and
 * provides a separate sign-in prompt. `setConfig` and the followed AuthCubit both lead to
 * `refresh`, which works out one state from the stored config and updates the children to match.
 * The children are built once and only shown or hidden, except for the caller's own empty view,
 * which is replaced when a different one arrives.
 */
#include "app/ui/kit/state_handler_widget.h"

#include "app/core/auth/auth_cubit.h"
#include "app/di/service_locator.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"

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
    // Messages are shown literally, so markup characters in them are not interpreted.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

StateHandlerWidget::StateHandlerWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_spinner = new CircularProgress(36, 4, this);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_errorBox = new ErrorView(this);
    layout->addWidget(m_errorBox);
    connect(m_errorBox, &ErrorView::retry, this, [this] {
        // Read from the config at the moment of the press, so a later `setConfig` takes effect
        // without connecting again.
        if (m_config.onRetry)
            m_config.onRetry();
    });

    m_emptyText = greyLabel(16, palette::stateGrey, this);
    m_emptyText->setContentsMargins(24, 0, 24, 0);  // long texts keep off the edges
    layout->addWidget(m_emptyText);

    followAuth(serviceLocator().find<AuthCubit>().get());
    refresh();
}

// Takes ownership of `emptyView`. Passing the same view again keeps it, while a different one or
// null schedules the old view for deletion, so a caller must not go on using a view it has
// replaced.
void StateHandlerWidget::setConfig(Config config)
{
    // Must be worked out before `m_emptyView` is overwritten below.
    const bool newView = config.emptyView != m_emptyView;
    if (m_emptyView && newView)
        m_emptyView->deleteLater();
    m_config = std::move(config);
    m_emptyView = m_config.emptyView;
    // The cast holds because the constructor installs a QVBoxLayout.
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
    // Drops the former cubit first, so that only the current one triggers a refresh. Null is
    // allowed and counts as signed out.
    disconnect(m_authConnection);
    m_auth = cubit;
    if (cubit)
        m_authConnection = connect(cubit, &StateHolder::changed, this, &StateHandlerWidget::refresh);
}

bool StateHandlerWidget::retryVisible() const { return m_shown == Shown::error && m_errorBox->retryVisible(); }

// Loading comes before error, and error before empty: a config with `isLoading` and a message
// shows the spinner alone. An error message that is present but blank counts as no error.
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
        m_errorBox->setMessage(*m_config.errorMessage);
    const bool signedIn = m_auth && m_auth->state().status == AuthStatus::authenticated;
    // Retry is hidden from a user who is not signed in; for one who is, it stays visible but
    // disabled when the config has no callback.
    m_errorBox->setRetryVisible(signedIn);
    m_errorBox->setRetryEnabled(bool(m_config.onRetry));
    const bool customEmpty = m_shown == Shown::empty && m_emptyView;
    m_emptyText->setVisible(m_shown == Shown::empty && !customEmpty);
    // Set even while hidden, because the accessible name below is read back from this label, also
    // when a custom empty view stands in for it.
    m_emptyText->setText(m_config.emptyText.value_or(QStringLiteral("暂无数据")));
    if (m_emptyView)
        m_emptyView->setVisible(customEmpty);
    setAccessibleName(m_shown == Shown::loading ? QStringLiteral("正在加载")
                      : m_shown == Shown::error ? m_errorBox->message()
                      : m_shown == Shown::empty ? m_emptyText->text()
                                                : QString());
}

// Equal stretches above and below keep the block centred vertically. The button exists only when
// `onLogin` is given, so `loginButton()` is null otherwise.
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
        m_login = new PrimaryButton(QStringLiteral("去登录"), this);
        m_login->setFixedSize(120, 40);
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
