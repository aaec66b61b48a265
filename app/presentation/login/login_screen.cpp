/*
 * Builds the sign-in page once and then keeps it in line with the holder's state. Clicks and key
 * presses go to LoginCubit, its changed signal leads to render(), and render() sets texts,
 * visibility and focus from the state alone. The phone step and the code step both exist from the
 * start and are merely shown or hidden. The agreement dialog lies over the page as a child outside
 * the layout, so it is sized by hand. The screen owns the holder and closes it when it goes.
 */
#include "app/presentation/login/login_screen.h"

#include "app/core/config/app_layout.h"
#include "app/core/config/app_settings.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/platform_utils.h"
#include "app/di/service_locator.h"
#include "app/presentation/login/code_input_field.h"
#include "app/presentation/login/login_cubit.h"
#include "app/presentation/login/login_widgets.h"
#include "app/routes/app_routes.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/webview/custom_desktop_web_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace app {

using namespace ui;

namespace {

QLabel *label(const QString &text, qreal size, QRgb color, int weight = 400, QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setFont(AppFonts::font(size, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(p);
    return l;
}

// A column at most `maxWidth` wide, centred in the row it sits in.
QWidget *centred(QWidget *child, int maxWidth)
{
    child->setMaximumWidth(maxWidth);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->addStretch(1);
    // The weights 1 : 1000 : 1 give the child nearly all the width until it reaches its maximum.
    // In a row 600 wide the margins leave 552; a child limited to 400 stays at 400 and the two
    // stretches share the other 152, 76 on each side.
    layout->addWidget(child, 1000);
    layout->addStretch(1);
    return row;
}

// The half-transparent layer that swallows every click.
class Barrier : public QWidget {
public:
    using QWidget::QWidget;

    // Filled in by buildAgreementDialog(); while it is empty Escape is handled like any other key.
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && onEscape) {
            onEscape();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::black50());
    }
    // QWidget ignores mouse events by default and Qt then offers them to the parent; accepting
    // them ends that here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};

LoginCubit *registeredCubit()
{
    ServiceLocator &locator = serviceLocator();
    // release() gives up the ownership, which the LoginScreen constructor takes over through
    // setParent().
    if (locator.isRegistered<LoginCubit>())
        return locator.make<LoginCubit>().release();
    // Before the app's registrations (a route table on its own): a holder over its own repository.
    return new LoginCubit(std::make_shared<AuthUserRepository>(), locator.find<AuthCubit>());
}

}  // namespace

LoginScreen::LoginScreen(QWidget *parent) : LoginScreen(registeredCubit(), parent) {}

LoginScreen::LoginScreen(LoginCubit *cubit, QWidget *parent) : QWidget(parent), m_cubit(cubit)
{
    setObjectName(QStringLiteral("LoginScreen"));
    // From here on the holder is deleted together with the screen.
    m_cubit->setParent(this);
    build();
    connect(m_cubit, &StateHolder::changed, this, [this] { render(m_cubit->state()); });
    // The signal reports changes only, so the first state has to be drawn by hand.
    render(m_cubit->state());
    // Last, because the task starts running inside this call and may emit at once; widgets and
    // connection must be in place. Its result is dropped, and errors of the availability check are
    // caught inside.
    m_cubit->initializeAuthAndAutoLoginIfNeeded();
}

LoginScreen::~LoginScreen()
{
    // Children are deleted after this body, so the holder still exists here. Closing it makes
    // requests that are still waiting end without a toast.
    if (m_cubit)
        m_cubit->close();
}

QString LoginScreen::userAgreementUrl()
{
    return AppSettings::current().serviceUrl + QStringLiteral("/static-page/user-agreement");
}

QString LoginScreen::privacyPolicyUrl()
{
    return AppSettings::current().serviceUrl + QStringLiteral("/static-page/privacy-policy");
}

// Creates the widgets from top to bottom and connects them. Texts and visibility that depend on
// the state get only a starting value here; render() sets them right after.
void LoginScreen::build()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 24);
    column->setSpacing(0);

    auto *topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 16, 0);
    topRow->addStretch(1);
    auto *closeIcon = new NavigationItem(QStringLiteral("assets/images/nav/nav_close_icon.png"),
                                         [this] { closePageOf(this); }, 30);
    closeIcon->setObjectName(QStringLiteral("closeIcon"));
    topRow->addWidget(closeIcon);
    column->addLayout(topRow);

    auto *title = label(QStringLiteral("欢迎登录Mirelo"), 24, palette::titleText, 700);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(6);
    auto *subtitle = label(QStringLiteral("未注册手机号验证后自动登录"), 14, palette::textGrey);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);
    column->addSpacing(16);
    column->addWidget(new PictureView(QStringLiteral("assets/images/login/login_intro_icon.png"), {174, 54}), 0,
                      Qt::AlignHCenter);
    column->addSpacing(8);
    auto *intro = label(QStringLiteral("在这里，第一次与另一个意识相遇"), 14, palette::textGrey);
    intro->setAlignment(Qt::AlignHCenter);
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(24);

    // Phone step.
    m_phoneStep = new QWidget;
    auto *phoneColumn = new QVBoxLayout(m_phoneStep);
    phoneColumn->setContentsMargins(0, 0, 0, 0);
    phoneColumn->setSpacing(8);
    m_bindHeading = label(QStringLiteral("请输入手机号完成绑定"), 15, palette::onSurface, 500);
    phoneColumn->addWidget(m_bindHeading);
    auto *phoneRow = new RoundedBox(QColor::fromRgba(palette::white), 26);
    phoneRow->setFixedHeight(52);
    auto *phoneLayout = new QHBoxLayout(phoneRow);
    phoneLayout->setContentsMargins(18, 0, 18, 0);
    phoneLayout->setSpacing(6);
    phoneLayout->addWidget(new PictureView(QStringLiteral("assets/images/login/login_phone_icon.png"), {20, 20}));
    phoneLayout->addWidget(label(QStringLiteral("+86"), 16, palette::onSurface, 500));
    auto *divider = new QWidget;
    divider->setFixedSize(1, 20);
    // A plain child widget does not paint its Window colour by itself; without this the divider
    // would be invisible.
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, QColor::fromRgba(palette::barBorder));
    divider->setPalette(dp);
    phoneLayout->addSpacing(6);
    phoneLayout->addWidget(divider);
    phoneLayout->addSpacing(6);
    m_phoneController = new QLineEdit;
    m_phoneController->setObjectName(QStringLiteral("phoneField"));
    m_phoneController->setFrame(false);
    m_phoneController->setFont(AppFonts::font(16));
    m_phoneController->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phoneController->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    useHintColour(m_phoneController);
    // Each edit goes into the state, as performLogin() and the resend link read the phone from
    // there and not from this field.
    connect(m_phoneController, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_cubit)
            m_cubit->updatePhoneNumber(text);
    });
    connect(m_phoneController, &QLineEdit::returnPressed, this, &LoginScreen::onMainButton);
    phoneLayout->addWidget(m_phoneController, 1);
    phoneColumn->addWidget(phoneRow);
    ui::pressesReachField(phoneRow, m_phoneController);
    column->addWidget(centred(m_phoneStep, kMaxContentWidth));

    // Code step.
    m_codeStep = new QWidget;
    auto *codeColumn = new QVBoxLayout(m_codeStep);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(10);
    m_bindCodeHeading = label(QStringLiteral("绑定手机号"), 15, palette::onSurface, 500);
    codeColumn->addWidget(m_bindCodeHeading);
    // The controller belongs to the holder, so the field edits the very text that performLogin()
    // reads.
    m_codeField = new CodeInputField(m_cubit->codeController());
    m_codeField->setObjectName(QStringLiteral("codeField"));
    // The sixth digit submits directly, while Enter takes the way of the main button, which does
    // nothing while busy. performLogin() itself turns away whichever comes second.
    connect(m_codeField, &CodeInputField::completed, this, [this] {
        if (m_cubit)
            m_cubit->performLogin();
    });
    connect(m_codeField, &CodeInputField::submitted, this, &LoginScreen::onMainButton);
    codeColumn->addWidget(m_codeField, 0, Qt::AlignHCenter);
    auto *resendRow = new QHBoxLayout;
    resendRow->addStretch(1);
    resendRow->addWidget(label(QStringLiteral("未收到验证码？"), 13, palette::symbolGrey));
    m_resendLink = new TextLink(QStringLiteral("点击重发"), QColor::fromRgba(palette::primary), 13);
    m_resendLink->setObjectName(QStringLiteral("resendLink"));
    connect(m_resendLink, &TextLink::clicked, this, [this] {
        if (m_cubit)
            m_cubit->resendSmsCode(m_cubit->state().phoneNumber.value_or(QString()));
    });
    resendRow->addWidget(m_resendLink);
    codeColumn->addLayout(resendRow);
    column->addWidget(centred(m_codeStep, kMaxContentWidth));

    // Takes up the spare height, which keeps the button, the other logins and the agreement line
    // at the bottom.
    column->addStretch(1);
    column->addSpacing(16);

    m_mainButton = new PillButton(QStringLiteral("获取验证码"));
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    connect(m_mainButton, &PillButton::clicked, this, &LoginScreen::onMainButton);
    column->addWidget(centred(m_mainButton, kMaxContentWidth));
    column->addSpacing(20);

    auto *others = new QHBoxLayout;
    others->setSpacing(24);
    others->addStretch(1);
    m_huaweiIcon = new PictureView(QStringLiteral("assets/images/login/login_hw_icon.png"), {30, 30}, true);
    m_huaweiIcon->setObjectName(QStringLiteral("huaweiIcon"));
    m_huaweiIcon->setAccessibleName(QStringLiteral("华为账号登录"));
    m_huaweiIcon->setToolTip(m_huaweiIcon->accessibleName());
    connect(m_huaweiIcon, &PictureView::clicked, this, [this] {
        if (m_cubit)
            m_cubit->loginWithHuawei();
    });
    others->addWidget(m_huaweiIcon);
    m_wechatIcon = new PictureView(QStringLiteral("assets/images/login/login_wechat_icon.png"), {30, 30}, true);
    m_wechatIcon->setObjectName(QStringLiteral("wechatIcon"));
    m_wechatIcon->setAccessibleName(QStringLiteral("微信登录"));
    m_wechatIcon->setToolTip(m_wechatIcon->accessibleName());
    connect(m_wechatIcon, &PictureView::clicked, this, [this] {
        if (m_cubit)
            m_cubit->loginWithWechat(this);
    });
    others->addWidget(m_wechatIcon);
    others->addStretch(1);
    column->addLayout(others);
    column->addSpacing(16);

    auto *agreement = new QHBoxLayout;
    agreement->setSpacing(2);
    agreement->addStretch(1);
    m_tick = new PictureView(QStringLiteral("assets/images/login/login_agree_unselect_icon.png"), {20, 20}, true);
    m_tick->setObjectName(QStringLiteral("agreementTick"));
    m_tick->setAccessibleName(QStringLiteral("我已阅读并同意《用户协议》和《隐私协议》"));
    // Only the state is toggled; the picture follows when render() runs.
    connect(m_tick, &PictureView::clicked, this, [this] {
        if (m_cubit)
            m_cubit->toggleAgreement();
    });
    agreement->addWidget(m_tick);
    agreement->addSpacing(4);
    agreement->addWidget(label(QStringLiteral("我已阅读并同意"), 12, palette::symbolGrey));
    auto *userLink = new TextLink(QStringLiteral("《用户协议》"), QColor::fromRgba(palette::primary), 12);
    connect(userLink, &TextLink::clicked, this,
            [this] { openAgreement(userAgreementUrl(), QStringLiteral("用户协议")); });
    agreement->addWidget(userLink);
    agreement->addWidget(label(QStringLiteral("和"), 12, palette::symbolGrey));
    auto *privacyLink = new TextLink(QStringLiteral("《隐私协议》"), QColor::fromRgba(palette::primary), 12);
    connect(privacyLink, &TextLink::clicked, this,
            [this] { openAgreement(privacyPolicyUrl(), QStringLiteral("隐私协议")); });
    agreement->addWidget(privacyLink);
    agreement->addStretch(1);
    column->addLayout(agreement);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CustomBgView(content));

    // Created after the page content and so stacked above it. It must be hidden explicitly, or it
    // would appear together with the screen.
    m_agreementDialog = buildAgreementDialog();
    m_agreementDialog->hide();
}

