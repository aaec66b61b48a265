/*
 * Runs a group dialogue: it sends messages, polls for a reply stream, assembles the avatars'
 * replies from its events, loads history and drives speech. A successful send turns polling on; a
 * poll that obtains a stream hands it to listen, whose events change the message list through
 * publish. Coroutines that use the holder after a wait take its lifetime flag first and check it
 * afterwards, because the holder may be destroyed meanwhile. Closing is a sequence: the gathered
 * state goes out, publishing shuts, stream and timers are dropped, speech is stopped, and the base
 * closes last.
 */
#include "app/presentation/group_chat/group_chat_engine.h"
#include "app/core/utils/trace_log.h"

#include "app/core/managers/event_bus.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/utils/date_time_util.h"
#include "app/core/utils/text_limit.h"

#include <QDateTime>
#include <QDebug>
#include <QScopeGuard>
#include <QVariantMap>

#include <algorithm>
#include <exception>
#include <utility>

namespace app {

// Parks a suspended coroutine under a fresh id until the clock calls back. The callback looks the
// id up again instead of holding a reference, so an entry already taken by wakeAll is simply not
// found.
void GroupChatSleeps::add(qint64 ms, std::coroutine_handle<> handle)
{
    const quint64 id = m_next++;
    Sleeper &sleeper = m_sleepers[id];
    sleeper.handle = handle;
    sleeper.wakeup = m_clock->callAt(m_clock->elapsedMs() + ms, [this, id] {
        auto it = m_sleepers.find(id);
        if (it == m_sleepers.end())
            return;
        const std::coroutine_handle<> h = it->second.handle;
        // The entry goes before the resume: the resumed coroutine may sleep again and change the
        // map, or bring about the end of this object. Nothing here is touched after the resume.
        m_sleepers.erase(it);
        h.resume();
    });
}

// Resumes the sleepers ahead of time, so a coroutine returning from a sleep cannot assume the time
// has passed and has to check its lifetime flag. The map is emptied first because a resumed
// coroutine may add a new sleeper during the loop.
void GroupChatSleeps::wakeAll()
{
    auto sleepers = std::exchange(m_sleepers, {});
    for (auto &[id, sleeper] : sleepers) {
        // Dropping the timer before the resume keeps it from firing later for a coroutine that has
        // already moved on.
        sleeper.wakeup.reset();
        sleeper.handle.resume();
    }
}

namespace {

// Texts are built here: string literals in coroutine bodies trip g++ 12.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }
QString sendFailedText() { return text("发送失败"); }
QString sessionFailedText() { return text("创建会话失败，请稍后重试"); }
QString historyFailedPrefix() { return text("加载历史对话失败: "); }
QString ratingFailedPrefix() { return text("评分失败: "); }
QString userStopText() { return text("用户终止"); }
QString avatarCodeKey() { return QStringLiteral("avatarCode"); }
QString avatarNameKey() { return QStringLiteral("avatarName"); }

QString messageOf(const std::exception &e) { return QString::fromUtf8(e.what()); }

void logLine(const QString &line) { qCDebug(app::lcTrace).noquote() << line; }

QString orDefault(const QString &message, const QString &fallback) { return message.isEmpty() ? fallback : message; }

// Awaits a step whose failure must not stop what follows; the failure is printed.
QCoro::Task<> tolerate(QCoro::Task<> task, QString label)
{
    // The task is a by-value parameter, so this coroutine's frame owns it until it ends. The
    // second catch takes exceptions of other types, which matters because detach leaves nobody to
    // receive them.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        logLine(label + QLatin1String(": ") + messageOf(e));
    } catch (...) {
        logLine(label);
    }
}

// The title of a new chat session: the first line breaks as blanks, at most 30 units.
std::optional<QString> buildSessionTitle(const QString &input)
{
    // For example "Hi\nall " becomes "Hi all", while "\n \n" trims to nothing and yields no title.
    // Callers that open a session for speech pass an empty string and take that second way.
    QString title = input;
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    title = title.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    return leftWhole(title, 30);
}

// No rating maps to no action, so withdrawing a like sends a request whose action is absent.
std::optional<MessageAction> actionOf(MessageRatingStatus rating)
{
    switch (rating) {
    case MessageRatingStatus::liked:
        return MessageAction::like;
    case MessageRatingStatus::disliked:
        return MessageAction::dislike;
    case MessageRatingStatus::none:
        break;
    }
    return std::nullopt;
}

// True for a reply still being written. Messages of other roles never count, whatever their
// status.
bool isBusy(const ChatMessage &m)
{
    return m.role == ChatMessageRole::assistant
        && (m.status == ChatMessageStatus::streaming || m.status == ChatMessageStatus::thinking);
}

// A value that is not a string counts as absent, so a numeric code of 7 gives no result rather
// than an empty string.
std::optional<QString> metadataText(const std::optional<QJsonObject> &metadata, const QString &key)
{
    if (!metadata)
        return std::nullopt;
    const QJsonValue v = metadata->value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// Every text part of a history message, in order.
QString processHistoryContents(const QList<SAAMultiModalContent> &contents)
{
    // Parts are joined without a separator: "Hel" and "lo" give "Hello". A message holding no text
    // part gives an empty string, and historyMessages leaves it out.
    QString out;
    for (const SAAMultiModalContent &c : contents) {
        if (c.type == QLatin1String("text") && c.text && !c.text->isEmpty())
            out += *c.text;
    }
    return out;
}

}  // namespace

// The base is initialised before the members, so it copies the two repositories before they are
// moved away below. A null clock is replaced by the system one, which lets a caller supply its own
// time for the sleeps, the poll ticks and the start delay.
template <typename State>
GroupChatEngine<State>::GroupChatEngine(std::shared_ptr<AiChatRepository> chatRepository,
                                        std::shared_ptr<GroupChatRepository> groupRepository,
                                        std::shared_ptr<AudioPlayService> speech, std::shared_ptr<AuthCubit> auth,
                                        std::optional<QString> conversationId, bool enableInput, QString groupId,
                                        QString sessionId, std::shared_ptr<MonotonicClock> clock)
    : BaseCubit<State>(withRepositories, {chatRepository, groupRepository}, State::initial(sessionId))
    , m_chatRepository(std::move(chatRepository))
    , m_groupRepository(std::move(groupRepository))
    , m_speech(std::move(speech))
    , m_auth(std::move(auth))
    , m_groupId(std::move(groupId))
    , m_initialSessionId(sessionId)
    , m_conversationId(std::move(conversationId))
    , m_enableInput(enableInput)
    , m_sleeps(clock ? std::move(clock) : MonotonicClock::system())
{
    // The user id is read once, here. Without a signed-in user m_userId keeps its default, and
    // send requests carry that.
    if (m_auth && m_auth->state().userInfo && m_auth->state().userInfo->userId)
        m_userId = *m_auth->state().userInfo->userId;

    // The service reports to the holder made last; a gone holder hears nothing.
    auto alive = this->lifetime();
    m_speech->setOnStatus([this, alive](AudioPlaybackStatus status) {
        if (alive)
            handleAudioStatusChanged(status);
    });
    m_speech->setOnError([this, alive](const QString &message) {
        if (alive)
            handleAudioError(message);
    });
    // When the scope ends, coroutines in a sleep are resumed rather than left suspended for good;
    // they find the lifetime flag down and return.
    this->scope().onEnd([this] { m_sleeps.wakeAll(); });
    start();
}

template <typename State>
GroupChatEngine<State>::~GroupChatEngine()
{
    // Sleepers must find the flag down before the members they would touch go.
    this->scope().end();
    cancelReplySubscription();
}

// Start-up work is queued so that it runs from the event loop, after the derived constructor has
// finished. Called directly from here, virtual hooks such as failureRecorded would still resolve
// to this class. Without an initial session there is neither history to load nor a delayed poll;
// polling then begins with the first successful send.
template <typename State>
void GroupChatEngine<State>::start()
{
    QMetaObject::invokeMethod(
        this, [this] { detach(loadAnchorStateFromStorage(), text("读取主播模式失败")); }, Qt::QueuedConnection);
    if (m_initialSessionId.isEmpty())
        return;
    // Set before the load is queued, so the delay timer below cannot take a load that has not
    // begun for one that has ended.
    m_firstHistoryLoading = true;
    QMetaObject::invokeMethod(
        this, [this] { detach(loadHistorySession(m_initialSessionId, true), text("加载历史对话失败")); },
        Qt::QueuedConnection);
    if (m_enableInput) {
        // Polling needs both the delay and the first history to be over, in either order. If the
        // history is still loading when the timer fires, the timer leaves a note and
        // firstHistoryLoaded starts the polling; otherwise the timer starts it itself.
        m_startDelay = m_sleeps.clock().callAt(nowMs() + kStartPollingDelayMs, [this] {
            m_startDelay.reset();
            if (m_firstHistoryLoading)
                m_pollAfterFirstHistory = true;
            else
                setPollingEnabled(true);
        });
    }
}

// A successful first load calls this twice, once early and once from its scope guard. The exchange
// clears the note, so the second call does not restart polling.
template <typename State>
void GroupChatEngine<State>::firstHistoryLoaded()
{
    m_firstHistoryLoading = false;
    if (std::exchange(m_pollAfterFirstHistory, false))
        setPollingEnabled(true);
}

// QCoro tasks start at once and go on running after their handle is dropped, so discarding the
// result here does not cancel the work. Code up to the first real wait has already run when this
// returns, and startNewConversation depends on that.
template <typename State>
void GroupChatEngine<State>::detach(QCoro::Task<> task, QString what)
{
    tolerate(std::move(task), std::move(what));
}

// Gate before the virtual hook: a holder that is closing or closed no longer reports failures.
template <typename State>
void GroupChatEngine<State>::recordedFailure(const QString &text)
{
    if (!m_closing && !this->isClosed())
        failureRecorded(text);
}

// The way to change the state. During a stream event the new state is only parked, and a single
// queued flush emits the latest one: three chunks handled before the event loop gets to the flush
// cause one emit, not three. After closing has begun, states are dropped.
template <typename State>
void GroupChatEngine<State>::publish(State state)
{
    if (m_closing || this->isClosed())
        return;
    if (m_inEvent) {
        m_pending = std::move(state);
        if (!m_flushQueued) {
            m_flushQueued = true;
            QMetaObject::invokeMethod(this, [this] { flushPending(); }, Qt::QueuedConnection);
        }
        return;
    }
    // A state published outside an event goes out directly and replaces the parked one; a flush
    // still queued then finds nothing to send.
    m_pending.reset();
    this->emit(std::move(state));
}

// Runs from the queue, and directly from closeAsync. With nothing parked it does nothing, so the
// extra queued call after a direct one is harmless.
template <typename State>
void GroupChatEngine<State>::flushPending()
{
    m_flushQueued = false;
    if (!m_pending)
        return;
    // The state is taken out and the slot emptied before the emit, so whatever a listener
    // publishes in response is not wiped afterwards.
    State state = std::move(*m_pending);
    m_pending.reset();
    if (!m_closing)
        this->emit(std::move(state));
}

template <typename State>
std::optional<QString> GroupChatEngine<State>::userAvatar() const
{
    if (!m_auth || !m_auth->state().userInfo)
        return std::nullopt;
    return m_auth->state().userInfo->avatar;
}

// The shared engine knows no members, so replies start without a picture unless a derived class
// answers here.
template <typename State>
std::optional<QString> GroupChatEngine<State>::replyAvatarUrl(const QString &) const
{
    return std::nullopt;
}

// Only a stored true changes the state. A missing value, a stored false or an absent storage
// leaves the anchor state as it is.
template <typename State>
QCoro::Task<> GroupChatEngine<State>::loadAnchorStateFromStorage()
{
    auto alive = this->lifetime();
    std::shared_ptr<KVStorage> storage = co_await StorageFactory::create();
    if (!alive || !storage)
        co_return;
    if (storage->getBool(anchorStateKey()).value_or(false))
        publish(current().copyWith({.anchorState = AnchorPlayState::enabled}));
}

// --- sending -------------------------------------------------------------------------

template <typename State>
QCoro::Task<> GroupChatEngine<State>::sendMessage(QString input)
{
    // The order is session, visible message, request. Blank input ends here, and if no session can
    // be opened the text never enters the list; ensureSession has reported that failure itself.
    auto alive = this->lifetime();
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        co_return;
    // Noted before the first wait. handleHeartbeat uses it to ignore a "complete" that comes
    // shortly after the send, which would otherwise switch polling off before the answer begins.
    m_lastSendTime = nowMs();

    const std::optional<QString> session = co_await ensureSession(trimmed);
    if (!alive || !session || session->isEmpty())
        co_return;

    ChatMessage message;
    message.id = ChatMessage::groupId(m_messageCounter);
    message.role = ChatMessageRole::user;
    message.content = trimmed;
    message.status = ChatMessageStatus::completed;
    message.timestamp = QDateTime::currentDateTime();
    message.senderAvatarUrl = userAvatar();
    ChatMessageList messages = current().messages;
    messages.append(message);
    publish(current().copyWith({.messages = messages, .bumpScroll = true}));

    co_await sendMessageViaGroupChat(trimmed, message.id);
}

// Success turns polling on, which also asks for the reply at once instead of waiting for the next
// tick. A refusal and an exception both continue to the common failure part below; when the holder
// is gone, nothing is reported.
template <typename State>
QCoro::Task<> GroupChatEngine<State>::sendMessageViaGroupChat(QString message, QString messageId)
{
    auto alive = this->lifetime();
    SendMessageReq req{m_userId, m_groupId, current().sessionId, message};
    QString failure;
    try {
        // Held here: the call must not outlive its repository if the holder goes.
        const std::shared_ptr<GroupChatRepository> groups = m_groupRepository;
        const Result<QString> result = co_await groups->sendMessage(std::move(req));
        if (!alive)
            co_return;
        if (result.isSuccess()) {
            setPollingEnabled(true);
            co_return;
        }
        failure = result.error().message;
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        failure = messageOf(e);
    }
    // Every failed send is said, and its message shows it was not sent.
    const QString shown = orDefault(failure, sendFailedText());
    // The list is read anew and the message looked up by id, because both may have changed during
    // the request. If the message is no longer there, the error is still published and shown.
    ChatMessageList messages = current().messages;
    if (const qsizetype at = messages.lastIndexOfId(messageId); at >= 0)
        messages.replace(at, messages[at].copyWith({.status = ChatMessageStatus::error}));
    publish(current().copyWith({.messages = std::move(messages), .errorMessage = shown, .bumpScroll = true}));
    if (!m_closing && !this->isClosed())
        ToastUtil::showError(shown);
}

// Returns the current session id or creates a session and publishes its id, so the next call finds
// it without a request. Nothing is returned on failure or when the holder is gone, and only the
// failure is reported.
template <typename State>
QCoro::Task<std::optional<QString>> GroupChatEngine<State>::ensureSession(QString title)
{
    auto alive = this->lifetime();
    if (!current().sessionId.isEmpty()) {
        const QString existing = current().sessionId;
        co_return existing;
    }
    GroupSessionCreateQuery query{.groupId = m_groupId, .type = 1, .title = buildSessionTitle(title)};
    QString failure;
    try {
        const std::shared_ptr<GroupChatRepository> groups = m_groupRepository;
        const Result<GroupSessionCreateResponse> result = co_await groups->createGroupSession(query);
        if (!alive)
            co_return std::nullopt;
        if (result.isSuccess()) {
            const std::optional<QString> id = result.data().id;
            // A success without a usable id falls through to the failure part; the failure text is
            // still empty then, so the default text is shown.
            if (id && !id->isEmpty()) {
                publish(current().copyWith({.sessionId = *id}));
                co_return id;
            }
        } else {
            failure = result.error().message;
        }
    } catch (const std::exception &e) {
        if (!alive)
            co_return std::nullopt;
        failure = messageOf(e);
    }
    const QString shown = orDefault(failure, sessionFailedText());
    publish(current().copyWith({.errorMessage = shown}));
    recordedFailure(shown);
    co_return std::nullopt;
}

// --- polling and the reply stream -----------------------------------------------------

template <typename State>
void GroupChatEngine<State>::setPollingEnabled(bool enabled)
{
    // Enabling again while already enabled is allowed: the tick is set anew and a poll goes out
    // immediately. Disabling has no guard of its own, because publish drops the state once closing
    // has begun.
    if (enabled) {
        if (m_closing || this->isClosed())
            return;
        m_pollingEnabled = true;
        startPolling();
    } else {
        m_pollingEnabled = false;
        stopPolling();
    }
}

// The old tick is dropped first, so repeated starts leave one timer running, counted from now.
template <typename State>
void GroupChatEngine<State>::startPolling()
{
    m_pollingTimer.reset();
    schedulePollTick();
    detach(pollGroupReply(), text("轮询群聊回复失败"));
}

// Each tick books the next one before it polls, so the interval does not depend on how long a
// request takes. Ticks go on while a reply is streaming; pollGroupReply turns them away.
template <typename State>
void GroupChatEngine<State>::schedulePollTick()
{
    m_pollingTimer = m_sleeps.clock().callAt(nowMs() + kPollIntervalMs, [this] {
        schedulePollTick();
        detach(pollGroupReply(), text("轮询群聊回复失败"));
    });
}

// Drops the next tick only. A reply stream that is already open is left to run to its end.
template <typename State>
void GroupChatEngine<State>::stopPolling()
{
    m_pollingTimer.reset();
    publish(current().copyWith({.isPolling = false}));
}

// Asks for the group's stream and listens if there is one. It declines while polling is off, while
// a reply is streaming, or during closing. When there is no stream, isPolling falls and the next
// tick tries again.
template <typename State>
QCoro::Task<> GroupChatEngine<State>::pollGroupReply()
{
    auto alive = this->lifetime();
    if (!m_pollingEnabled || current().isStreaming || m_closing)
        co_return;
    publish(current().copyWith({.isPolling = true}));
    // The epoch is remembered across the wait. If it is 4 here and endReplyStream makes it 5
    // meanwhile, the result is discarded on return, so a stream requested before a stop never
    // begins to write.
    const quint64 epoch = m_streamEpoch;
    try {
        const std::shared_ptr<GroupChatRepository> groups = m_groupRepository;
        Result<DialogueEventStream> result = co_await groups->getGroupChatStream(m_groupId);
        if (!alive || epoch != m_streamEpoch)
            co_return;
        if (result.isSuccess() && result.data()) {
            if (m_closing)
                co_return;
            publish(current().copyWith({.isStreaming = true}));
            listen(result.data());
        } else {
            publish(current().copyWith({.isPolling = false}));
        }
    } catch (const std::exception &e) {
        if (!alive || epoch != m_streamEpoch)
            co_return;
        logLine(messageOf(e));
        publish(current().copyWith({.isStreaming = false}));
        publish(current().copyWith({.isPolling = false}));
    }
}

// The previous subscription is dropped first, so one stream writes at a time. Both signals are
// connected before start, so nothing the stream sends on starting is missed.
template <typename State>
void GroupChatEngine<State>::listen(DialogueEventStream stream)
{
    cancelReplySubscription();
    ReplyStream reply;
    reply.stream = stream;
    reply.onEvent = QObject::connect(stream.get(), &DialogueSSEProcessor::event, this,
                                     [this](const DialogueSSEEvent &e) { onStreamEvent(e); });
    reply.onDone = QObject::connect(stream.get(), &DialogueSSEProcessor::done, this, [this] { onStreamDone(); });
    m_reply = std::move(reply);
    stream->start();
}

// The member is emptied before the disconnects, so a nested call finds no subscription and
// returns. Calling it without a stream is fine.
template <typename State>
void GroupChatEngine<State>::cancelReplySubscription()
{
    if (!m_reply)
        return;
    ReplyStream reply = std::move(*m_reply);
    m_reply.reset();
    QObject::disconnect(reply.onEvent);
    QObject::disconnect(reply.onDone);
    // Dropping the last reference cancels the stream and its response.
}

// Covers both cases of a stop: the new epoch turns away a stream still being requested, and the
// cancel closes one already open.
template <typename State>
void GroupChatEngine<State>::endReplyStream()
{
    ++m_streamEpoch;
    cancelReplySubscription();
}

// The flag makes publish gather states while the handler runs. A standard exception costs this one
// event; catching it here also ensures the flag comes down again, without which later states would
// go on being parked.
template <typename State>
void GroupChatEngine<State>::onStreamEvent(const DialogueSSEEvent &event)
{
    logLine(QLatin1String("[GroupChat] ") + event.toString());
    m_inEvent = true;
    try {
        handlePollingSSEEvent(event);
    } catch (const std::exception &e) {
        logLine(QLatin1String("[GroupChat] event dropped: ") + messageOf(e));
    }
    m_inEvent = false;
}

// With isStreaming down again, the next tick may ask for another stream. These publishes happen
// outside an event, so they go out directly.
template <typename State>
void GroupChatEngine<State>::onStreamDone()
{
    // Keeps the stream alive until this signal has returned.
    const std::optional<ReplyStream> ending = std::exchange(m_reply, std::nullopt);
    if (ending) {
        QObject::disconnect(ending->onEvent);
        QObject::disconnect(ending->onDone);
    }
    publish(current().copyWith({.isStreaming = false}));
    publish(current().copyWith({.isPolling = false}));
}

template <typename State>
void GroupChatEngine<State>::handlePollingSSEEvent(const DialogueSSEEvent &event)
{
    switch (event.type) {
    case DialogueSSEEventType::messageStart:
        handleGroupMessageStart(event);
        break;
    case DialogueSSEEventType::messageChunk:
        handleGroupMessageChunk(event);
        break;
    case DialogueSSEEventType::messageComplete:
        handleGroupMessageComplete(event);
        break;
    case DialogueSSEEventType::heartbeat:
        handleHeartbeat(event);
        break;
    case DialogueSSEEventType::complete:
    case DialogueSSEEventType::dialogueComplete:
        // Both completion types count only when their data names "stream_complete". Only the flag
        // falls here; the subscription is released by onStreamDone or by the next cancel.
        if (event.data.map().value(QLatin1String("type")).toString() == QLatin1String("stream_complete"))
            publish(current().copyWith({.isStreaming = false}));
        break;
    // Images do not enter the message list; they gather as tagged text that stopStreaming sends
    // along. Two events "a" and "b" give "[IMAGE]a[/IMAGE][IMAGE]b[/IMAGE]", and an event without
    // data adds an empty pair.
    case DialogueSSEEventType::imageContent: {
        QString image = event.data.isNull() ? QString() : event.data.toString();
        if (!m_imageText)
            m_imageText = QString();
        *m_imageText += QLatin1String("[IMAGE]") + image + QLatin1String("[/IMAGE]");
        break;
    }
    default:
        break;
    }
}

// Opens an empty reply and ties the avatar's code to its id. Chunks and completions carry the
// code, so several avatars can write at the same time without mixing their texts. An event without
// a code is ignored.
template <typename State>
void GroupChatEngine<State>::handleGroupMessageStart(const DialogueSSEEvent &event)
{
    const QString code = event.avatarCode.value_or(QString());
    if (code.isEmpty())
        return;
    ChatMessage reply;
    reply.id = ChatMessage::groupId(m_messageCounter);
    reply.role = ChatMessageRole::assistant;
    reply.status = ChatMessageStatus::streaming;
    reply.timestamp = QDateTime::currentDateTime();
    reply.metadata = QVariantMap{{avatarNameKey(), event.avatarName.value_or(QString())}, {avatarCodeKey(), code}};
    reply.senderAvatarUrl = replyAvatarUrl(code);
    ChatMessageList messages = current().messages;
    // A second start of one avatar replaces its reply: the earlier one is written no more.
    if (const auto replaced = m_avatarMessageIds.constFind(code); replaced != m_avatarMessageIds.cend()) {
        // Only a reply still being written is marked completed, so one that has reached another
        // status keeps it.
        if (const qsizetype i = messages.lastIndexOfId(*replaced); i >= 0 && isBusy(messages[i]))
            messages.replace(i, messages[i].copyWith({.status = ChatMessageStatus::completed}));
    }
    m_avatarMessageIds.insert(code, reply.id);
    m_avatarTexts.insert(code, QString());
    messages.append(reply);
    publish(current().copyWith({.messages = messages, .isStreaming = true, .isReceiving = true, .bumpScroll = true}));
    // Only the enabled state starts the voice. startAnchorPlayback moves it to playing, so a
    // second avatar that starts meanwhile does not request it again.
    if (current().anchorState == AnchorPlayState::enabled)
        startAnchorPlayback();
}

// The message receives the whole text so far, not the addition: chunks "Hel" and "lo" set "Hel"
// and then "Hello". Chunks for a code without a start, or already completed, are ignored.
template <typename State>
void GroupChatEngine<State>::handleGroupMessageChunk(const DialogueSSEEvent &event)
{
    const QString code = event.avatarCode.value_or(QString());
    const QString chunk = event.content().value_or(QString());
    if (code.isEmpty() || chunk.isEmpty() || !m_avatarMessageIds.contains(code))
        return;
    QString &assembled = m_avatarTexts[code];
    assembled += chunk;
    updateAssistantMessage(m_avatarMessageIds.value(code), ChatMessageStatus::streaming, assembled, std::nullopt);
}

template <typename State>
void GroupChatEngine<State>::handleGroupMessageComplete(const DialogueSSEEvent &event)
{
    const QString code = event.avatarCode.value_or(QString());
    if (code.isEmpty() || !m_avatarMessageIds.contains(code))
        return;
    // No content is passed, so the text assembled from the chunks stays. The server's id is
    // recorded because setMessageRating sends it in place of the local one.
    updateAssistantMessage(m_avatarMessageIds.value(code), ChatMessageStatus::completed, std::nullopt,
                           event.messageId);
    m_avatarTexts.remove(code);
    m_avatarMessageIds.remove(code);
    const ChatMessageList &messages = current().messages;
    // With two avatars writing, the first completion leaves isReceiving up; it falls once no
    // assistant message is streaming or thinking.
    if (std::none_of(messages.begin(), messages.end(), isBusy))
        publish(current().copyWith({.isReceiving = false}));
}

template <typename State>
void GroupChatEngine<State>::updateAssistantMessage(const QString &id, ChatMessageStatus status,
                                                    std::optional<QString> content,
                                                    std::optional<QString> serverMessageId)
{
    // A reply being written is at or near the end.
    ChatMessageList messages = current().messages;
    // A reply whose message has left the list, for instance after the conversation was cleared, is
    // not brought back.
    const qsizetype i = messages.lastIndexOfId(id);
    if (i < 0)
        return;
    messages.replace(i, messages[i].copyWith(
                            {.content = std::move(content), .status = status, .serverMessageId = std::move(serverMessageId)}));
    publish(current().copyWith({.messages = std::move(messages), .bumpScroll = true}));
}

// Follows the server's own view of the dialogue. "running" forgets the send time, so the next
// "complete" switches polling off. A "complete" soon after a send, with no "running" between, says
// nothing about the new message and leaves polling on.
template <typename State>
void GroupChatEngine<State>::handleHeartbeat(const DialogueSSEEvent &event)
{
    if (!event.data.isMap())
        return;
    const QString status = event.data.map().value(QLatin1String("status")).toString();
    if (status == QLatin1String("running")) {
        m_lastSendTime.reset();
        publish(current().copyWith({.isRunning = true}));
    } else if (status == QLatin1String("complete")) {
        publish(current().copyWith({.isRunning = false}));
        // Whole seconds are compared: 5999 ms counts as 5. Without a noted send time there is no
        // quiet period.
        if (m_lastSendTime && (nowMs() - *m_lastSendTime) / 1000 <= kQuietAfterSendSeconds)
            return;
        setPollingEnabled(false);
    }
}

// --- stop, new conversation, history, rating ----------------------------------------------

template <typename State>
QCoro::Task<> GroupChatEngine<State>::stopStreaming()
{
    // The local stream is shut before the server is told, so no further text arrives during the
    // request. A refusal or an exception is only logged, and the state is then brought to rest as
    // on success.
    auto alive = this->lifetime();
    // A stream asked for before the stop stays shut too: the next tick opens the next one.
    endReplyStream();
    publish(current().copyWith({.isPolling = false}));
    // Images gathered so far go along as the message; without them the fixed stop text is sent.
    const QString message = m_imageText && !m_imageText->isEmpty() ? *m_imageText : userStopText();
    // The session the replies belong to now: a new conversation or a loaded one replaces
    // the one the page opened with.
    TerminateConversationReq req{m_groupId, current().sessionId, message};
    try {
        const std::shared_ptr<GroupChatRepository> groups = m_groupRepository;
        const Result<QString> result = co_await groups->terminateConversation(std::move(req));
        if (!alive)
            co_return;
        if (!result.isSuccess())
            logLine(text("终止对话失败: ") + result.error().message);
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        logLine(text("终止对话失败: ") + messageOf(e));
    }
    // If a reply was streaming, isStreaming stays up until the server has answered, which keeps
    // ticks in between from opening a new stream. The gathered images are cleared so the next stop
    // does not send them again.
    publish(current().copyWith({.isStreaming = false}));
    m_imageText.reset();
}

// stopAudio comes first on purpose: its part before the first wait reads the spoken message and
// the session id, both of which are cleared below. The empty session id makes the next send open a
// new session.
template <typename State>
void GroupChatEngine<State>::startNewConversation()
{
    detach(stopAudio(), text("停止语音失败"));
    cancelReplySubscription();
    m_speechMessageId.reset();
    m_imageText.reset();
    publish(current().copyWith({.sessionId = QString(),
                                .messages = ChatMessageList(),
                                .isStreaming = false,
                                .errorMessage = State::noError(),
                                .bumpScroll = true}));
}

template <typename State>
QCoro::Task<> GroupChatEngine<State>::loadHistorySession(QString sessionId, bool isInitialLoad)
{
    // Speech and anchor voice are stopped while the old session id is still current, because both
    // stop requests read it from the state. Only then does the new id replace it and the list
    // become empty.
    auto alive = this->lifetime();
    // However the page's own history ends (it lands early, below), a waiting poll starts then.
    const auto firstEnded = qScopeGuard([this, ended = this->lifetime(), isInitialLoad] {
        if (isInitialLoad && ended)
            firstHistoryLoaded();
    });
    // A speech stop that fails must not keep the history from loading.
    QCoro::Task<> speechStop = tolerate(stopAudio(), text("停止语音失败"));
    co_await std::move(speechStop);
    if (!alive)
        co_return;
    co_await stopAnchorMode();
    if (!alive)
        co_return;
    cancelReplySubscription();
    m_speechMessageId.reset();
    m_imageText.reset();
    publish(current().copyWith({.sessionId = sessionId,
                                .messages = ChatMessageList(),
                                .isStreaming = false,
                                .errorMessage = State::noError()}));

    QString failure;
    bool failed = false;
    try {
        // Result needs a value from the start; this failure is a placeholder that one of the two
        // branches overwrites.
        Result<SAADialogueHistoryResponse> result = Failure(ErrorData{});
        // With input enabled the history comes from the chat repository by group and session;
        // otherwise it is the public history, which needs the session id alone.
        if (m_enableInput) {
            SAADialogueHistoryQuery query;
            query.sessionId = sessionId;
            const std::shared_ptr<AiChatRepository> chats = m_chatRepository;
            result = co_await chats->getSAAHistory(m_groupId, query);
        } else {
            const std::shared_ptr<GroupChatRepository> groups = m_groupRepository;
            result = co_await groups->getPubHistory(sessionId);
        }
        if (!alive)
            co_return;
        if (result.isSuccess()) {
            publish(current().copyWith({.messages = historyMessages(result.data())}));
            // Called before the sleep so that a waiting poll does not lose another 800 ms; the
            // scope guard's later call then has no effect.
            if (isInitialLoad)
                firstHistoryLoaded();
            // The messages are published without a scroll bump; it follows separately after 800 ms
            // on the first load and 100 ms on later ones.
            co_await m_sleeps.sleep(isInitialLoad ? 800 : 100);
            if (!alive)
                co_return;
            publish(current().copyWith({.bumpScroll = true}));
            co_return;
        }
        failed = true;
        failure = result.error().message;
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        failed = true;
        failure = messageOf(e);
    }
    // The new session id stays and the list stays empty, so the next send goes to the session that
    // could not be shown.
    if (failed) {
        const QString shown = historyFailedPrefix() + failure;
        publish(current().copyWith({.errorMessage = shown}));
        recordedFailure(shown);
    }
}

// Flattens turns into one list in the order given. Turns without messages and messages without
// text disappear instead of leaving empty bubbles.
template <typename State>
QList<ChatMessage> GroupChatEngine<State>::historyMessages(const SAADialogueHistoryResponse &history) const
{
    QList<ChatMessage> out;
    if (!history.turns)
        return out;
    for (const SAADialogueTurn &turn : *history.turns) {
        if (!turn.messages)
            continue;
        for (const SAADialogueMessageView &view : *turn.messages) {
            if (!view.contents)
                continue;
            const QString content = processHistoryContents(*view.contents);
            if (content.isEmpty())
                continue;
            ChatMessage m;
            // Any role other than "user" becomes an assistant message.
            m.role = view.role == QLatin1String("user") ? ChatMessageRole::user : ChatMessageRole::assistant;
            m.content = content;
            m.status = ChatMessageStatus::completed;
            // 1 is a like and -1 a dislike; a missing or different value leaves the default
            // rating.
            if (view.ratingType == 1)
                m.ratingStatus = MessageRatingStatus::liked;
            else if (view.ratingType == -1)
                m.ratingStatus = MessageRatingStatus::disliked;
            const std::optional<QJsonObject> agentMeta = view.agent ? view.agent->metadata : std::nullopt;
            // The message's own field wins over the agent's metadata, even if it holds an empty
            // string; the metadata is used only when the field is absent.
            const std::optional<QString> code = view.avatarCode ? view.avatarCode : metadataText(agentMeta, avatarCodeKey());
            const std::optional<QString> name = view.avatarName ? view.avatarName : metadataText(agentMeta, avatarNameKey());
            if (code || name) {
                QVariantMap meta;
                if (code)
                    meta.insert(avatarCodeKey(), *code);
                if (name)
                    meta.insert(avatarNameKey(), *name);
                // Set only when a code or a name was found. stopAudio later reads the code from
                // here to know whose speech to stop.
                m.metadata = meta;
            }
            m.senderAvatarUrl = m.role == ChatMessageRole::user ? userAvatar() : view.avatarUrl;
            // The number is the position among kept messages: if the first two views are skipped,
            // the third gets 0.
            m.id = ChatMessage::historyId(view.messageId, int(out.size()));
            std::optional<QString> stamp;
            // Creation time comes first, then update time, then the start of the turn. If all are
            // absent, the conversion receives an empty optional.
            if (view.metadata)
                stamp = view.metadata->createdAt ? view.metadata->createdAt : view.metadata->updatedAt;
            if (!stamp)
                stamp = turn.startedAt;
            m.timestamp = DateTimeUtil::timestampToDateTime(stamp);
            out.append(m);
        }
    }
    return out;
}

// The rating shows at once and is taken back if the request fails. Going from none to liked, a
// failure restores none and reports the text. An unknown id ends before anything is changed or
// sent.
template <typename State>
QCoro::Task<> GroupChatEngine<State>::setMessageRating(QString messageId, MessageRatingStatus rating)
{
    auto alive = this->lifetime();
    ChatMessageList messages = current().messages;
    const qsizetype at = messages.indexOfId(messageId);
    if (at < 0)
        co_return;
    const MessageRatingStatus previous = messages[at].ratingStatus;
    // A reply built from a stream has a local id, and its server id arrives with the completion
    // event. Messages without one are rated by their own id.
    const QString sentId = messages[at].serverMessageId.value_or(messages[at].id);
    messages.replace(at, messages[at].copyWith({.ratingStatus = rating}));
    publish(current().copyWith({.messages = messages}));

    MessageRateRequest request{sentId, actionOf(rating)};
    const QString code = QStringLiteral("1");
    QString failure;
    try {
        const std::shared_ptr<GroupChatRepository> groups = m_groupRepository;
        const Result<bool> result = co_await groups->rateMessage(code, std::move(request));
        if (!alive || result.isSuccess())
            co_return;
        failure = result.error().message;
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        failure = messageOf(e);
    }
    // The rollback edits the current list rather than the copy from before the wait, so replies
    // that arrived meanwhile are kept.
    ChatMessageList restored = current().messages;
    for (qsizetype i = 0; i < restored.size(); ++i) {
        if (restored[i].id == messageId)
            restored.replace(i, restored[i].copyWith({.ratingStatus = previous}));
    }
    const QString shown = ratingFailedPrefix() + failure;
    publish(current().copyWith({.messages = restored, .errorMessage = shown}));
    recordedFailure(shown);
}

// --- speech ------------------------------------------------------------------------------

template <typename State>
void GroupChatEngine<State>::updateMessageAudioStatus(const QString &messageId)
{
    // From here on, status and error reports of the speech service are applied to this message.
    // The loop below sets it to loading and resets the others, so a single message shows playback.
    m_speechMessageId = messageId;
    ChatMessageList messages = current().messages;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i].id == messageId)
            messages.replace(i, messages[i].copyWith({.audioPlaybackStatus = AudioPlaybackStatus::loading}));
        else if (messages[i].audioPlaybackStatus != AudioPlaybackStatus::idle)
            messages.replace(i, messages[i].copyWith({.audioPlaybackStatus = AudioPlaybackStatus::idle}));
    }
    publish(current().copyWith({.messages = messages}));
}

