#pragma once
// The conversation with an AI group, shared by the desktop chat page's holder
// (GroupChatMessageCubit) and the phone group screen's (GroupChatCubit).
//
// Sending only posts the user's message; the avatars' replies come on the group's
// event stream, which is opened again and again (at once and every 10 s while none
// is open) until a heartbeat says the group has gone quiet. Each avatar's reply is
// a message of its own, assembled from the chunks tagged with its code.
//
// Time is read from an injected MonotonicClock: the polling ticks, the start delay,
// the pauses before speech and history scrolling, and the heartbeat's 60 s rule.
// Events of one stream read are applied together and published as one state.
#include "app/core/auth/auth_cubit.h"
#include "app/core/cubit/base_cubit.h"
#include "app/core/services/audio/native_audio_player_service.h"
#include "app/core/utils/countdown.h"
#include "app/data/entity/chat_message.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/group_chat_repository.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QString>

#include <coroutine>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

// Where the group holders' work waits on time; wakes its sleepers early (to find
// their holder gone) when the holder ends.
class GroupChatSleeps {
public:
    explicit GroupChatSleeps(std::shared_ptr<MonotonicClock> clock) : m_clock(std::move(clock)) {}
    ~GroupChatSleeps() { wakeAll(); }
    Q_DISABLE_COPY_MOVE(GroupChatSleeps)

    class Awaiter {
    public:
        Awaiter(GroupChatSleeps *owner, qint64 ms) : m_owner(owner), m_ms(ms) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { m_owner->add(m_ms, handle); }
        void await_resume() const noexcept {}

    private:
        GroupChatSleeps *m_owner;
        qint64 m_ms;
    };

    Awaiter sleep(qint64 ms) { return Awaiter(this, ms); }
    void wakeAll();
    MonotonicClock &clock() const { return *m_clock; }

private:
    struct Sleeper {
        MonotonicClock::Wakeup wakeup;
        std::coroutine_handle<> handle;
    };
    void add(qint64 ms, std::coroutine_handle<> handle);

    std::shared_ptr<MonotonicClock> m_clock;
    std::map<quint64, Sleeper> m_sleepers;
    quint64 m_next = 1;
};

template <typename State>
class GroupChatEngine : public BaseCubit<State> {
public:
    static constexpr qint64 kPollIntervalMs = 10000;
    static constexpr qint64 kStartPollingDelayMs = 1000;
    static constexpr qint64 kQuietAfterSendSeconds = 60;
    static constexpr const char *kAnchorStateKey = "group_chat_anchor_state";

    GroupChatEngine(std::shared_ptr<AiChatRepository> chatRepository,
                    std::shared_ptr<GroupChatRepository> groupRepository, std::shared_ptr<AudioPlayService> speech,
                    std::shared_ptr<AuthCubit> auth, std::optional<QString> conversationId, bool enableInput,
                    QString groupId, QString sessionId, std::shared_ptr<MonotonicClock> clock);
    ~GroupChatEngine() override;

    QCoro::Task<> sendMessage(QString text);
    // The chat session, made when there is none yet (titled after `text`); none when it
    // could not be made, with the reason in `errorMessage`.
    QCoro::Task<std::optional<QString>> ensureSession(QString text);
    QCoro::Task<> stopStreaming();
    void startNewConversation();
    QCoro::Task<> loadHistorySession(QString sessionId, bool isInitialLoad = false);
    void setPollingEnabled(bool enabled);
    QCoro::Task<> playAudioForMessage(QString messageId, QString text, std::optional<QString> avatarCode);
    QCoro::Task<> pauseAudioForMessage();
    QCoro::Task<> resumeAudioForMessage();
    QCoro::Task<> stopAudio();
    void updateMessageAudioStatus(const QString &messageId);
    QCoro::Task<> setMessageRating(QString messageId, MessageRatingStatus rating);

    // Ends polling and the stream at once and announces the close; the speech is
    // then stopped and the holder closed (the `closed` signal), whatever fails.
    void close() override;
    // The same, completing when the holder is closed.
    QCoro::Task<> closeAsync();

    bool isPollingEnabled() const { return m_pollingEnabled; }
    const QString &groupId() const { return m_groupId; }

protected:
    // The picture a reply of this avatar starts with.
    virtual std::optional<QString> replyAvatarUrl(const QString &avatarCode) const;
    // A failure just put into `errorMessage` (a chat session, a history, a rating; a
    // refused send is said by a toast of its own). Not called while the holder closes.
    virtual void failureRecorded(const QString &text) { Q_UNUSED(text) }

    // The state as it will be published: events of one read are gathered first.
    const State &current() const { return m_pending ? *m_pending : this->state(); }
    void publish(State state);
    void recordedFailure(const QString &text);