// Builds the dialog that asks for the agreement. Its buttons only call the holder; the dialog
// disappears when render() sees showAgreementDialog cleared.
QWidget *LoginScreen::buildAgreementDialog()
{
    auto *barrier = new Barrier(this);
    barrier->setObjectName(QStringLiteral("agreementDialog"));
    ui::keepFocusWithin(barrier);
    auto *outer = new QVBoxLayout(barrier);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new RoundedBox(QColor::fromRgba(palette::white), 16);
    card->setObjectName(QStringLiteral("agreementCard"));
    // The keyboard starts on "同意"; Enter on the card agrees, on a link or button it is theirs.
    // The card takes the keyboard from a click only: Tab goes between its links and buttons.
    card->setFocusPolicy(Qt::ClickFocus);
    card->setAccessibleName(QStringLiteral("用户协议与隐私政策"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(10);
    auto *title = label(QStringLiteral("用户协议与隐私政策"), 17, palette::titleText, 700);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *line = label(QStringLiteral("请仔细阅读并同意以下协议："), 14, palette::textGrey);
    line->setWordWrap(true);
    column->addWidget(line);
    auto *userLink = new TextLink(QStringLiteral("• 《用户协议》"), QColor::fromRgba(palette::primary), 14);
    // Reading the terms leaves the state alone, so the dialog is still open afterwards.
    connect(userLink, &TextLink::clicked, this,
            [this] { openAgreement(userAgreementUrl(), QStringLiteral("用户协议")); });
    column->addWidget(userLink);
    auto *privacyLink = new TextLink(QStringLiteral("• 《隐私协议》"), QColor::fromRgba(palette::primary), 14);
    connect(privacyLink, &TextLink::clicked, this,
            [this] { openAgreement(privacyPolicyUrl(), QStringLiteral("隐私协议")); });
    column->addWidget(privacyLink);
    column->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *cancel = new PillButton(QStringLiteral("取消"), PillButton::Style::outlined);
    cancel->setObjectName(QStringLiteral("agreementCancel"));
    cancel->setFixedHeight(40);
    cancel->setMinimumWidth(0);
    connect(cancel, &PillButton::clicked, this, [this] {
        if (m_cubit)
            m_cubit->cancelAgreement();
    });
    // Escape sends the cancel button's own signal, so both ways out run the same code and the
    // noted login type is cleared.
    barrier->onEscape = [cancel] { Q_EMIT cancel->clicked(); };
    auto *agree = new PillButton(QStringLiteral("同意"));
    agree->setObjectName(QStringLiteral("agreementAgree"));
    agree->setFixedHeight(40);
    agree->setMinimumWidth(0);
    // The screen is passed along because a resumed WeChat login needs a widget for its view.
    connect(agree, &PillButton::clicked, this, [this] {
        if (m_cubit)
            m_cubit->continueAfterAgreement(this);
    });
    ui::pressOnEnter(card, [agree] { Q_EMIT agree->clicked(); });
    ui::startFocusOn(agree);
    // Equal stretch and a minimum width of 0 let the two buttons share the row evenly, whatever
    // their texts.
    buttons->addWidget(cancel, 1);
    buttons->addWidget(agree, 1);
    column->addLayout(buttons);
    outer->addWidget(card, 0, Qt::AlignCenter);
    return barrier;
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus starts in the step's field, also after a dialog that shows the screen has placed it.
    QTimer::singleShot(0, this, [this] {
        // The step is read when the timer fires, so a change made since the show event is
        // respected.
        if (m_cubit && m_cubit->state().loginStep == LoginStep::verificationCode)
            m_codeField->setFocus(Qt::OtherFocusReason);
        else
            m_phoneController->setFocus(Qt::OtherFocusReason);
    });
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The dialog is in no layout and would otherwise keep its old size and leave part of the page
    // uncovered.
    m_agreementDialog->setGeometry(rect());
    // Four fifths of the screen's width, at most 320: a width of 375 gives 300, and from 400
    // upwards it stays at 320.
    if (auto *card = m_agreementDialog->findChild<QWidget *>(QStringLiteral("agreementCard")))
        card->setFixedWidth(std::min(320, int(width() * 0.8)));
}

// Draws a state completely and may run any number of times with the same one. Only the focus
// change and the closing are guarded, since repeating them would disturb the user or close twice.
void LoginScreen::render(const LoginState &state)
{
    // A pending account means the phone is asked for to complete a WeChat login, which changes
    // headings, hint and button text.
    const bool binding = state.pendingAccount.has_value();
    const bool phoneStep = state.loginStep == LoginStep::phoneInput;
    m_phoneStep->setVisible(phoneStep);
    m_codeStep->setVisible(!phoneStep);
    m_bindHeading->setVisible(binding);
    m_bindCodeHeading->setVisible(binding);
    m_phoneController->setPlaceholderText(binding ? QStringLiteral("输入手机号") : QStringLiteral("请输入手机号"));

    // The phone step asks for a code in either case; the binding shows only in the code step.
    m_mainButton->setText(phoneStep ? QStringLiteral("获取验证码")
                                    : (binding ? QStringLiteral("绑定手机号") : QStringLiteral("登录")));
    // Busy covers a running login and a code being sent; onMainButton() relies on it to ignore
    // repeated presses.
    m_mainButton->setBusy(state.isLoading || state.isSmsCodeSending);

    // With 42 seconds left the link reads "42秒后重发".
    m_resendLink->setText(state.isCountdownActive ? QString::number(state.countdown) + QStringLiteral("秒后重发")
                                                  : QStringLiteral("点击重发"));
    m_resendLink->setEnabled(!state.isCountdownActive && !state.isLoading);

    // An icon stays hidden until the availability check has reported its login method as usable.
    m_huaweiIcon->setVisible(state.isHuaweiLoginAvailable);
    m_wechatIcon->setVisible(state.isWechatLoginAvailable);
    m_tick->setAsset(state.agreeToTerms ? QStringLiteral("assets/images/login/login_agree_select_icon.png")
                                        : QStringLiteral("assets/images/login/login_agree_unselect_icon.png"));

    m_agreementDialog->setVisible(state.showAgreementDialog);
    if (state.showAgreementDialog) {
        // The size is set on showing as well, so the dialog fits without waiting for a resize
        // event, and raise() puts it above the other children.
        m_agreementDialog->setGeometry(rect());
        m_agreementDialog->raise();
    }

    // The focus moves only when the step changes. Countdown ticks also come through here and would
    // otherwise pull the keyboard away each time.
    if (m_shownStep != state.loginStep) {
        m_shownStep = state.loginStep;
        // Before the screen is visible this is left to showEvent().
        if (isVisible())
            (phoneStep ? static_cast<QWidget *>(m_phoneController) : m_codeField)->setFocus();
    }

    // The success flag stays in the state, so a later render would start a second close without
    // m_closing.
    if (state.isLoginSuccess && !m_closing) {
        m_closing = true;
        // Not inside the holder's emit: closing deletes the screen and its holder.
        QTimer::singleShot(0, this, [this] { closePageOf(this); });
    }
}

// Serves the button and Enter in both fields. In the code step it logs in or binds, in the phone
// step it checks the number and asks for a code.
void LoginScreen::onMainButton()
{
    if (!m_cubit || m_mainButton->isBusy())
        return;
    if (m_cubit->state().loginStep == LoginStep::verificationCode) {
        m_cubit->performLogin();
        return;
    }
    const QString phone = m_phoneController->text();
    // The number must have exactly 11 characters, without the +86 shown beside the field: ten or
    // twelve bring up the toast and no request is sent.
    if (phone.isEmpty())
        ToastUtil::showError(QStringLiteral("请输入手机号"));
    else if (phone.size() != 11)
        ToastUtil::showError(QStringLiteral("请输入正确的手机号"));
    else
        m_cubit->sendSmsCode(phone);
}

// Shows an agreement page over the sign-in, directly on the desktop layout and through the route
// table on the others.
void LoginScreen::openAgreement(const QString &url, const QString &title)
{
    if (currentLayout() == AppLayout::desktop) {
        // The desktop's own web page; its back closes it over the unchanged sign-in.
        auto page = std::make_shared<QPointer<QWidget>>();
        // The back callback is needed before the page exists, so it gets a shared slot that is
        // filled right after construction. The QPointer in it turns null when the page is deleted,
        // and the callback then does nothing.
        auto *document = new ui::CustomDesktopWebViewPage(url, title, QColor::fromRgba(palette::webPageBackground), [page] {
            if (*page)
                PageDialog::pop(*page);
        });
        *page = document;
        PlatformUtils::showPage(document);
        return;
    }
    const QString location = routeLocation(QStringLiteral("/custom_webview"), {{QStringLiteral("url"), url},
                                                                               {QStringLiteral("title"), title}});
    const QUrl parsed(location);
    // Looks up the registered page by its path and builds it here; the loop ends at the first
    // match, and without one nothing opens.
    for (const AppRouter::Route &route : appRoutes()) {
        if (route.path != QLatin1String("/custom_webview"))
            continue;
        RouteState state;
        state.location = location;
        state.path = route.path;
        // FullyEncoded keeps the escapes of the inner address, so a "&" or "=" within it is not
        // taken for a separator of the outer query.
        state.query = QUrlQuery(parsed.query(QUrl::FullyEncoded));
        auto *scope = new RouteScope;
        QWidget *page = route.build(state, *scope);
        // The builder needs the scope before there is a page; afterwards the page owns it and
        // deletes it along with itself.
        scope->setParent(page);
        PlatformUtils::showPage(page);
        return;
    }
}

}  // namespace app
