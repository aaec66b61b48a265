// The soul forge: every wizard step (streaming, chosen, skipped, failed), the sample
// pairs, the creating veil, and the questionnaire's description, empty step and
// submitting veil.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/payment_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/create_avatar/avatar_questionnaire_view.h"
#include "app/presentation/create_avatar/create_avatar_screen.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace app;

namespace gallery_create_avatar {

// Shows the avatar creation wizard and the questionnaire at chosen points. Each entry passes a
// function that edits a copy of the cubit's state; wizard and questionnaire build the cubit and
// its view, run that function and emit the result, so the state reaches a view that already
// exists. Some entries then type into a field of the finished view. stepData, samplePairs and
// fillPairs supply the content, and fillPairs serves both kinds of state.
std::shared_ptr<HttpClient> idleClient() { return std::make_shared<HttpClient>(QStringLiteral("http://127.0.0.1:9/api/v2")); }

// With longTexts, the scene and options A and C become long while B and D stay short, so one step
// mixes both lengths. The number of options must lie between 0 and 4, because there are only four
// texts to take from.
SoulForgeStepData stepData(bool longTexts, int options)
{
    SoulForgeStepData d;
    d.sceneDescription = longTexts ? gallery::longChinese()
                                   : QStringLiteral("周五晚上，朋友临时约 Ta 去看一场没听说过的乐队演出，而 Ta 原本打算在家看书。");
    const QStringList texts = {longTexts ? gallery::longEnglish() : QStringLiteral("欣然答应，顺便约上更多朋友"),
                               QStringLiteral("委婉拒绝，说下次一定"),
                               longTexts ? gallery::longChinese() : QStringLiteral("先问清楚乐队风格再决定"),
                               QStringLiteral("把书带上，路上看")};
    // The letter is counted up from A: two options give A and B, four give A to D. A choice set by
    // an entry has to be one of these letters.
    for (int i = 0; i < options; ++i)
        d.options.append(QString(QChar(u'A' + i)), texts.at(i));
    return d;
}

// Only the middle pair changes with longTexts, so long and short pairs stand next to each other.
QList<SoulForgePair> samplePairs(bool longTexts)
{
    return {{QStringLiteral("周末你最想做什么？"), QStringLiteral("泡一壶茶，读一本旧书，下午去河边走走。")},
            {longTexts ? gallery::longChinese() : QStringLiteral("朋友心情不好时你会怎么说？"),
             longTexts ? gallery::longEnglish() : QStringLiteral("先陪着，不急着讲道理。")},
            {QStringLiteral("你最不能忍受什么？"), QStringLiteral("说话不算数。")}};
}

// A template because CreateAvatarState and AvatarQuestionnaireState are separate types that share
// these three members. Any other state type passed in needs currentStep, presetQuestions and
// userModifiedAnswers too.
template <typename State>
void fillPairs(State &s, bool longTexts)
{
    s.currentStep = 5;
    s.presetQuestions = samplePairs(longTexts);
    // Answers are keyed by the pair's position in the list, here 0 to 2. Each starts as a copy of
    // the preset answer, so the two agree as if nobody had edited them.
    for (int i = 0; i < s.presetQuestions.size(); ++i)
        s.userModifiedAnswers.insert(i, s.presetQuestions.at(i).answer);
}

QWidget *wizard(const std::function<void(CreateAvatarState &)> &shape)
{
    auto *cubit = new CreateAvatarCubit(std::make_shared<PlatformAvatarRepositoryImpl>(idleClient()),
                                        std::make_shared<PersonalityUserAvatarRepositoryImpl>(idleClient()),
                                        std::make_shared<PaymentRepository>(idleClient()));
    auto *screen = new CreateAvatarScreen(QStringLiteral("MIRELO2026"), std::nullopt, cubit);
    // Copied after the screen is built, so anything its construction changed in the cubit is kept.
    CreateAvatarState s = cubit->state();
    s.userIntent = QStringLiteral("一个温和、爱读书、偶尔毒舌的大学老师");
    // Runs after the sample intent is set, which lets an entry replace it, as wizard_intro_error
    // does with an empty string.
    shape(s);
    // Typing clears an error: the text goes in first, then the state with its error.
    if (s.currentStep == 0)
        screen->intentField()->setPlainText(s.userIntent.value_or(QString()));
    cubit->emit(s);
    return screen;
}

// Works like wizard but writes nothing into the fields, so an entry that wants a description types
// it afterwards.
QWidget *questionnaire(const std::function<void(AvatarQuestionnaireState &)> &shape)
{
    auto *cubit = new AvatarQuestionnaireCubit(std::make_shared<PersonalityUserAvatarRepositoryImpl>(idleClient()));
    auto *view = new AvatarQuestionnaireView(QStringLiteral("AV1001"), QStringLiteral("阿乐"), cubit);
    AvatarQuestionnaireState s = cubit->state();
    shape(s);
    cubit->emit(s);
    return view;
}

const bool createAvatarEntries = [] {
    const QSize phone(420, 760);
    gallery::add("create_avatar", "wizard_intro", phone, [] { return wizard([](CreateAvatarState &) {}); });
    gallery::add("create_avatar", "wizard_intro_error", phone, [] {
        return wizard([](CreateAvatarState &s) {
            // The optional still holds a value, only an empty one, so the field is cleared and the
            // error is emitted after that.
            s.userIntent = QString();
            s.error = QStringLiteral("请先输入您的分身描述");
        });
    });
    gallery::add("create_avatar", "wizard_streaming", phone, [] {
        return wizard([](CreateAvatarState &s) {
            s.currentStep = 2;
            s.isStreamLoading = true;
            // Step data and choices are keyed by step number, and the key has to equal currentStep
            // or the entry fills a step that is not on screen. Two options with loading still on
            // stand for a step that is part way through arriving.
            s.stepData.insert(2, stepData(false, 2));
            s.stepChoices.insert(2, QStringLiteral("B"));
        });
    }, 60);
    gallery::add("create_avatar", "wizard_chosen", phone, [] {
        return wizard([](CreateAvatarState &s) {
            s.currentStep = 1;
            s.stepData.insert(1, stepData(false, 4));
            s.stepChoices.insert(1, QStringLiteral("C"));
        });
    });
    gallery::add("create_avatar", "wizard_chosen_long", phone, [] {
        return wizard([](CreateAvatarState &s) {
            s.currentStep = 3;
            s.stepData.insert(3, stepData(true, 3));
            // Option A is one of the two long ones, so the selected look is seen on wrapped text.
            s.stepChoices.insert(3, QStringLiteral("A"));
        });
    });
    gallery::add("create_avatar", "wizard_skipped", phone, [] {
        QWidget *screen = wizard([](CreateAvatarState &s) {
            s.currentStep = 4;
            s.stepData.insert(4, stepData(false, 3));
            // Skipping the options goes together with an answer in one's own words, so both are
            // stored under step 4.
            s.skipChoices.insert(4, true);
            s.customInputs.insert(4, QStringLiteral("会先发消息问问乐队的名字"));
        });
        // The field is filled by hand once the state is out, with the same text as customInputs so
        // that the two agree. The cast holds because wizard returns the CreateAvatarScreen it
        // built.
        static_cast<CreateAvatarScreen *>(screen)->choiceView()->ownWordsField()->setPlainText(
            QStringLiteral("会先发消息问问乐队的名字"));
        return screen;
    });
    gallery::add("create_avatar", "wizard_step_failed", phone, [] {
        return wizard([](CreateAvatarState &s) {
            s.currentStep = 2;
            // Only the scene is given, cut off in mid-sentence, and the options stay empty: a
            // stream that broke before any option arrived.
            s.stepData.insert(2, SoulForgeStepData{.sceneDescription = QStringLiteral("周五晚上，朋友临时约 Ta 去看")});
            s.error = QStringLiteral("加载步骤内容失败: 网络连接已断开");
        });
    });
    gallery::add("create_avatar", "wizard_pairs", phone, [] {
        return wizard([](CreateAvatarState &s) {
            fillPairs(s, false);
            s.nickname = QStringLiteral("林老师");
        });
    });
    gallery::add("create_avatar", "wizard_pairs_long", phone, [] {
        return wizard([](CreateAvatarState &s) { fillPairs(s, true); });
    });
    gallery::add("create_avatar", "wizard_pairs_streaming", phone, [] {
        return wizard([](CreateAvatarState &s) {
            s.currentStep = 5;
            // No pairs are set, so this differs from wizard_pairs_empty only in the loading flag.
            s.isStreamLoading = true;
        });
    }, 60);
    gallery::add("create_avatar", "wizard_pairs_empty", phone, [] {
        return wizard([](CreateAvatarState &s) { s.currentStep = 5; });
    });
    gallery::add("create_avatar", "wizard_creating", phone, [] {
        return wizard([](CreateAvatarState &s) {
            // The pairs are filled first so that the veil has a full page beneath it.
            fillPairs(s, false);
            s.nickname = QStringLiteral("林老师");
            s.isCreating = true;
        });
    }, 60);
    gallery::add("create_avatar", "questionnaire_description", phone, [] {
        QWidget *view = questionnaire([](AvatarQuestionnaireState &) {});
        // The cast relies on questionnaire returning the AvatarQuestionnaireView it built.
        static_cast<AvatarQuestionnaireView *>(view)->descriptionField()->setPlainText(
            QStringLiteral("一个幽默风趣、喜欢讲冷笑话的朋友，说话慢条斯理。"));
        return view;
    });
    gallery::add("create_avatar", "questionnaire_step_empty", phone, [] {
        return questionnaire([](AvatarQuestionnaireState &s) {
            // No questions are inserted for step 2, which leaves the step empty.
            s.currentStep = 2;
            s.initialDescription = QStringLiteral("朋友");
        });
    });
    gallery::add("create_avatar", "questionnaire_submitting", phone, [] {
        return questionnaire([](AvatarQuestionnaireState &s) {
            // Moves the questionnaire to step 5 with all three answers in place, the point from
            // which it is submitted.
            fillPairs(s, false);
            s.isSubmitting = true;
        });
    }, 60);
    return true;
}();

}  // namespace gallery_create_avatar