// Without an avatar code there is no voice to read with, so the request ends silently.
template <typename State>
QCoro::Task<> GroupChatEngine<State>::playAudioForMessage(QString messageId, QString messageText,
                                                          std::optional<QString> avatarCode)
{
    if (!avatarCode || avatarCode->isEmpty())
        co_return;
    // The read-aloud request fails quietly: the speech service reports its own errors.
    try {
        co_await playAudioSteps(std::move(messageId), std::move(messageText), *avatarCode);
    } catch (const std::exception &e) {
        logLine(messageOf(e));
    }
}

template <typename State>
QCoro::Task<> GroupChatEngine<State>::playAudioSteps(QString messageId, QString messageText, QString avatarCode)
{
    auto alive = this->lifetime();
    // Reading one message ends the anchor mode. Only the state changes; the stored choice is
    // untouched and applies again when a holder next loads it.
    if (current().anchorState != AnchorPlayState::disabled) {
        detach(stopAnchorMode(), text("主播模式停止失败"));
        publish(current().copyWith({.anchorState = AnchorPlayState::disabled}));
    }
    const std::optional<QString> session = co_await ensureSession(QString());
    if (!alive)
        co_return;
    // Comes after the session wait and before the play request, so the first status reports
    // already find their message. A failed session does not stop the reading; the request then
    // carries an empty session id.
    updateMessageAudioStatus(messageId);
    const QString sessionId = session.value_or(QString());
    co_await sendPlayRequest(avatarCode, sessionId, messageText, TtsRequestType::single, std::nullopt);
}

