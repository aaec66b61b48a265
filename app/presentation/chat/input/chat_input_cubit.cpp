/*
 * Keeps one immutable-style state for a chat input and replaces it through publish, whether the
 * change comes from typing, a toggle or speech. Typed text arrives through the text controller's
 * signal, while recognised text is published and then written back into that controller. The two
 * speech flows, hold-to-talk and the desktop toggle, are coroutines that initialise the service,
 * listen and later stop. A user can let go or start again during any wait, so each start takes a
 * run number and checks it after waiting, together with a lifetime guard and isClosed.
 */
#include "app/presentation/chat/input/chat_input_cubit.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/speech/speech_service.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/text_controller.h"

#include <exception>

namespace app {

namespace {

QString speechNotReadyText() { return QStringLiteral("语音识别初始化失败"); }
QString speechFailedText() { return QStringLiteral("语音识别失败"); }

// An empty optional leaves the field alone, while one that holds false, an empty string or an
// empty list still overwrites it. That is how a change can reset a value as well as set it.
template <typename T>
void applyChange(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

}  // namespace

ChatInputState ChatInputState::copyWith(Changes changes) const
{
    ChatInputState s = *this;
    applyChange(s.currentInput, changes.currentInput);
    applyChange(s.canSend, changes.canSend);
    applyChange(s.isRecording, changes.isRecording);
    applyChange(s.isRecordingOutsideButton, changes.isRecordingOutsideButton);
    applyChange(s.recordingVolumeHistory, changes.recordingVolumeHistory);
    applyChange(s.isVoiceMode, changes.isVoiceMode);
    applyChange(s.isThinking, changes.isThinking);
    applyChange(s.isNetworkEnabled, changes.isNetworkEnabled);
    applyChange(s.isAgentEnabled, changes.isAgentEnabled);
    applyChange(s.recognitionStatus, changes.recognitionStatus);
    applyChange(s.isDesktopVoiceRecording, changes.isDesktopVoiceRecording);
    return s;
}

ChatInputCubit::ChatInputCubit(ChatInputState initial, QObject *parent)
    : Cubit<ChatInputState>(std::move(initial), parent), m_text(new TextController(this))
{
    connect(m_text, &TextController::textChanged, this, &ChatInputCubit::onTextChanged);
}

// Ends the scope before the members go, so that coroutines and speech callbacks still holding a
// guard stop before they touch this object.
ChatInputCubit::~ChatInputCubit() { m_scope.end(); }

// The presets return a new object owned by the parent; with a null parent the caller must delete
// it.
ChatInputCubit *ChatInputCubit::simple(QObject *parent)
{
    ChatInputState s;
    s.showToggleRow = false;
    s.showAttachButton = false;
    s.showVoiceButton = false;
    s.showThinkingToggle = false;
    s.showNetworkToggle = false;
    s.showAgentToggle = false;
    s.allowVoiceMode = false;
    s.showDesktopVoiceButton = false;
    return new ChatInputCubit(s, parent);
}

ChatInputCubit *ChatInputCubit::desktop(QObject *parent)
{
    ChatInputState s;
    s.showDesktopVoiceButton = true;
    return new ChatInputCubit(s, parent);
}

ChatInputCubit *ChatInputCubit::group(QObject *parent)
{
    ChatInputState s;
    s.showAttachButton = false;
    s.showAgentToggle = false;
    return new ChatInputCubit(s, parent);
}

SpeechServiceInterface &ChatInputCubit::speech() const
{
    if (m_speechOverride)
        return *m_speechOverride;
    return SpeechServiceFactory::instance();
}

// The copy is built from the state at the moment of the call, so fields not named in the changes
// keep their latest values even after a long wait.
void ChatInputCubit::publish(ChatInputState::Changes changes)
{
    // Late speech answers may arrive after the screen has gone.
    if (isClosed())
        return;
    emit(state().copyWith(std::move(changes)));
}

void ChatInputCubit::onTextChanged(const QString &text)
{
    // The text is stored as typed and only the check is trimmed: three spaces stay in currentInput
    // but leave canSend false.
    publish({.currentInput = text, .canSend = !text.trimmed().isEmpty()});
}

void ChatInputCubit::setTextFromSpeech(const QString &text)
{
    // An empty result is dropped, so it can't wipe text that was already recognised or typed.
    if (text.isEmpty())
        return;
    publish({.currentInput = text});
    m_text->setText(text);
}

void ChatInputCubit::toggleThinking() { publish({.isThinking = !state().isThinking}); }
void ChatInputCubit::toggleNetwork() { publish({.isNetworkEnabled = !state().isNetworkEnabled}); }
void ChatInputCubit::toggleAgent() { publish({.isAgentEnabled = !state().isAgentEnabled}); }

void ChatInputCubit::toggleVoiceMode()
{
    // Read before publishing, because the publish flips the very flag this is derived from.
    const bool entering = !state().isVoiceMode;
    publish({.isVoiceMode = entering});
    if (entering)
        clearInput();
}

void ChatInputCubit::clearInput()
{
    // publish has its own closed check, but the text controller would still be emptied without
    // this one.
    if (isClosed())
        return;
    m_text->clear();
    publish({.currentInput = QString(), .canSend = false});
}

void ChatInputCubit::updateVolumeHistory(double level)
{
    QList<double> history = state().recordingVolumeHistory;
    history.append(level);
    // With 30 levels held, the append makes 31 and the oldest is dropped, so the list stays at 30.
    if (history.size() > volumeHistoryLength)
        history.removeFirst();
    publish({.recordingVolumeHistory = history});
}

QString ChatInputCubit::failureText(std::exception_ptr failure)
{
    QString text;
    try {
        // Rethrowing is the way to learn the stored exception's type. An unknown type leaves the
        // text empty, and a blank message of any type ends in the general failure text.
        std::rethrow_exception(failure);
    } catch (const AppException &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    return text.trimmed().isEmpty() ? speechFailedText() : text;
}

QCoro::Task<> ChatInputCubit::startRecording()
{
    if (isClosed() || state().isRecording)
        co_return;
    const auto alive = m_scope.guard();
    // Set before the first wait, so a release during initialisation is noticed: stopRecording
    // clears it and returns "" since isRecording is still false, and this coroutine then goes back
    // to idle without listening.
    m_holding = true;
    const quint64 run = ++m_holdRun;
    publish({.recognitionStatus = SpeechRecognitionStatus::initializing});
    SpeechServiceInterface *service = &speech();
    std::exception_ptr failure;
    try {
        const bool ready = co_await service->initialize();
        // The guard is tested first, because the other two checks read members that are gone once
        // the object is destroyed.
        if (!alive || isClosed() || run != m_holdRun)
            co_return;
        if (!ready) {
            publish({.recognitionStatus = SpeechRecognitionStatus::error});
            ToastUtil::showError(speechNotReadyText());
            co_return;
        }
        if (!m_holding) {
            // Let go while the service was getting ready: no listening, and no status left hanging.
            publish({.recognitionStatus = SpeechRecognitionStatus::idle});
            co_return;
        }
        // Published before listening begins, so a release while the connection opens already finds
        // isRecording true and takes the full stop path.
        publish({.currentInput = QString(),
                 .canSend = false,
                 .isRecording = true,
                 .isRecordingOutsideButton = false,
                 .recordingVolumeHistory = QList<double>(),
                 .recognitionStatus = SpeechRecognitionStatus::listening});
        m_text->clear();
        // Text is accepted even after isRecording has turned false, so a last result delivered
        // during the stop still counts; levels are not. The run check drops results of an earlier
        // hold.
        SpeechServiceInterface::TextCallback onText = [this, alive, run](const QString &text) {
            if (alive && run == m_holdRun)
                setTextFromSpeech(text);
        };
        SpeechServiceInterface::VolumeCallback onLevel = [this, alive, run](double level) {
            if (alive && run == m_holdRun && state().isRecording)
                updateVolumeHistory(level);
        };
        co_await service->startListening(onText, onText, onLevel);
        if (!alive)
            co_return;
        // A release while the connection was opening found nothing to stop yet.
        if (run == m_holdRun && (!m_holding || isClosed()))
            co_await service->cancelListening();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure from an older hold must not reset the state of a newer one, so only the current
    // run reports it.
    if (!failure || !alive || isClosed() || run != m_holdRun)
        co_return;
    publish({.isRecording = false,
             .isRecordingOutsideButton = false,
             .recognitionStatus = SpeechRecognitionStatus::error});
    // After a release the error status alone is published; the message appears only while the
    // button is still held.
    if (m_holding)
        ToastUtil::showError(failureText(failure));
}

void ChatInputCubit::updateRecordingPosition(bool outside)
{
    // Repeated pointer moves on the same side of the button's edge publish nothing.
    if (!state().isRecording || state().isRecordingOutsideButton == outside)
        return;
    publish({.isRecordingOutsideButton = outside});
}

QCoro::Task<QString> ChatInputCubit::stopRecording(bool cancel)
{
    // Cleared ahead of the early return, since a start that is still initialising has no other
    // sign of the release.
    m_holding = false;
    if (isClosed() || !state().isRecording)
        co_return QString();
    const auto alive = m_scope.guard();
    SpeechServiceInterface *service = &speech();
    // isRecording falls before the wait, so a second stop during it returns "" at once and further
    // levels are ignored.
    publish({.isRecording = false,
             .isRecordingOutsideButton = false,
             .recognitionStatus = cancel ? SpeechRecognitionStatus::idle : SpeechRecognitionStatus::processing});
    co_await service->stopListening();
    if (cancel || !alive || isClosed())
        co_return QString();
    publish({.recognitionStatus = SpeechRecognitionStatus::idle});
    // Read after stopListening has finished, to include text that arrived while it was stopping.
    const QString text = state().currentInput.trimmed();
    co_return text;
}

QCoro::Task<> ChatInputCubit::toggleDesktopVoiceRecording()
{
    if (isClosed())
        co_return;
    // The flag turns true only once the service is ready. A toggle before that begins another
    // start, whose higher run number makes the earlier one give up.
    if (state().isDesktopVoiceRecording)
        co_await stopDesktopVoiceRecording();
    else
        co_await startDesktopVoiceRecording();
}

QCoro::Task<> ChatInputCubit::startDesktopVoiceRecording()
{
    const auto alive = m_scope.guard();
    const quint64 run = ++m_desktopRun;
    publish({.recognitionStatus = SpeechRecognitionStatus::initializing});
    SpeechServiceInterface *service = &speech();
    std::exception_ptr failure;
    try {
        const bool ready = co_await service->initialize();
        if (!alive || isClosed() || run != m_desktopRun)
            co_return;
        if (!ready) {
            publish({.recognitionStatus = SpeechRecognitionStatus::error});
            ToastUtil::showError(speechNotReadyText());
            co_return;
        }
        publish({.recognitionStatus = SpeechRecognitionStatus::listening, .isDesktopVoiceRecording = true});
        // Fixed once per run: with "Hi " typed, the results "th" and "there" give "Hi th" and then
        // "Hi there", not "Hi ththere".
        m_desktopPrefix = m_text->text();
        SpeechServiceInterface::TextCallback onText = [this, alive, run](const QString &text) {
            // Each result is everything heard so far: it replaces the previous one behind the prefix.
            if (alive && run == m_desktopRun && !text.isEmpty())
                setTextFromSpeech(m_desktopPrefix + text);
        };
        // The same callback takes both kinds of text result, and the empty level callback means
        // the desktop flow records no volume history.
        co_await service->startListening(onText, onText, {});
        if (!alive)
            co_return;
        // Stopped while the connection was opening: that stop found nothing to stop yet.
        if (run == m_desktopRun && (!state().isDesktopVoiceRecording || isClosed()))
            co_await service->cancelListening();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !alive || isClosed() || run != m_desktopRun)
        co_return;
    publish({.recognitionStatus = SpeechRecognitionStatus::error, .isDesktopVoiceRecording = false});
    ToastUtil::showError(failureText(failure));
}

QCoro::Task<> ChatInputCubit::stopDesktopVoiceRecording()
{
    const auto alive = m_scope.guard();
    // The flag is lowered before waiting, because a start still opening its connection checks it
    // afterwards and cancels the listening itself.
    publish({.recognitionStatus = SpeechRecognitionStatus::processing, .isDesktopVoiceRecording = false});
    co_await speech().stopListening();
    if (!alive || isClosed())
        co_return;
    // setTextFromSpeech publishes only the text, so canSend is worked out here from what the input
    // finally holds.
    publish({.canSend = !state().currentInput.trimmed().isEmpty(),
             .recognitionStatus = SpeechRecognitionStatus::idle});
}

void ChatInputCubit::close()
{
    if (isClosed())
        return;
    // From here on, changes to the text no longer reach onTextChanged. Clearing m_holding next
    // tells a start still in progress that its hold is over.
    disconnect(m_text, nullptr, this, nullptr);
    m_holding = false;
    // Shared with the next chat input, which initialises it again.
    [[maybe_unused]] QCoro::Task<> disposing = speech().dispose();
    StateHolder::close();
}

}  // namespace app
