#pragma once
// One conversation between the user and one avatar: the session, the question with its
// attachments, the streamed answer, suggested questions, the stored history with an
// answer still being written, ratings and reading messages aloud.
//
// Stream events are applied as they arrive but published once per batch (the events
// one read of the body delivers), never per fragment of text; `changedMessage` of the
// published state names the one message a batch changed.
//
// Every request for a stream carries a generation number. A time-out, a stop, a new
// conversation, a history load and closing move the generation on, so a stream that
// arrives for an older one is dropped unread and never writes into the conversation shown.

#include <QList>
#include <QPointer>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <qcoro/qcorotask.h>

#include "app/core/cubit/base_cubit.h"
#include "app/core/utils/countdown.h"
#include "app/data/entity/ai_chat_entity.h"
#include "app/data/entity/chat_message.h"
#include "app/data/repositories/dialogue_stream.h"

namespace app {

class AiChatRepository;
class AudioPlayService;
class ChatUploadCubit;

// The composer's toggles that go with a question.
struct ChatSendOptions {
    bool isAgentEnabled = false;
    bool isNetworkEnabled = false;
    bool isThinking = false;
};

class ChatMessageCubit : public BaseCubit<ChatMessageState> {
public:
    static constexpr qint64 kFirstEventTimeoutMs = 30000;
    static constexpr qint64 kSpeechRestartDelayMs = 800;
    static constexpr qint64 kInitialScrollDelayMs = 800;
    static constexpr qint64 kScrollDelayMs = 100;
    // An answer with more parts than this (or a tool item with more calls) takes new parts
    // at most every kLargeAnswerPutMs, however finely its events are spread.
    static constexpr qsizetype kPartsPerBatch = 256;
    static constexpr int kLargeAnswerPutMs = 100;

    // With a non-empty session id the stored session is loaded right after construction.
    // The holder made last receives the speech player's reports.
    ChatMessageCubit(std::shared_ptr<AiChatRepository> repository, std::shared_ptr<AudioPlayService> audio,
                     QString avatarCode, std::optional<QString> sessionId, bool isLoggedIn,
                     std::shared_ptr<MonotonicClock> clock = MonotonicClock::system(), QObject *parent = nullptr);
    ~ChatMessageCubit() override;

    // The session id, made when there is none yet; nothing when it could not be made.
    QCoro::Task<std::optional<QString>> ensureSession(QString text);
    // `uploadCubit` supplies the attachments unless the text is a suggested question.
    QCoro::Task<> sendMessage(QString text, bool fromSuggestion, ChatSendOptions options = {},
                              QPointer<ChatUploadCubit> uploadCubit = {});
    // Ends the current answer; the stop button passes nothing.
    void stopStreaming(std::optional<QString> reason = std::nullopt, std::optional<ChatMessageStatus> status = std::nullopt);
    QCoro::Task<> fetchPresetQuestions(QString question = {});
    void startNewConversation();

    QCoro::Task<> loadHistorySession(QString sessionId, bool isInitialLoad = false);
    QCoro::Task<> rateMessage(QString messageId, MessageRatingStatus ratingStatus);
    // Failures end it silently; a failure of the playback itself arrives as a report.
    QCoro::Task<> playAudioForMessage(QString messageId, QString text);
    QCoro::Task<> pauseAudioForMessage();
    QCoro::Task<> resumeAudioForMessage();
    void updateMessageAudioStatus(const QString &messageId, AudioPlaybackStatus status);
    // Throws what the speech player throws.
    QCoro::Task<> stopAudio();

    // The stored history as messages; `now` stands in for missing or unreadable turn times.
    static QList<ChatMessage> convertHistory(const SAADialogueHistoryResponse &history, const QDateTime &now);
    static QList<MessageContentItem> processHistoryContents(const QList<SAAMultiModalContent> &contents);
    // The last `count` messages of convertHistory(), made alone: they start at view `view`
    // (counted over every turn), after `kept` messages.
    struct HistoryTail {
        QList<ChatMessage> messages;
        qsizetype view = 0;
        int kept = 0;
    };
    static HistoryTail convertHistoryTail(const SAADialogueHistoryResponse &history, const QDateTime &now, int count);
    // convertHistory() made of the views before the tail's and the tail's own messages.
    static QList<ChatMessage> convertHistoryBefore(const SAADialogueHistoryResponse &history, const QDateTime &now,
                                                   const HistoryTail &tail);
    // A window's height of the shortest rows and more: shown before the rest is made.
    static constexpr int kFirstScreenMessages = 50;