// Shared by single messages and the anchor voice, in a fixed order: old speech off, pause, audio
// session on, then play. Strings are taken by value because references could dangle across the
// waits.
template <typename State>
QCoro::Task<> GroupChatEngine<State>::sendPlayRequest(QString avatarCode, QString sessionId, QString messageText,
                                                      TtsRequestType type, std::optional<QString> group)
{
    auto alive = this->lifetime();
    // The player gets time to let go of the previous stream.
    if (m_speechMessageId) {
        co_await stopAudio();
        if (!alive)
            co_return;
        co_await m_sleeps.sleep(800);
        if (!alive)
            co_return;
    }
    // The local pointer keeps the service alive through the two setup calls, even if the holder
    // goes in between; the check afterwards then prevents the playback.
    std::shared_ptr<AudioPlayService> speech = m_speech;
    co_await speech->configureBackgroundPlayback(true);
    co_await speech->setAudioSessionActive(true);
    if (!alive)
        co_return;
    co_await speech->playTextToVoice(avatarCode, true, sessionId, messageText, type, group);
}

// Stops in two places: the local player first, then the synthesis on the server. The second needs
// a session and the avatar's code, found through the metadata of the message being read. Without
// either, for example when no message was read, only the player is stopped.
template <typename State>
QCoro::Task<> GroupChatEngine<State>::stopAudio()
{
    auto alive = this->lifetime();
    std::optional<QString> code;
    if (m_speechMessageId) {
        for (const ChatMessage &m : current().messages) {
            if (m.id == *m_speechMessageId && m.metadata)
                code = m.metadata->value(avatarCodeKey()).toString();
        }
    }
    // Taken before the wait: the session the speech was read in.
    const QString sessionId = current().sessionId;
    std::shared_ptr<AudioPlayService> speech = m_speech;
    co_await speech->stop();
    if (!alive)
        co_return;
    if (sessionId.isEmpty() || !code || code->isEmpty())
        co_return;
    StopTextToVoiceRequest request{sessionId};
    // A failing server stop is only logged, while an exception from the player's stop passes to
    // the caller; this is why callers wrap the call in tolerate or catch it themselves.
    try {
        const std::shared_ptr<AiChatRepository> chats = m_chatRepository;
        const Result<void> result = co_await chats->stopTextToVoice(*code, std::move(request));
        Q_UNUSED(result);
    } catch (const std::exception &e) {
        logLine(text("停止语音合成失败: ") + messageOf(e));
    }
}

