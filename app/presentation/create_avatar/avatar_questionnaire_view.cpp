/*
 * Feeds the questionnaire's widgets into the cubit and draws whatever state comes back. The intro
 * page for step 0 is built here; for the later steps the shared screen gets a set of callbacks
 * that call the cubit directly. Every state change arrives through `StateHolder::changed` at
 * `render`, which reads the whole state again rather than a difference. When the state reports
 * success, the view shows a toast once, waits for the close delay and leaves.
 */
#include "app/presentation/create_avatar/avatar_questionnaire_view.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/text_limit.h"
#include "app/presentation/create_avatar/create_avatar_routes.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/login/login_widgets.h"
#include "app/ui/kit/app_colors.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

// Step 0 is the description and stays out of the count, so step 1 reads "(1/5)" and step 5 reads
// "(5/5)".
QString questionnaireTitle(int step)
{
    return step == 0 ? QStringLiteral("描述你的分身") : QStringLiteral("完善分身 (%1/5)").arg(step);
}

// Runs inside the base class initializer, before `m_cubit` exists. The lambdas therefore keep only
// the view pointer and ask for `cubit()` when they are called; reading the view while building the
// parts would touch members that are not constructed yet.
soul_forge::SoulForgeScreen::Parts questionnaireParts(AvatarQuestionnaireView *view)
{
    return {.choiceActions = {.selectOption = [view](int step, const QString &key) { view->cubit()->selectOption(step, key); },
                              .selectSkip = [view](int step) { view->cubit()->selectSkip(step); },
                              .setCustomInput = [view](int step, const QString &text) { view->cubit()->setCustomInput(step, text); },
                              .next = [view] { view->cubit()->goToNextStep(); }},
            .errorOnlyWhenEmpty = true,
            .pairTexts = {.heading = QStringLiteral("以下是 AI 为您生成的分身样本对话，您可以根据需要微调"),
                          .loading = QStringLiteral("正在生成分身对话样本..."),
                          .button = QStringLiteral("确认提交")},
            .pairActions = {.updateAnswer = [view](int index, const QString &text) { view->cubit()->updatePresetAnswer(index, text); },
                            .setNickname = [view](const QString &name) { view->cubit()->setNickname(name); },
                            .submit = [view] { view->cubit()->submitQuestionnaire(); }},
            .veilText = QStringLiteral("提交中..."),
            .veilAlpha = 128,
            .stepBack = [view] { view->cubit()->goBackToPreviousStep(); },
            .refresh = [view] {
                // Goes first because it needs the state as it is now: the regeneration below
                // clears the step and emits before it waits for anything.
                view->pairsView()->dropUnusedAnswers(view->cubit()->state());
                view->cubit()->regenerateCurrentStep();
            }};
}

}  // namespace

AvatarQuestionnaireView::AvatarQuestionnaireView(QString avatarCode, std::optional<QString> nickname,
                                                 AvatarQuestionnaireCubit *cubit, QWidget *parent)
    : SoulForgeScreen(questionnaireParts(this), parent),
      m_cubit(cubit ? cubit : makeAvatarQuestionnaireCubit().release()), m_description(new QPlainTextEdit),
      m_next(new PillButton(QStringLiteral("下一步"))), m_introError(frameLabel(QString(), 14, 400, ui::palette::error, true))
{
    setObjectName(QStringLiteral("avatarQuestionnaireView"));
    // The factory's pointer was released in the initializer list, so this parent link is what
    // deletes the cubit. A cubit passed in by the caller is taken over the same way.
    m_cubit->setParent(this);
    // Done before `changed` is connected; the explicit `render()` at the end of the constructor
    // draws this first state.
    m_cubit->initialize(avatarCode, nickname);

    auto *intro = new QWidget;
    auto *column = new QVBoxLayout(intro);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    column->addWidget(frameLabel(QStringLiteral("描述你的分身"), 22, 700, ui::palette::titleText, true));
    column->addWidget(frameLabel(QStringLiteral("请用一两句话描述你想要创建的分身，包括性格、说话风格等特征。"), 14, 400,
                                 ui::palette::textGrey, true));
    column->addSpacing(8);
    column->addWidget(frameLabel(QStringLiteral("分身描述"), 15, 600, ui::palette::titleText));
    column->addWidget(soul_forge::fieldBox(m_description, QStringLiteral("例如：一个幽默风趣、喜欢讲笑话的朋友..."), 4));
    m_description->setAccessibleName(QStringLiteral("分身描述"));
    m_next->setFixedHeight(PillButton::kHeight);
    column->addSpacing(8);
    column->addWidget(m_next);
    m_introError->hide();
    column->addWidget(m_introError);
    setIntro(intro);

    limitUnits(m_description, kMaxDescriptionLength);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (m_cubit)
            m_cubit->setDescription(m_description->toPlainText());
    });
    connect(m_next, &PillButton::clicked, this, [this] {
        // Only the submitted text is trimmed. While typing, the cubit gets the raw text, and its
        // `hasDescription` decides whether the button is enabled.
        if (m_cubit)
            m_cubit->submitDescription(m_description->toPlainText().trimmed());
    });

    connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    render();
}

AvatarQuestionnaireView::~AvatarQuestionnaireView()
{
    // Child objects are deleted only later, in the QObject destructor. Closing now drops the open
    // stream and raises the generation, so the answer to a step request still in flight is
    // ignored.
    if (m_cubit)
        m_cubit->close();
}

void AvatarQuestionnaireView::render()
{
    if (!m_cubit)
        return;
    const AvatarQuestionnaireState &s = m_cubit->state();
    m_next->setEnabled(s.hasDescription);
    m_introError->setText(s.error.value_or(QString()));
    // The text is set at any step but shown only at step 0; for the other steps the error travels
    // inside the state given to `renderSteps`.
    m_introError->setVisible(s.currentStep == 0 && s.error.has_value());
    // Submitting needs sample pairs and no submission under way. Unlike the creation wizard, it
    // does not need a nickname.
    renderSteps(s, questionnaireTitle(s.currentStep), s.nickname, !s.presetQuestions.isEmpty() && !s.isSubmitting,
                s.isSubmitting);
    // `isSuccess` can still be set at later renders, so `m_succeeded` keeps the toast and the
    // timer to one run. With `this` as its context, the timer does nothing if the view is
    // destroyed before the delay ends.
    if (s.isSuccess && !m_succeeded) {
        m_succeeded = true;
        ToastUtil::showSuccess(QStringLiteral("问卷提交成功"));
        QTimer::singleShot(m_closeDelay, this, [this] { leave(); });
    }
}

}  // namespace app