    AudioPlayService &speech() const { return *m_speech; }
    std::shared_ptr<GroupChatRepository> groupRepository() const { return m_groupRepository; }
    // Starts a call without waiting for it; its failure is printed with `what`.
    void detach(QCoro::Task<> task, QString what);

    static QString anchorStateKey() { return QString::fromLatin1(kAnchorStateKey); }

private:
    struct ReplyStream {
        DialogueEventStream stream;
        QMetaObject::Connection onEvent;
        QMetaObject::Connection onDone;
    };

    void start();
    QCoro::Task<> loadAnchorStateFromStorage();
    // `messageId`: the user's message, marked failed when the service refuses it.
    QCoro::Task<> sendMessageViaGroupChat(QString text, QString messageId);
    void startPolling();
    void firstHistoryLoaded();
    void stopPolling();
    void schedulePollTick();
    QCoro::Task<> pollGroupReply();
    void listen(DialogueEventStream stream);
    void cancelReplySubscription();
    // Ends the open stream and the one a poll is still asking for (a stop).
    void endReplyStream();
    void onStreamEvent(const DialogueSSEEvent &event);
    void onStreamDone();
    void flushPending();
    void handlePollingSSEEvent(const DialogueSSEEvent &event);
    void handleGroupMessageStart(const DialogueSSEEvent &event);
    void handleGroupMessageChunk(const DialogueSSEEvent &event);
    void handleGroupMessageComplete(const DialogueSSEEvent &event);
    void handleHeartbeat(const DialogueSSEEvent &event);
    void updateAssistantMessage(const QString &id, ChatMessageStatus status, std::optional<QString> content,
                                std::optional<QString> serverMessageId);
    void handleAudioStatusChanged(AudioPlaybackStatus status);
    void handleAudioError(const QString &text);
    void startAnchorPlayback();
    QCoro::Task<> playAnchorAudio();
    QCoro::Task<> stopAnchorMode();
    // Stops the speech of a message read before (then waits 800 ms) and asks for the new stream.
    QCoro::Task<> sendPlayRequest(QString avatarCode, QString sessionId, QString text, TtsRequestType type,
                                  std::optional<QString> groupId);
    QCoro::Task<> playAudioSteps(QString messageId, QString text, QString avatarCode);
    QList<ChatMessage> historyMessages(const SAADialogueHistoryResponse &history) const;
    std::optional<QString> userAvatar() const;
    qint64 nowMs() const { return m_sleeps.clock().elapsedMs(); }

    std::shared_ptr<AiChatRepository> m_chatRepository;
    std::shared_ptr<GroupChatRepository> m_groupRepository;
    std::shared_ptr<AudioPlayService> m_speech;
    std::shared_ptr<AuthCubit> m_auth;
    const QString m_groupId;
    const QString m_initialSessionId;
    const std::optional<QString> m_conversationId;
    const bool m_enableInput;
    QString m_userId;

    std::optional<ReplyStream> m_reply;
    std::optional<QString> m_speechMessageId;
    std::optional<QString> m_imageText;
    int m_messageCounter = 0;
    MonotonicClock::Wakeup m_pollingTimer;
    // Counts the stops: a poll answered after one keeps its stream shut.
    quint64 m_streamEpoch = 0;
    MonotonicClock::Wakeup m_startDelay;
    // The page's own history is still on its way: the delayed start of polling waits for it,
    // as loading it ends the stream listened to.
    bool m_firstHistoryLoading = false;
    bool m_pollAfterFirstHistory = false;
    bool m_pollingEnabled = false;
    bool m_closing = false;
    std::optional<qint64> m_lastSendTime;
    QHash<QString, QString> m_avatarMessageIds;
    QHash<QString, QString> m_avatarTexts;

    std::optional<State> m_pending;
    bool m_inEvent = false;
    bool m_flushQueued = false;
    GroupChatSleeps m_sleeps;
};

extern template class GroupChatEngine<GroupChatMessageState>;
extern template class GroupChatEngine<GroupChatState>;

// For the page that owns the holder and goes: the holder's close stops the speech and the
// group's voice stream on the service, which answer later, so the holder sees it through
// on its own and then deletes itself.
template <typename Holder>
void closeOnItsOwn(std::unique_ptr<Holder> holder)
{
    if (!holder)
        return;
    Holder *alone = holder.release();
    if (alone->isClosed()) {
        delete alone;
        return;
    }
    alone->setParent(QCoreApplication::instance());
    QObject::connect(alone, &StateHolder::closed, alone, &QObject::deleteLater);
    alone->close();
}

}  // namespace app
