#pragma once
// The step machine the creation wizard and the questionnaire share: choices, the moves
// between steps and the step streams. `State` derives from SoulForgeProgress and has a
// `nickname`; the holders give what differs through the hooks at the end.
#include "app/core/cubit/base_cubit.h"
#include "app/core/services/sse/soul_forge_sse.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/presentation/create_avatar/soul_forge_steps.h"

#include <QPointer>

#include <exception>
#include <memory>

#include <qcoro/qcorotask.h>

namespace app {

template <typename State>
class SoulForgeCubit : public BaseCubit<State> {
public:
    SoulForgeCubit(Repositories repositories, std::shared_ptr<PersonalityUserAvatarRepository> userAvatars,
                   QObject *parent = nullptr)
        : BaseCubit<State>(withRepositories, std::move(repositories), State{}, parent), m_userAvatars(std::move(userAvatars))
    {
    }
    ~SoulForgeCubit() override { delete m_stream.data(); }

    void selectOption(int step, const QString &key)
    {
        State s = next();
        s.stepChoices.insert(step, key);
        s.customInputs.remove(step);
        s.skipChoices.insert(step, false);
        this->emit(std::move(s));
    }
    void selectSkip(int step)
    {
        State s = next();
        s.stepChoices.remove(step);
        s.skipChoices.insert(step, true);
        this->emit(std::move(s));
    }
    void setCustomInput(int step, const QString &text)
    {
        State s = next();
        s.customInputs.insert(step, text);
        this->emit(std::move(s));
    }
    void setNickname(const QString &text)
    {
        State s = next();
        s.nickname = text;
        this->emit(std::move(s));
    }
    void updatePresetAnswer(int index, const QString &text)
    {
        if (index < 0 || index >= this->state().presetQuestions.size())
            return;
        State s = next();
        s.userModifiedAnswers.insert(index, text);
        this->emit(std::move(s));
    }

    QCoro::Task<> goToNextStep()
    {
        const int step = this->state().currentStep;
        if (!this->state().isAnswered(step) && step != SoulForgeProgress::kLastStep) {
            State s = next();
            s.error = notAnsweredText();
            this->emit(std::move(s));
            co_return;
        }
        if (step + 1 > SoulForgeProgress::kLastStep)
            co_return;
        co_await enterStep(step + 1);
    }

    // Only the step left is cleared. Its stream ends here, so none of its events reach
    // the step that becomes current.
    void goBackToPreviousStep()
    {
        const int step = this->state().currentStep;
        if (step == 0)
            return;
        ++m_generation;
        dropStream();
        State s = next();
        clearStepOf(s, step);
        s.currentStep = step - 1;
        s.isStreamLoading = false;
        this->emit(std::move(s));
    }

    QCoro::Task<> regenerateCurrentStep()
    {
        const int step = this->state().currentStep;
        if (step == 0)
            co_return;
        State s = next();
        clearStepOf(s, step);
        s.isStreamLoading = true;
        this->emit(std::move(s));
        co_await openStep(step, true);
    }

    void close() override
    {
        ++m_generation;
        dropStream();
        BaseCubit<State>::close();
    }

protected:
    // The current state with no message: every new state clears it unless it sets one.
    State next() const
    {
        State s = this->state();
        s.error.reset();
        return s;
    }

    QCoro::Task<> enterStep(int step)
    {
        State s = next();
        s.currentStep = step;
        s.isStreamLoading = true;
        this->emit(std::move(s));
        co_await openStep(step, false);
    }

    // The text of the step request's `userIntent`.
    virtual std::optional<QString> stepIntent() const = 0;
    // The choice text a skipped step sends (none: the key is left out).
    virtual std::optional<QString> skippedChoiceText() const = 0;
    virtual std::optional<QString> requestAvatarCode() const { return std::nullopt; }
    // What else clearing step 5 clears.
    virtual void clearLastStepExtras(State &) {}

    std::shared_ptr<PersonalityUserAvatarRepository> m_userAvatars;

private:
    static QString notAnsweredText() { return QStringLiteral("请先选择选项或输入自定义内容"); }

    void clearStepOf(State &s, int step)
    {
        soul_forge::clearStep(s, step);
        if (step == SoulForgeProgress::kLastStep)
            clearLastStepExtras(s);
    }

    QCoro::Task<Result<ByteStream>> requestStep(int step, SoulForgeStepRequest request)
    {
        try {
            co_return co_await m_userAvatars->generateSoulForgeStepStream(step, std::move(request));
        } catch (const std::exception &e) {
            co_return Failure(-1, QString::fromUtf8(e.what()));
        }
    }

    // Opens the stream of `step`; the previous stream goes once the new one is open.
    QCoro::Task<> openStep(int step, bool regenerate)
    {
        const auto alive = this->lifetime();
        const quint64 generation = ++m_generation;
        SoulForgeStepRequest request =
            soul_forge::stepRequest(this->state(), step, regenerate, stepIntent(), skippedChoiceText());
        request.avatarCode = requestAvatarCode();
        const Result<ByteStream> result = co_await requestStep(step, std::move(request));
        if (!alive || generation != m_generation)
            co_return;
        if (result.isFailure()) {
            State s = next();
            s.isStreamLoading = false;
            s.error = result.error().message;
            this->emit(std::move(s));
            co_return;
        }
        auto *processor = new SoulForgeSSEProcessor;
        // Until the stream is replaced, a step moved on or asked again owns the state:
        // the events of this one are dropped.
        const auto owns = [this, processor, step, generation] {
            return processor == m_stream && generation == m_generation && this->state().currentStep == step;
        };
        QObject::connect(processor, &SoulForgeSSEProcessor::event, this, [this, owns](const SoulForgeSSEEvent &event) {
            if (!owns())
                return;
            State s = next();
            soul_forge::applyEvent(s, event);
            this->emit(std::move(s));
        });
        QObject::connect(processor, &SoulForgeSSEProcessor::streamError, this,
                         [this, owns, regenerate](const QString &message) {
                             if (!owns())
                                 return;
                             State s = next();
                             s.isStreamLoading = false;
                             s.error = QString(soul_forge::streamFailurePrefix(regenerate) + message);
                             this->emit(std::move(s));
                         });
        QObject::connect(processor, &SoulForgeSSEProcessor::done, this, [this, owns] {
            if (!owns() || !this->state().isStreamLoading)
                return;
            State s = this->state();
            s.isStreamLoading = false;
            this->emit(std::move(s));
        });
        dropStream();
        m_stream = processor;
        processor->processStream(result.data());
    }

    void dropStream()
    {
        if (SoulForgeSSEProcessor *old = m_stream.data()) {
            m_stream = nullptr;
            old->disconnect(this);
            old->cancel();
            old->deleteLater();
        }
    }

    QPointer<SoulForgeSSEProcessor> m_stream;
    quint64 m_generation = 0;
};

}  // namespace app
