/*
 * Shows the creation wizard and carries out what follows its last step. Input goes from the
 * widgets to the cubit and returns as a state change that `render` draws. `startCreation` then
 * works in a fixed order: invite check, payment sheet, polling, leaving. A stage that fails or is
 * cancelled ends the run and leaves the wizard open with its answers. The screen can disappear
 * during any of the waits, so the coroutine confirms through a `QPointer` that it still exists
 * before going on.
 */
#include "app/presentation/create_avatar/create_avatar_screen.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/config/app_settings.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/create_avatar/create_avatar_routes.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/login/login_widgets.h"
#include "app/presentation/paying/pay_view.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/navigation.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QVariantMap>

namespace app {

namespace {

// The description counts as a step here, so step 0 reads "(1/6)" and step 5 reads "(6/6)".
QString wizardTitle(int step) { return QStringLiteral("创建分身 (%1/6)").arg(step + 1); }
QString noInviteCodeText() { return QStringLiteral("邀请码不能为空"); }
QString invalidInviteCodeText() { return QStringLiteral("邀请码无效"); }
QString orderNoKey() { return QStringLiteral("orderNo"); }

// Called for the base class initializer, when the screen's own members do not exist yet; the
// lambdas may use `cubit()` only because they run later. Submitting goes to the screen and not to
// the cubit, as it has to show snack bars and the payment sheet.
soul_forge::SoulForgeScreen::Parts wizardParts(CreateAvatarScreen *screen)
{
    return {.choiceActions = {.selectOption = [screen](int step, const QString &key) { screen->cubit()->selectOption(step, key); },
                              .selectSkip = [screen](int step) { screen->cubit()->selectSkip(step); },
                              .setCustomInput = [screen](int step, const QString &text) { screen->cubit()->setCustomInput(step, text); },
                              .next = [screen] { screen->cubit()->goToNextStep(); }},
            .errorOnlyWhenEmpty = false,
            .pairTexts = {.heading = QStringLiteral("以下是 AI 为您生成的分身样本对话，您可以根据需要微调，让 Ta 更贴近您的期待"),
                          .loading = QStringLiteral("正在生成分身对话样本.."),
                          .button = QStringLiteral("创建我的分身")},
            .pairActions = {.updateAnswer = [screen](int index, const QString &text) { screen->cubit()->updatePresetAnswer(index, text); },
                            .setNickname = [screen](const QString &name) { screen->cubit()->setNickname(name); },
                            .submit = [screen] { screen->startCreation(); }},
            .veilText = QStringLiteral("分身正在创建中..."),
            .veilAlpha = 138,
            .stepBack = [screen] { screen->cubit()->goBackToPreviousStep(); },
            .refresh = [screen] {
                // Has to see the pairs before they are cleared, which the next call does at once,
                // before its request is sent.
                screen->pairsView()->dropUnusedAnswers(screen->cubit()->state());
                screen->cubit()->regenerateCurrentStep();
            }};
}

}  // namespace

// The host is read from the current settings at each call, so a changed setting applies to the
// next press of the help button.
QString CreateAvatarScreen::helpLocation()
{
    return routeLocation(QStringLiteral("/custom_webview"),
                         {{QStringLiteral("url"), AppSettings::current().webHost + QStringLiteral("/docs/quick-onboarding")},
                          {QStringLiteral("title"), QStringLiteral("创建指南")}});
}

CreateAvatarScreen::CreateAvatarScreen(std::optional<QString> code, std::optional<QString> redeemCode, CreateAvatarCubit *cubit,
                                       QWidget *parent)
    : SoulForgeScreen(wizardParts(this), parent), m_cubit(cubit ? cubit : makeCreateAvatarCubit().release()),
      m_intent(new QPlainTextEdit), m_start(new PillButton(QStringLiteral("开始创建"))),
      m_introError(frameLabel(QString(), 14, 400, ui::palette::error, true))
{
    setObjectName(QStringLiteral("createAvatarScreen"));
    // Takes ownership of the cubit, whether it was passed in or released from the factory.
    m_cubit->setParent(this);
    // Both codes are stored before `changed` is connected, so they cause no render of their own;
    // the `render()` at the end covers them. A null or empty code leaves the state as it was.
    m_cubit->setInviteCode(code);
    m_cubit->setRedeemCode(redeemCode);

    auto *intro = new QWidget;
    auto *column = new QVBoxLayout(intro);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(16);
    column->addWidget(frameLabel(QStringLiteral("你想创建一个什么样的分身？"), 22, 700, ui::palette::titleText, true));
    column->addWidget(soul_forge::fieldBox(m_intent, QStringLiteral("描述你想要的分身..."), 3));
    m_start->setFixedHeight(PillButton::kHeight);
    column->addSpacing(8);
    column->addWidget(m_start);
    m_introError->hide();
    column->addWidget(m_introError);
    setIntro(intro);
    connect(m_intent, &QPlainTextEdit::textChanged, this, [this] {
        if (m_cubit)
            m_cubit->setUserIntent(m_intent->toPlainText());
    });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // anyone awaiting it. Errors come back through the state.
    connect(m_start, &PillButton::clicked, this, [this] {
        if (m_cubit)
            m_cubit->startSoulForgeProcess();
    });

    // The router is looked up at the press and not when the button is built; without a root router
    // the press does nothing.
    auto *help = new ui::NavigationItem(QStringLiteral("help_outline"), [] {
        if (AppRouter *router = AppRouter::root())
            router->push(helpLocation());
    }, 34);
    help->setToolTip(QStringLiteral("创建指南"));
    help->setAccessibleName(QStringLiteral("创建指南"));
    m_help = help;
    setStartControl(help);

    // The description is where the user starts typing.
    ui::startFocusOn(m_intent);

    connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    render();
}

CreateAvatarScreen::~CreateAvatarScreen()
{
    // Ends the stream and makes pending step answers stale before the QObject destructor deletes
    // the cubit as a child.
    if (m_cubit)
        m_cubit->close();
}

void CreateAvatarScreen::render()
{
    if (!m_cubit)
        return;
    const CreateAvatarState &s = m_cubit->state();
    // The same condition that `startSoulForgeProcess` checks, so the button is disabled where that
    // call would only report an error.
    m_start->setEnabled(!s.userIntent.value_or(QString()).isEmpty());
    // At later steps the error is left to `renderSteps`, which receives the whole state; without
    // the step check it would also be marked visible on the intro page.
    const bool introError = s.currentStep == 0 && s.error.has_value();
    m_introError->setText(s.error.value_or(QString()));
    m_introError->setVisible(introError);
    // A nickname is required to create an avatar; an unset one and an emptied field are treated
    // alike.
    const bool named = !s.nickname.value_or(QString()).isEmpty();
    // Not while the invite code is checked: a second press would open a second sheet.
    renderSteps(s, wizardTitle(s.currentStep), s.nickname, named && !s.isSubmitting, s.isCreating);
    // Two phases are shown in two ways: the button is busy during the invite check, while
    // `isCreating`, passed to `renderSteps` above, covers the polling after payment.
    pairsView()->submitButton()->setBusy(s.isSubmitting);
}

QCoro::Task<> CreateAvatarScreen::startCreation()
{
    QPointer<CreateAvatarScreen> self(this);
    // A second call during the invite check ends here, whatever state the button is in.
    if (!m_cubit || m_cubit->state().isSubmitting)
        co_return;
    // A copy, because the state can be replaced while the coroutine waits. The code that was
    // checked is thus the same one that goes to the payment sheet.
    const std::optional<QString> inviteCode = m_cubit->state().inviteCode;
    if (!inviteCode || inviteCode->isEmpty()) {
        ui::SnackBar::showIn(this, ui::plainSnack(noInviteCodeText()));
        co_return;
    }
    // Set before the first wait, otherwise the guard above would let a second call through.
    m_cubit->setIsSubmitting(true);
    const Result<bool> check = co_await m_cubit->validateInviteCode(*inviteCode);
    if (!self || !self->m_cubit)
        co_return;
    // Cleared before the answer is examined, so every exit below leaves the button usable again.
    self->m_cubit->setIsSubmitting(false);
    // A failure means that the check itself did not complete, and its own message is shown. A
    // successful answer of false means that the code was refused.
    if (check.isFailure()) {
        ui::SnackBar::showIn(self, ui::plainSnack(check.error().message));
        co_return;
    }
    if (!check.data()) {
        ui::SnackBar::showIn(self, ui::plainSnack(invalidInviteCodeText()));
        co_return;
    }
    // The request is built now, from the answers as they stand after the check. `onResult` does
    // nothing because the outcome is taken from the value the sheet closes with.
    auto *sheet = new PayView({.type = PaymentType::createAvatar,
                               .avatarCode = QString(),
                               .inviteCode = inviteCode,
                               .soulForgeRequest = self->m_cubit->buildSoulForgeFinalRequest(),
                               .onResult = [](const PayResult &) {}});
    // The sheet takes the full height of the root widget, or its own default height when there is
    // none.
    QWidget *root = PlatformUtils::rootWidget();
    const std::optional<QVariant> closedWith =
        co_await PlatformUtils::showPage(sheet, PayView::kWidth, root ? root->height() : PayView::kHeight);
    // No value means that the sheet was closed without a result, so there is no order to wait for.
    if (!self || !self->m_cubit || !closedWith)
        co_return;
    // A value that is not a map, or a map without this key, also gives an empty string and ends
    // the run without polling.
    const QString orderNo = closedWith->toMap().value(orderNoKey()).toString();
    if (orderNo.isEmpty())
        co_return;
    const bool created = co_await self->m_cubit->startPollingCreationStatus(orderNo);
    // Polling can take minutes, so `self` is tested again. Without a created avatar the screen
    // stays open.
    if (self && created)
        self->leave();
}

}  // namespace app