// The message's status is not changed here; it follows when the service reports to
// handleAudioStatusChanged.
template <typename State>
QCoro::Task<> GroupChatEngine<State>::pauseAudioForMessage()
{
    std::shared_ptr<AudioPlayService> speech = m_speech;
    co_await speech->pause();
}

template <typename State>
QCoro::Task<> GroupChatEngine<State>::resumeAudioForMessage()
{
    std::shared_ptr<AudioPlayService> speech = m_speech;
    co_await speech->resume();
}

template <typename State>
void GroupChatEngine<State>::handleAudioStatusChanged(AudioPlaybackStatus status)
{
    const bool ended = status == AudioPlaybackStatus::idle || status == AudioPlaybackStatus::stopped
        || status == AudioPlaybackStatus::error;
    // The end of a voice returns the anchor from playing or paused to enabled, so the next reply
    // that starts can trigger it again. A disabled anchor stays disabled.
    if (ended && current().anchorState != AnchorPlayState::disabled)
        publish(current().copyWith({.anchorState = AnchorPlayState::enabled}));
    if (!m_speechMessageId || m_speechMessageId->isEmpty())
        return;
    // Loading and playing also reset other messages to idle. Remaining statuses, such as paused,
    // change only the message being read.
    const bool active = status == AudioPlaybackStatus::loading || status == AudioPlaybackStatus::playing;
    ChatMessageList messages = current().messages;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i].id == *m_speechMessageId)
            messages.replace(i, messages[i].copyWith({.audioPlaybackStatus = status}));
        else if (active && messages[i].audioPlaybackStatus != AudioPlaybackStatus::idle)
            messages.replace(i, messages[i].copyWith({.audioPlaybackStatus = AudioPlaybackStatus::idle}));
    }
    publish(current().copyWith({.messages = messages}));
}

