#pragma once
// What a chat input holds: the typed text and whether it may be sent, the feature
// toggles that travel with a message, hold-to-talk and desktop speech input, and the
// controls a view shows. It sends nothing: the owning screen reads the state on send
// and then calls clearInput.

#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class SpeechServiceInterface;
class TextController;

enum class SpeechRecognitionStatus { idle, initializing, listening, processing, error };

struct ChatInputState {
    QString currentInput{};  // untrimmed
    bool canSend = false;
    bool isRecording = false;
    bool isRecordingOutsideButton = false;
    QList<double> recordingVolumeHistory{};  // oldest first, at most 30
    bool isVoiceMode = false;
    bool isThinking = false;
    bool isNetworkEnabled = false;
    bool isAgentEnabled = false;
    SpeechRecognitionStatus recognitionStatus = SpeechRecognitionStatus::idle;
    // Which controls a view shows: set once by the preset, never by copyWith.
    bool showToggleRow = true;
    bool showAttachButton = true;
    bool showVoiceButton = true;
    bool showThinkingToggle = true;
    bool showNetworkToggle = true;
    bool showAgentToggle = true;
    bool allowVoiceMode = true;
    bool showDesktopVoiceButton = false;
    bool isDesktopVoiceRecording = false;

    struct Changes {
        std::optional<QString> currentInput{};
        std::optional<bool> canSend{};
        std::optional<bool> isRecording{};
        std::optional<bool> isRecordingOutsideButton{};
        std::optional<QList<double>> recordingVolumeHistory{};
        std::optional<bool> isVoiceMode{};
        std::optional<bool> isThinking{};
        std::optional<bool> isNetworkEnabled{};
        std::optional<bool> isAgentEnabled{};
        std::optional<SpeechRecognitionStatus> recognitionStatus{};
        std::optional<bool> isDesktopVoiceRecording{};
    };
    ChatInputState copyWith(Changes changes) const;

    bool operator==(const ChatInputState &) const = default;
};

class ChatInputCubit : public Cubit<ChatInputState> {
    Q_OBJECT
public:
    static constexpr int volumeHistoryLength = 30;

    explicit ChatInputCubit(ChatInputState initial = {}, QObject *parent = nullptr);
    ~ChatInputCubit() override;

    // The avatar-completion chat: text only.
    static ChatInputCubit *simple(QObject *parent = nullptr);
    // A one-to-one desktop chat: every control, with the desktop speech button.
    static ChatInputCubit *desktop(QObject *parent = nullptr);
    // Group conversations: no attachments and no agent mode.
    static ChatInputCubit *group(QObject *parent = nullptr);

    // The text field's model; views bind their field to it.
    TextController *textController() const { return m_text; }

    // The speech service the holder talks to; null takes the app's one service.
    void setSpeechService(SpeechServiceInterface *service) { m_speechOverride = service; }

    void toggleThinking();
    void toggleNetwork();
    void toggleAgent();
    // Entering voice mode empties the input; leaving it keeps the text.
    void toggleVoiceMode();
    void clearInput();

    // Hold-to-talk (phone layout).
    QCoro::Task<> startRecording();
    void updateRecordingPosition(bool outside);
    // The trimmed text to send after a release; "" after a cancel or when nothing was heard.
    QCoro::Task<QString> stopRecording(bool cancel);

    // Desktop speech input: what is recognised goes after the text typed before it.
    QCoro::Task<> toggleDesktopVoiceRecording();

    // Starts the speech service's disposal without waiting; nothing is emitted afterwards.
    void close() override;

private:
    SpeechServiceInterface &speech() const;
    void publish(ChatInputState::Changes changes);
    void onTextChanged(const QString &text);
    void setTextFromSpeech(const QString &text);
    void updateVolumeHistory(double level);
    QCoro::Task<> startDesktopVoiceRecording();
    QCoro::Task<> stopDesktopVoiceRecording();
    static QString failureText(std::exception_ptr failure);

    TextController *m_text = nullptr;
    SpeechServiceInterface *m_speechOverride = nullptr;
    bool m_holding = false;  // from the start of a hold until its release
    quint64 m_holdRun = 0;   // which hold a pending start belongs to
    quint64 m_desktopRun = 0;
    QString m_desktopPrefix;
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app