    // Never half-done: the stream and the timer go, the holder closes, and the speech
    // stop runs on its own with its failures caught.
    void close() override;

private:
    struct ProcessedFiles {
        QStringList uploadIds;
        QStringList resourceIds;
    };

    // What the state will be once the staged batch is out (with the answer's latest text
    // and items put in).
    const ChatMessageState &current();
    // The same without them: for the answer's own events.
    const ChatMessageState &staged() const { return m_staged ? *m_staged : state(); }
    void publish(ChatMessageState next, int changedMessage = -1);
    // `changedMessage` of a staged step that changes no message (the session's id): the
    // batch then names whatever its other steps changed.
    static constexpr int kNoMessageChanged = -2;
    void stage(ChatMessageState next, int changedMessage);
    void flushStaged();

    ChatMessage createMessage(QString content, ChatMessageRole role, ChatMessageStatus status,
                              std::optional<QList<UploadedFileInfo>> uploadedFiles = std::nullopt) const;
    ProcessedFiles processUploadedFiles(ChatUploadCubit *uploadCubit);

    quint64 beginRequest();
    void cancelSubscription();
    void forgetAnswer();
    void startTimeout();
    void resetTimeout();

    QCoro::Task<> requestDialogue(AIDialogueQuery query, quint64 generation);
    QCoro::Task<> requestResume(QString taskId, quint64 generation);
    void listenTo(DialogueEventStream stream, quint64 generation);
    void handleEvent(const DialogueSSEEvent &event);
    void applyEvent(const DialogueSSEEvent &event);
    void handleAgentThinking(const QString &text);
    void handleMessageContent(const QString &text);
    void handleImageContent(const QString &address);
    void handleToolCall(const SSEData &data);
    void handleToolOutput(const SSEData &data);
    void updateAssistantMessage(ChatMessage::Changes changes);
    void putAnswerParts(bool now = true);
    void putDueParts();
    void closeTextItem();
    qsizetype toolItemFor(const std::optional<QString> &msgId);
    void setToolItemCallId(qsizetype item, const std::optional<QString> &callId);
    void handleStreamDone(std::optional<QString> messageId = std::nullopt);
    void handleError(const QString &text);
    void resumeStreamingIfNeeded(const SAADialogueHistoryResponse &history);
    void fetchPresetQuestionsDetached(QString question);

    void handleAudioStatusChanged(AudioPlaybackStatus status);
    void handleAudioError(const QString &text);

    std::shared_ptr<AiChatRepository> m_repository;
    std::shared_ptr<AudioPlayService> m_audio;
    QString m_avatarCode;
    bool m_isLoggedIn;
    std::shared_ptr<MonotonicClock> m_clock;

    DialogueEventStream m_stream;
    quint64 m_generation = 0;
    std::optional<QString> m_answerId;
    QString m_answerText;
    QString m_thinkingText;
    // The answer's parts grow in place while events come in and go into the staged answer
    // once per batch (or when the state is read), so an event costs the same however long
    // the answer is. The last text or thinking item takes its text then too.
    QList<MessageContentItem> m_items;
    bool m_partsChanged = false;
    bool m_textChanged = false;
    qsizetype m_largestTouchedTool = 0;  // calls or outputs of a tool item changed since the last put
    QElapsedTimer m_lastPut;
    QTimer m_partsDue;
    // Tool items by msgId (the first with it), and by the callId each holds now.
    std::map<std::optional<QString>, qsizetype> m_toolItemByMsgId;
    std::map<std::optional<QString>, std::set<qsizetype>> m_toolItemsByCallId;
    std::optional<QString> m_speechMessageId;
    MonotonicClock::Wakeup m_timeout;

    std::optional<ChatMessageState> m_staged;
    int m_stagedChange = -1;
    bool m_flushQueued = false;
};

// What the chat page gets from the service locator: it makes the page's dialogue holder
// over a fresh chat repository and the one speech player.
struct ChatMessageCubitFactory {
    std::function<std::unique_ptr<ChatMessageCubit>(QString avatarCode, std::optional<QString> sessionId, bool isLoggedIn)>
        make;
};

}  // namespace app