// Closing is checked here as well as in publish, because the toast does not pass through publish.
// Without a message being read, the error changes nothing and is not shown.
template <typename State>
void GroupChatEngine<State>::handleAudioError(const QString &message)
{
    if (!m_speechMessageId || m_speechMessageId->isEmpty() || m_closing || this->isClosed())
        return;
    ChatMessageList messages = current().messages;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i].id == *m_speechMessageId)
            messages.replace(i, messages[i].copyWith({.audioPlaybackStatus = AudioPlaybackStatus::error}));
    }
    publish(current().copyWith({.messages = messages}));
    ToastUtil::showError(message);
}

template <typename State>
void GroupChatEngine<State>::startAnchorPlayback()
{
    detach(playAnchorAudio(), text("主播播放失败"));
    publish(current().copyWith({.anchorState = AnchorPlayState::playing}));
}

// The anchor voice belongs to the group, not to one message: avatar code and text are empty, and
// the group id travels with the anchor type. As with single messages, a missing session becomes an
// empty id.
template <typename State>
QCoro::Task<> GroupChatEngine<State>::playAnchorAudio()
{
    auto alive = this->lifetime();
    try {
        const std::optional<QString> session = co_await ensureSession(QString());
        if (!alive)
            co_return;
        const std::optional<QString> group = m_groupId;
        const QString sessionId = session.value_or(QString());
        co_await sendPlayRequest(QString(), sessionId, QString(), TtsRequestType::anchor, group);
    } catch (const std::exception &e) {
        logLine(text("主播播放失败: ") + messageOf(e));
    }
}

template <typename State>
QCoro::Task<> GroupChatEngine<State>::stopAnchorMode()
{
    auto alive = this->lifetime();
    // Detached, so neither a slow nor a failing player delays the request to the server.
    detach(m_speech->stop(), text("停止语音失败"));
    StopVoiceStreamReq request{m_groupId, current().sessionId};
    std::shared_ptr<AiChatRepository> chat = m_chatRepository;
    // The returned result is ignored, but an exception goes on to the caller. Nothing of the
    // holder is used after this wait, so the lifetime flag needs no check.
    const Result<QString> result = co_await chat->stopGroupVoiceStream(std::move(request));
    Q_UNUSED(result);
    Q_UNUSED(alive);
}

// --- close -------------------------------------------------------------------------------

template <typename State>
void GroupChatEngine<State>::close()
{
    // Returns before closing is complete; the stop requests continue in the background and the
    // base is closed after them.
    detach(closeAsync(), text("关闭群聊失败"));
}

// A second call returns at once, since m_closing stays set. The holder may also be destroyed
// during either stop, in which case the base close is skipped.
template <typename State>
QCoro::Task<> GroupChatEngine<State>::closeAsync()
{
    if (m_closing || this->isClosed())
        co_return;
    auto alive = this->lifetime();
    // Nothing is published from here on; the last gathered events go out first.
    flushPending();
    // Must follow the flush, which discards the gathered state once this flag is set.
    m_closing = true;
    m_pollingEnabled = false;
    cancelReplySubscription();
    m_pollingTimer.reset();
    m_startDelay.reset();
    const QString conversationId = m_conversationId.value_or(QString());
    // Sent before the speech stops are awaited, so listeners hear of the closing without waiting
    // for the network.
    EventBus::instance()->emit(std::make_shared<ChatClosedEvent>(conversationId, 2, true));

    // Neither a failing speech stop nor a failing voice-stream stop may keep the holder open.
    QCoro::Task<> speechStop = tolerate(stopAudio(), text("停止语音失败"));
    co_await std::move(speechStop);
    if (!alive)
        co_return;
    QCoro::Task<> anchorStop = tolerate(stopAnchorMode(), text("主播模式停止失败"));
    co_await std::move(anchorStop);
    if (!alive)
        co_return;
    BaseCubit<State>::close();
}

// The template bodies live in this source file, so a further state type needs its own line here;
// without it, code using that type would not link.
template class GroupChatEngine<GroupChatMessageState>;
template class GroupChatEngine<GroupChatState>;

}  // namespace app
