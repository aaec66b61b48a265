/*
 * Runs one conversation: a question and an empty assistant message are published together, then
 * stream events fill that message until it completes, fails or is stopped. Text, thinking, images
 * and tool calls gather in members of the current answer, are written into a staged state and go
 * out once per batch of events; other changes are published directly. A generation number, raised
 * for new requests, stops, errors and conversation switches, makes coroutines still waiting on an
 * older one return without effect. Coroutines that resume after a wait check that the holder is
 * alive before touching members. Histories are converted on a worker, last messages first, and may
 * continue into a resumed stream.
 */
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/core/utils/background.h"
#include "app/core/utils/give_back_memory.h"
#include "app/core/utils/trace_log.h"
#include "app/core/utils/text_limit.h"

#include <QDateTime>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QtDebug>

#include <coroutine>
#include <deque>
#include <exception>
#include <limits>

#include "app/core/network/app_exception.h"
#include "app/core/services/audio/native_audio_player_service.h"
#include "app/core/services/sse/html_entities.h"
#include "app/core/services/toast/toast_util.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"

namespace app {

namespace {

// Messages from which reading a history leaves enough behind to give back.
constexpr qsizetype kLongHistory = 5000;

// Coroutines log through this: g++ 12 rejects string literals inside their frames.
void logFailure(const char *what, std::exception_ptr error)
{
    qWarning().noquote() << what << errorText(error);
}

// Work started without being awaited ends here, whatever it throws.
QCoro::Task<> sink(QCoro::Task<> task, const char *what)
{
    // The task is a by-value parameter, so this frame owns it while waiting. Callers drop the
    // returned task: in QCoro that does not cancel the coroutine, which runs on to its end with
    // nobody left to receive an exception, hence the catch for everything.
    try {
        co_await std::move(task);
    } catch (...) {
        logFailure(what, std::current_exception());
    }
}

// Pausing and resuming change no message: the player's reports do. A refusal is logged.
QCoro::Task<> callPlayer(std::shared_ptr<AudioPlayService> audio, QCoro::Task<> (AudioPlayService::*call)(),
                         const char *what)
{
    // The shared pointer is a parameter by value, which keeps the player alive through the wait
    // even if the cubit goes meanwhile. Without a player the call ends quietly.
    try {
        if (audio) {
            QCoro::Task<> running = ((*audio).*call)();
            co_await std::move(running);
        }
    } catch (...) {
        logFailure(what, std::current_exception());
    }
}

QString sessionFailedText() { return QStringLiteral("创建会话失败，请稍后重试"); }
QString timeoutText() { return QStringLiteral("请求超时，请稍后重试。"); }
QString historyFailedText(const QString &message) { return QStringLiteral("加载历史对话失败: ") + message; }
QString rateFailedText(const QString &message) { return QStringLiteral("评分失败: ") + message; }
QString rateThrewText(const QString &message) { return QStringLiteral("评分异常: ") + message; }

// At most 30 units, whole characters only.
std::optional<QString> titleFor(const QString &text)
{
    // No text gives no title rather than an empty one. Reading a message aloud takes this path,
    // because it asks for a session with an empty text.
    if (text.isEmpty())
        return std::nullopt;
    return leftWhole(text, 30);
}

// The current milliseconds followed by a random number below 999999, padded to six digits so the
// suffix has a fixed width: 42 becomes "000042". Made locally, so a guest needs no request to get
// a session.
QString guestSessionId()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch()) +
           QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(999999), 6, 10, QLatin1Char('0'));
}

// Tries the ISO form with milliseconds first and then the plain one. A missing or unreadable start
// falls back to `now`, which the caller passes in so that the turns of one conversion share the
// same fallback.
QDateTime turnTime(const std::optional<QString> &startedAt, const QDateTime &now)
{
    if (!startedAt)
        return now;
    QDateTime time = QDateTime::fromString(*startedAt, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(*startedAt, Qt::ISODate);
    return time.isValid() ? time : now;
}

MessageContentItem textItem(MessageContentType type, const QString &text)
{
    MessageContentItem item;
    item.type = type;
    item.text = text;
    return item;
}

// Works on its own copy of the list and returns it, so the caller decides what to publish. An
// unknown id gives the list back unchanged.
ChatMessageList withRating(ChatMessageList messages, const QString &id, MessageRatingStatus rating)
{
    const qsizetype i = messages.indexOfId(id);
    if (i >= 0)
        messages.replace(i, messages[i].copyWith({.ratingStatus = rating}));
    return messages;
}

}  // namespace

// The base is initialised before the members, so it copies `repository` before the member
// initialiser moves it away; the same parameter must not be moved any earlier.
ChatMessageCubit::ChatMessageCubit(std::shared_ptr<AiChatRepository> repository, std::shared_ptr<AudioPlayService> audio,
                                   QString avatarCode, std::optional<QString> sessionId, bool isLoggedIn,
                                   std::shared_ptr<MonotonicClock> clock, QObject *parent)
    : BaseCubit(withRepositories, {repository}, ChatMessageState::initial(sessionId), parent),
      m_repository(std::move(repository)), m_audio(std::move(audio)), m_avatarCode(std::move(avatarCode)),
      m_isLoggedIn(isLoggedIn), m_clock(std::move(clock))
{
    if (m_audio) {
        // The player is shared and can outlive this object, so both callbacks carry the lifetime
        // token and test it before they use `this`.
        const auto alive = lifetime();
        m_audio->setOnStatus([this, alive](AudioPlaybackStatus status) {
            if (alive)
                handleAudioStatusChanged(status);
        });
        m_audio->setOnError([this, alive](const QString &text) {
            if (alive)
                handleAudioError(text);
        });
    }
    m_partsDue.setSingleShot(true);
    connect(&m_partsDue, &QTimer::timeout, this, &ChatMessageCubit::putDueParts);
    if (sessionId && !sessionId->isEmpty()) {
        // Queued, so the load begins from the event loop after construction has finished and
        // whoever creates the cubit can connect first. With `this` as context, Qt drops the call
        // if the object is destroyed before it runs.
        QMetaObject::invokeMethod(
            this, [this, id = *sessionId] { sink(loadHistorySession(id, true), "history load failed:"); },
            Qt::QueuedConnection);
    }
}

ChatMessageCubit::~ChatMessageCubit()
{
    // A stream or wait that ends now must find the holder gone.
    scope().end();
    // The timeout's callback captures `this`, so it is given up here together with the stream's
    // connections.
    m_timeout.reset();
    cancelSubscription();
}

// ---- publishing -------------------------------------------------------------------

void ChatMessageCubit::publish(ChatMessageState next, int changedMessage)
{
    // A direct publish discards whatever is staged. The new state must therefore be built from
    // current(), which includes the staged changes; one built from state() would lose events that
    // were waiting for the flush.
    m_staged.reset();
    m_stagedChange = -1;
    next.changedMessage = changedMessage;
    emit(std::move(next));
}

void ChatMessageCubit::stage(ChatMessageState next, int changedMessage)
{
    // Merges the index of the changed message over a batch. With 7 staged, a further 7 or a change
    // that touches no message keeps 7, while 8 turns it into -1, no single message. Once -1 it
    // stays so until the batch is published, and a batch that began without a message change takes
    // the first index it gets.
    if (changedMessage == kNoMessageChanged && m_staged)
        changedMessage = m_stagedChange;
    else if (m_staged && m_stagedChange != changedMessage && m_stagedChange != kNoMessageChanged)
        changedMessage = -1;
    m_stagedChange = changedMessage;
    m_staged = std::move(next);
    // One queued call serves the whole batch: events handled before the event loop reaches it just
    // replace the staged state. If a direct publish empties the stage in between, the call finds
    // nothing to do.
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_flushQueued = false;
            flushStaged();
        },
        Qt::QueuedConnection);
}

void ChatMessageCubit::flushStaged()
{
    if (!m_staged)
        return;
    // For a large answer this may put the parts off to the timer; the rest of the staged state,
    // such as the status, still goes out now.
    putAnswerParts(false);
    // Moving out of the optional leaves it engaged with an emptied value; publish() resets it
    // before emitting, so that shell is not taken for a staged state.
    ChatMessageState next = std::move(*m_staged);
    publish(std::move(next), m_stagedChange == kNoMessageChanged ? -1 : m_stagedChange);
}

// ---- messages and session ---------------------------------------------------------

ChatMessage ChatMessageCubit::createMessage(QString content, ChatMessageRole role, ChatMessageStatus status,
                                            std::optional<QList<UploadedFileInfo>> uploadedFiles) const
{
    ChatMessage message;
    message.id = ChatMessage::dialogueId();
    message.role = role;
    message.content = std::move(content);
    message.status = status;
    message.timestamp = QDateTime::currentDateTime();
    message.uploadedFiles = std::move(uploadedFiles);
    return message;
}

// Gives the session to use: the present one, a new one from the repository for a logged-in user,
// or a locally made one for a guest. While the cubit lives, an empty result means the error has
// already been published, so callers just stop or go on without reporting it again.
QCoro::Task<std::optional<QString>> ChatMessageCubit::ensureSession(QString text)
{
    const auto alive = lifetime();
    if (const auto &id = current().sessionId; id && !id->isEmpty())
        co_return *id;

    QString id;
    if (m_isLoggedIn) {
        SessionCreateQuery query;
        query.title = titleFor(text);
        query.avatarCode = m_avatarCode;
        query.now = QDateTime::currentDateTime();
        // A copy of the shared pointer in the coroutine's frame keeps the repository alive through
        // the wait. After it, `alive` has to be tested before any member is read, as `this` may be
        // gone.
        const std::shared_ptr<AiChatRepository> repository = m_repository;
        const Result<SessionCreateResponse> result = co_await repository->createSession(query);
        if (!alive)
            co_return std::nullopt;
        if (result.isFailure()) {
            const QString message = result.error().message;
            publish(current().copyWith({.errorMessage = message.isEmpty() ? sessionFailedText() : message}));
            co_return std::nullopt;
        }
        if (!result.data().id || result.data().id->isEmpty()) {
            publish(current().copyWith({.errorMessage = sessionFailedText()}));
            co_return std::nullopt;
        }
        id = *result.data().id;
    } else {
        id = guestSessionId();
    }
    publish(current().copyWith({.sessionId = id}));
    co_return id;
}

// Turns the finished uploads into user messages with empty text, one file in each, and sorts their
// ids for the query. Two uploads and one resource give three messages, two upload ids and one
// resource id. The queue is cleared after the files have been copied and published; with no
// finished file neither happens.
ChatMessageCubit::ProcessedFiles ChatMessageCubit::processUploadedFiles(ChatUploadCubit *uploadCubit)
{
    ProcessedFiles out;
    if (!uploadCubit)
        return out;
    // The files as the input shows them; the caller has made sure every one has finished.
    QList<UploadFileInfo> files;
    for (const UploadTask &task : uploadCubit->state().tasks) {
        if (task.status == UploadStatus::success && task.fileInfo)
            files.append(*task.fileInfo);
    }
    for (const UploadFileInfo &file : files)
        (file.isResource ? out.resourceIds : out.uploadIds).append(file.id);
    if (files.isEmpty())
        return out;
    ChatMessageList messages = current().messages;
    for (const UploadFileInfo &file : files) {
        const UploadedFileInfo attached{file.id, file.fileName, file.fileType, file.fileUrl, file.fileSize};
        messages.append(createMessage(QString(), ChatMessageRole::user, ChatMessageStatus::completed,
                                      QList<UploadedFileInfo>{attached}));
    }
    publish(current().copyWith({.messages = messages, .bumpScroll = true}));
    uploadCubit->clearAllTasks();
    return out;
}

// ---- sending and streaming ----------------------------------------------------------

QCoro::Task<> ChatMessageCubit::sendMessage(QString text, bool fromSuggestion, ChatSendOptions options,
                                            QPointer<ChatUploadCubit> uploadCubit)
{
    // Works in a fixed order: check, get a session, move the files into the conversation, add the
    // question and its empty answer, then open the stream. The awaited part ends once the stream
    // has been started, not when the answer is complete.
    const auto alive = lifetime();
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    // A question goes with exactly the files shown with it: none may still be uploading
    // or have failed (the input refuses to send then).
    if (!fromSuggestion && uploadCubit && sendBlockedReason(uploadCubit->state()))
        co_return;
    // The session first: a question that cannot go leaves its files in the queue.
    const std::optional<QString> sessionId = co_await ensureSession(text);
    if (!alive || !sessionId)
        co_return;
    // Checked a second time because creating the session may have taken a while, in which the
    // queue could have changed. The QPointer may also have become null, which
    // processUploadedFiles() accepts.
    if (!fromSuggestion && uploadCubit && sendBlockedReason(uploadCubit->state()))
        co_return;
    ProcessedFiles files;
    if (!fromSuggestion)
        files = processUploadedFiles(uploadCubit.data());

    const ChatMessage question = createMessage(text, ChatMessageRole::user, ChatMessageStatus::completed);
    const ChatMessage answer = createMessage(QString(), ChatMessageRole::assistant, ChatMessageStatus::thinking);
    // Read after the files have been published, otherwise their messages would be missing from
    // this list. The files thus stand before the question, which stays the last user message.
    ChatMessageList messages = current().messages;
    messages.append(question);
    messages.append(answer);
    publish(current().copyWith({.messages = messages,
                                .messagesStatus = ChatMessageStatus::thinking,
                                .canStop = true,
                                .presetQuestions = QList<QString>(),
                                .hasSentMessage = true,
                                .errorMessage = ChatMessageState::noError(),
                                .bumpScroll = true}));
    // Clears what an earlier answer had gathered, including its id, so the new id has to be set
    // after it. There is no wait between here and beginRequest(), so the old stream cannot deliver
    // into the new answer.
    forgetAnswer();
    m_answerId = answer.id;

    AIDialogueQuery query;
    query.avatarCode = m_avatarCode;
    query.sessionId = *sessionId;
    query.question = text;
    query.webSearch = options.isNetworkEnabled;
    query.enableThinking = options.isThinking;
    query.enableAgent = options.isAgentEnabled;
    if (!fromSuggestion) {
        query.fileIds = files.uploadIds;
        query.resourceFilelds = files.resourceIds;
    }
    const quint64 generation = beginRequest();
    // Started before the request is awaited, so the time to get a connection counts towards the
    // limit as well as the time to the first event.
    startTimeout();
    co_await requestDialogue(std::move(query), generation);
}

// Drops the running stream and hands out a new number. If the number was 4, a request still
// waiting with 4 finds 5 on its return and ends without touching the new answer.
quint64 ChatMessageCubit::beginRequest()
{
    cancelSubscription();
    return ++m_generation;
}

QCoro::Task<> ChatMessageCubit::requestDialogue(AIDialogueQuery query, quint64 generation)
{
    const auto alive = lifetime();
    const std::shared_ptr<AiChatRepository> repository = m_repository;
    const bool loggedIn = m_isLoggedIn;
    const Result<DialogueEventStream> result = co_await repository->dialogueStream(query, loggedIn);
    // A stream for an answer that has already ended goes unread with `result`.
    if (!alive || isClosed() || generation != m_generation)
        co_return;
    if (result.isSuccess())
        listenTo(result.data(), generation);
    else
        handleError(result.error().message);
}

// The counterpart of requestDialogue() for an answer that is already being made under a task id.
// It ends in listenTo() too, so a resumed answer passes through the same event handling, staging
// and stale-request check.
QCoro::Task<> ChatMessageCubit::requestResume(QString taskId, quint64 generation)
{
    const auto alive = lifetime();
    const std::shared_ptr<AiChatRepository> repository = m_repository;
    const QString code = m_avatarCode;
    ResumeStreamRequest request;
    request.taskId = taskId;
    const Result<DialogueEventStream> result = co_await repository->resumeStream(code, request);
    if (!alive || isClosed() || generation != m_generation)
        co_return;
    if (result.isSuccess())
        listenTo(result.data(), generation);
    else
        handleError(result.error().message);
}

// Takes over the stream: the old one is let go, the new one is held in m_stream, and both signals
// are bound to the generation so that a late signal is ignored. The signals must be connected
// before start().
void ChatMessageCubit::listenTo(DialogueEventStream stream, quint64 generation)
{
    cancelSubscription();
    m_stream = stream;
    connect(stream.get(), &DialogueSSEProcessor::event, this, [this, generation](const DialogueSSEEvent &event) {
        if (generation == m_generation)
            handleEvent(event);
    });
    // An event that completes the answer has already disconnected this stream, so the signal
    // matters for a stream that ends without such an event: its answer is completed here, with no
    // server id.
    connect(stream.get(), &DialogueSSEProcessor::done, this, [this, generation] {
        if (generation != m_generation)
            return;
        handleStreamDone();
        resetTimeout();
    });
    // Before start(): a body already buffered may be read inside it.
    publish(current().copyWith({.messagesStatus = ChatMessageStatus::streaming, .canStop = true}));
    // The `stream` parameter holds a reference of its own. If an event read inside start() ends
    // the answer and m_stream is dropped, the processor still lives until this call returns.
    stream->start();
}

void ChatMessageCubit::cancelSubscription()
{
    if (!m_stream)
        return;
    // Disconnected before the reference goes, so nothing the stream emits while ending comes back
    // here. The member is emptied before the local copy is destroyed, so a nested call finds no
    // stream and returns.
    disconnect(m_stream.get(), nullptr, this, nullptr);
    // The last reference going cancels the stream, also inside its own signal.
    DialogueEventStream stream = std::move(m_stream);
    m_stream.reset();
}

// The state to build a change on: staged changes are included, and a staged answer first takes its
// waiting parts without the delay for large answers. The reference is good until the next stage()
// or publish(); copy what must last longer.
const ChatMessageState &ChatMessageCubit::current()
{
    putAnswerParts();
    return staged();
}

void ChatMessageCubit::forgetAnswer()
{
    // Goes first because it needs the answer's id and items, which are cleared below. Callers that
    // still want the text or items, as handleError() does, must copy them before calling this.
    putAnswerParts();
    m_partsDue.stop();
    m_answerId.reset();
    m_answerText.clear();
    m_thinkingText.clear();
    m_items.clear();
    // Both maps hold positions in m_items, so they have to be emptied together with it.
    m_toolItemByMsgId.clear();
    m_toolItemsByCallId.clear();
}

// Limits the wait for the first event. Running out ends the answer through stopStreaming(), which
// replaces its text with the timeout message. A previous wakeup is dropped first, so one limit
// runs at a time.
void ChatMessageCubit::startTimeout()
{
    resetTimeout();
    m_timeout = m_clock->callAt(m_clock->elapsedMs() + kFirstEventTimeoutMs,
                                [this] { stopStreaming(timeoutText(), ChatMessageStatus::timeout); });
}

void ChatMessageCubit::resetTimeout() { m_timeout.reset(); }

// Whatever its type, even a heartbeat, the first event lifts the limit, and it is not set again
// for pauses later in the stream. An exception while applying an event ends the answer as failed,
// with no text shown to the user.
void ChatMessageCubit::handleEvent(const DialogueSSEEvent &event)
{
    resetTimeout();
    try {
        applyEvent(event);
    } catch (...) {
        logFailure("dialogue event failed:", std::current_exception());
        handleError(QString());
    }
}

void ChatMessageCubit::applyEvent(const DialogueSSEEvent &event)
{
    const QString content = event.content().value_or(QString());
    switch (event.type) {
    case DialogueSSEEventType::connected:
        // The id the server names replaces the one in the state. It is staged with the marker for
        // no message, so the change index of answer text in the same batch is kept.
        if (event.sessionId && !event.sessionId->isEmpty())
            stage(current().copyWith({.sessionId = *event.sessionId}), kNoMessageChanged);
        break;
    case DialogueSSEEventType::agentThinking:
        handleAgentThinking(content);
        break;
    case DialogueSSEEventType::dialogueStart:
        updateAssistantMessage({.status = ChatMessageStatus::streaming});
        break;
    case DialogueSSEEventType::messageContent:
        handleMessageContent(content);
        break;
    case DialogueSSEEventType::imageContent:
        handleImageContent(event.data.toString());
        break;
    case DialogueSSEEventType::complete:
    case DialogueSSEEventType::dialogueComplete:
        // Both completing types end the answer in the same way and pass on the server's message
        // id, which a later rating uses.
        handleStreamDone(event.messageId);
        break;
    case DialogueSSEEventType::mcpData:
        qCDebug(app::lcTrace).noquote() << "📡 SSE MCP data received:" << event.data.toString().size() << "chars";
        break;
    case DialogueSSEEventType::error:
        handleError(QString());
        break;
    case DialogueSSEEventType::toolCall:
        handleToolCall(event.data);
        break;
    case DialogueSSEEventType::toolOutput:
        handleToolOutput(event.data);
        break;
    case DialogueSSEEventType::agentDailyLimitReached:
        // The notice takes the place of the answer's text and the answer is marked as failed,
        // while the conversation itself becomes cancelled. `content` was copied out of the event
        // before the switch, so it is still there for the toast after the stream has been let go.
        stopStreaming(content, ChatMessageStatus::error);
        ToastUtil::showError(content);
        break;
    case DialogueSSEEventType::status:
    case DialogueSSEEventType::messageStart:
    case DialogueSSEEventType::messageChunk:
    case DialogueSSEEventType::messageComplete:
    case DialogueSSEEventType::heartbeat:
        break;
    }
}

// Changes the answer in the staged state and leaves publishing to the queued flush. It reads
// staged() rather than current(): current() would put the parts for each event and undo the
// batching. Without an answer, or with its message no longer in the list, nothing is staged.
void ChatMessageCubit::updateAssistantMessage(ChatMessage::Changes changes)
{
    if (!m_answerId)
        return;
    ChatMessageList messages = staged().messages;
    const qsizetype i = messages.lastIndexOfId(*m_answerId);
    if (i < 0)
        return;
    messages.replace(i, messages[i].copyWith(std::move(changes)));
    stage(staged().copyWith({.messages = std::move(messages), .bumpScroll = true}), int(i));
}

// Puts the answer's text and parts into the staged answer: once per batch of events, and for
// a large answer (whose parts cost their number to put) at most every kLargeAnswerPutMs
// unless `now`, so a trickle of events costs no more than a burst.
void ChatMessageCubit::putAnswerParts(bool now)
{
    if (!m_partsChanged)
        return;
    // Size is the larger of the number of items and the longest call or output list of a tool item
    // touched since the last put. Above the limit, a put that comes 30 ms after the last one waits
    // kLargeAnswerPutMs - 30 on the timer; requests meanwhile rely on that timer. The very first
    // put has no earlier time and does not wait.
    if (!now && std::max(m_items.size(), m_largestTouchedTool) > kPartsPerBatch && m_lastPut.isValid()) {
        if (m_partsDue.isActive())
            return;
        const qint64 wait = kLargeAnswerPutMs - m_lastPut.elapsed();
        if (wait > 0) {
            m_partsDue.start(int(wait));
            return;
        }
    }
    m_partsDue.stop();
    m_lastPut.start();
    m_partsChanged = false;
    m_largestTouchedTool = 0;
    // Remembers whether answer text has arrived since the last put. Thinking, images and tools
    // change the items alone, and the message's content is then left as it is.
    const bool textChanged = std::exchange(m_textChanged, false);
    if (!m_answerId || !m_staged)
        return;
    closeTextItem();
    // Writes straight into the staged list and bypasses stage(), so no flush is queued and the
    // change index is not touched: the event or timer that led here has to have recorded the
    // answer's index.
    ChatMessageList &messages = m_staged->messages;
    const qsizetype i = messages.lastIndexOfId(*m_answerId);
    if (i < 0)
        return;
    ChatMessage::Changes changes{.contentItems = m_items};
    if (textChanged)
        changes.content = m_answerText;
    messages.replace(i, messages[i].copyWith(std::move(changes)));
}

void ChatMessageCubit::putDueParts()
{
    if (!m_partsChanged || !m_answerId)
        return;
    // The flush that put the parts off has published the staged state, so the published one is
    // staged again to have something to write into. That also queues a flush, which finds the
    // stage empty because this method flushes directly.
    if (!m_staged) {
        const qsizetype i = state().messages.lastIndexOfId(*m_answerId);
        if (i < 0)
            return;
        stage(state(), int(i));
    }
    putAnswerParts();
    flushStaged();
}

// The last item, when it is the growing text or thinking, takes its text so far.
void ChatMessageCubit::closeTextItem()
{
    // The growing item stays empty while chunks are added to one string, and gets its text here,
    // before a put or before another item follows it. Once it is no longer last this method cannot
    // reach it, so it has to be called before each append.
    if (m_items.isEmpty())
        return;
    const MessageContentType type = m_items.constLast().type;
    if (type == MessageContentType::text)
        m_items.last().text = m_answerText;
    else if (type == MessageContentType::thinking)
        m_items.last().text = m_thinkingText;
}

void ChatMessageCubit::handleAgentThinking(const QString &text)
{
    if (!m_answerId)
        return;
    m_thinkingText += text;
    // Successive thinking chunks share one item; a new one starts after an item of another kind,
    // so the parts keep the order in which they arrived.
    if (m_items.isEmpty() || m_items.constLast().type != MessageContentType::thinking) {
        closeTextItem();
        m_items.append(textItem(MessageContentType::thinking, QString()));
    }
    m_partsChanged = true;
    updateAssistantMessage({.status = ChatMessageStatus::thinking});
}

void ChatMessageCubit::handleMessageContent(const QString &text)
{
    m_answerText += text;
    if (m_items.isEmpty() || m_items.constLast().type != MessageContentType::text) {
        closeTextItem();
        m_items.append(textItem(MessageContentType::text, QString()));
    }
    // Marked before the update below, which stages the status; the flush that it queues then finds
    // the changed parts and puts them.
    m_partsChanged = true;
    m_textChanged = true;
    updateAssistantMessage({.status = ChatMessageStatus::streaming});
}

void ChatMessageCubit::handleImageContent(const QString &address)
{
    if (!m_answerId || address.isEmpty())
        return;
    closeTextItem();
    MessageContentItem item;
    item.type = MessageContentType::image;
    item.imageUrl = address;
    m_items.append(item);
    m_partsChanged = true;
    updateAssistantMessage({.status = ChatMessageStatus::streaming});
}

// Only tool items group calls (by msgId): a call without msgId must not land in a text item.
qsizetype ChatMessageCubit::toolItemFor(const std::optional<QString> &msgId)
{
    // A missing msgId is a key of its own, so calls without one share a single tool item. The
    // positions stored here stay valid because items are appended and never removed until the
    // whole answer is forgotten.
    const auto found = m_toolItemByMsgId.find(msgId);
    if (found != m_toolItemByMsgId.end())
        return found->second;
    closeTextItem();
    MessageContentItem item;
    item.type = MessageContentType::tool;
    item.msgId = msgId;
    item.toolCalls = QList<ToolCallEventData>();
    m_items.append(item);
    const qsizetype at = m_items.size() - 1;
    m_toolItemByMsgId.emplace(msgId, at);
    // A new item has no callId yet and is filed under the empty key. The map thus lists each tool
    // item under its present callId, and setToolItemCallId() moves it from there.
    m_toolItemsByCallId[std::nullopt].insert(at);
    return at;
}

// Moves the item from its old callId to the new one. If item 2 was under "a" and a call "b" joins
// it, the map then holds 2 under "b", and a later output for "a" no longer finds it. Sets left
// empty are removed, because handleToolOutput() takes the first element of a set it finds without
// checking.
void ChatMessageCubit::setToolItemCallId(qsizetype item, const std::optional<QString> &callId)
{
    MessageContentItem &tool = m_items[item];
    if (auto it = m_toolItemsByCallId.find(tool.callId); it != m_toolItemsByCallId.end()) {
        it->second.erase(item);
        if (it->second.empty())
            m_toolItemsByCallId.erase(it);
    }
    tool.callId = callId;
    m_toolItemsByCallId[callId].insert(item);
}

void ChatMessageCubit::handleToolCall(const SSEData &data)
{
    const ToolCallEventData *call = data.toolCall();
    if (!m_answerId || !call)
        return;
    const qsizetype at = toolItemFor(call->msgId);
    m_items[at].toolCalls->append(*call);
    // One tool item with a long list of calls is as costly to put as many items, so its length
    // counts towards the limit for large answers.
    m_largestTouchedTool = std::max(m_largestTouchedTool, m_items[at].toolCalls->size());
    // A call without a callId leaves the item's latest one.
    if (call->callId || m_items[at].toolCalls->size() == 1)
        setToolItemCallId(at, call->callId);
    m_partsChanged = true;
    updateAssistantMessage({.status = ChatMessageStatus::streaming});
}

// An output belongs to the first tool item whose latest call it answers.
void ChatMessageCubit::handleToolOutput(const SSEData &data)
{
    const ToolOutputEventData *output = data.toolOutput();
    if (!m_answerId || !output)
        return;
    const auto found = m_toolItemsByCallId.find(output->callId);
    if (found != m_toolItemsByCallId.end()) {
        MessageContentItem &item = m_items[*found->second.begin()];
        if (!item.toolOutputs)
            item.toolOutputs = QList<ToolOutputEventData>();
        item.toolOutputs->append(*output);
        m_largestTouchedTool = std::max(m_largestTouchedTool, item.toolOutputs->size());
        m_partsChanged = true;
    }
    updateAssistantMessage({.status = ChatMessageStatus::streaming});
}

// Completes the answer from the gathered text and items. They are read into the message list
// before forgetAnswer() clears them, and that list is what gets published. Without a current
// answer the conversation is still marked as completed.
void ChatMessageCubit::handleStreamDone(std::optional<QString> messageId)
{
    resetTimeout();
    ChatMessageList messages = current().messages;
    if (m_answerId) {
        if (const qsizetype i = messages.lastIndexOfId(*m_answerId); i >= 0) {
            messages.replace(i, messages[i].copyWith({.content = m_answerText,
                                                      .status = ChatMessageStatus::completed,
                                                      .serverMessageId = messageId,
                                                      .contentItems = m_items}));
        }
    }
    forgetAnswer();
    cancelSubscription();
    publish(current().copyWith(
        {.messages = messages, .messagesStatus = ChatMessageStatus::completed, .canStop = false}));
    // Suggestions follow from the last thing the user wrote. The search runs backwards; messages
    // for attached files have empty text but precede their question, so the question is found
    // first.
    QString question;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->role == ChatMessageRole::user) {
            question = it->content;
            break;
        }
    }
    fetchPresetQuestionsDetached(question);
}

// Keeps what the answer has received so far and changes its status alone. An empty `text` means a
// failure without a toast or error message. The next suggestions are asked for with the partial
// answer, which is copied because forgetAnswer() clears it.
void ChatMessageCubit::handleError(const QString &text)
{
    resetTimeout();
    ChatMessageList messages = current().messages;
    const QString answerText = m_answerText;
    if (m_answerId) {
        if (const qsizetype i = messages.lastIndexOfId(*m_answerId); i >= 0)
            messages.replace(i, messages[i].copyWith({.status = ChatMessageStatus::error}));
    }
    forgetAnswer();
    cancelSubscription();
    // Makes a request still waiting for its stream stale, so it cannot start listening for an
    // answer that has already failed.
    ++m_generation;
    publish(current().copyWith({.messages = messages, .messagesStatus = ChatMessageStatus::error, .canStop = false}));
    if (!text.isEmpty()) {
        ToastUtil::showError(text);
        publish(current().copyWith({.errorMessage = text}));
    }
    fetchPresetQuestionsDetached(answerText);
}

// Ends the answer early. Without a reason the received text stays and the message is cancelled;
// with one, the reason replaces the text. A timeout gives the message the timeout text and status,
// while the conversation as a whole is cancelled. The raised generation also stops a request whose
// stream has not arrived yet.
void ChatMessageCubit::stopStreaming(std::optional<QString> reason, std::optional<ChatMessageStatus> status)
{
    resetTimeout();
    cancelSubscription();
    ++m_generation;
    ChatMessageList messages = current().messages;
    if (m_answerId) {
        if (const qsizetype i = messages.lastIndexOfId(*m_answerId); i >= 0) {
            ChatMessage::Changes changes{.status = status.value_or(ChatMessageStatus::cancelled)};
            if (reason)
                changes.content = *reason;
            messages.replace(i, messages[i].copyWith(std::move(changes)));
        }
    }
    forgetAnswer();
    publish(current().copyWith({.messages = messages, .messagesStatus = ChatMessageStatus::cancelled, .canStop = false}));
    fetchPresetQuestionsDetached(reason.value_or(QString()));
}

void ChatMessageCubit::fetchPresetQuestionsDetached(QString question)
{
    sink(fetchPresetQuestions(std::move(question)), "suggested questions failed:");
}

// A failed reply changes nothing: suggestions are an extra, so no error is shown and those on
// screen stay.
QCoro::Task<> ChatMessageCubit::fetchPresetQuestions(QString question)
{
    const auto alive = lifetime();
    const std::shared_ptr<AiChatRepository> repository = m_repository;
    PresetQuestionsRequest request;
    request.avatarCode = m_avatarCode;
    request.question = question;
    const Result<QStringList> result = co_await repository->generatePresetQuestionsByQuestion(request);
    if (!alive || !result.isSuccess())
        co_return;
    publish(current().copyWith({.presetQuestions = QList<QString>(result.data()), .bumpScroll = true}));
}

void ChatMessageCubit::startNewConversation()
{
    // Reads the session before it is cleared below.
    sink(stopAudio(), "speech stop failed:");
    resetTimeout();
    cancelSubscription();
    ++m_generation;
    forgetAnswer();
    // Reports from the player name no message, so forgetting the id keeps late ones from being
    // applied to the new conversation.
    m_speechMessageId.reset();
    publish(ChatMessageState::initial());
    fetchPresetQuestionsDetached(QString());
}

void ChatMessageCubit::close()
{
    if (isClosed())
        return;
    resetTimeout();
    cancelSubscription();
    ++m_generation;
    forgetAnswer();
    // The stop copies what it needs before it waits; it may outlive the holder.
    sink(stopAudio(), "speech stop on close failed:");
    // The base closes last, because both forgetAnswer() and stopAudio() still work on the state.
    // Their order against the raised generation ensures that requests still waiting find
    // themselves stale.
    BaseCubit::close();
}

// ---- history ----------------------------------------------------------------------

QCoro::Task<> ChatMessageCubit::loadHistorySession(QString sessionId, bool isInitialLoad)
{
    const auto alive = lifetime();
    // Before the publish below: the stop reads the session id from the state, and it has to be
    // that of the conversation being left.
    sink(stopAudio(), "speech stop failed:");
    resetTimeout();
    cancelSubscription();
    // Kept for the rest of this load and compared after each wait. Sending a question, starting a
    // new conversation or loading another history raises the number, and this load then ends
    // without publishing.
    const quint64 generation = ++m_generation;
    forgetAnswer();
    m_speechMessageId.reset();
    publish(current().copyWith({.messages = ChatMessageList(),
                                .messagesStatus = ChatMessageStatus::idle,
                                .canStop = false,
                                .sessionId = sessionId,
                                .errorMessage = ChatMessageState::noError()}));

    const std::shared_ptr<AiChatRepository> repository = m_repository;
    const QString code = m_avatarCode;
    SAADialogueHistoryQuery query;
    query.sessionId = sessionId;
    Result<SAADialogueHistoryResponse> result = co_await repository->getSAAHistory(code, query);
    // Another conversation took the screen meanwhile: this one is not shown any more.
    if (!alive || generation != m_generation)
        co_return;
    if (result.isFailure()) {
        publish(current().copyWith({.errorMessage = historyFailedText(result.error().message)}));
        co_return;
    }
    // Only the streaming task is read after the conversion: the parsed reply goes before the
    // screen makes its rows. The messages are made on a worker, in memory of their own, so a
    // long history leaves no holes between them when the reply's memory goes back. The last
    // screen's messages come first and are shown while the rest are made.
    SAADialogueHistoryResponse history;
    // Copied before the reply is moved away on the next line; resuming the stream at the very end
    // needs it.
    history.streamingTask = result.data().streamingTask;
    auto reply = std::make_shared<SAADialogueHistoryResponse>(std::move(result.data()));
    result.data() = SAADialogueHistoryResponse();
    const QDateTime now = QDateTime::currentDateTime();
    QFuture<HistoryTail> tailing = runInBackground([reply, now] { return convertHistoryTail(*reply, now, kFirstScreenMessages); });
    HistoryTail tail = co_await tailing;
    if (!alive || generation != m_generation)
        co_return;
    // With nothing before the tail, the tail is the whole history and the complete list follows
    // shortly, so this intermediate publish is left out.
    if (tail.kept > 0)
        publish(current().copyWith({.messages = ChatMessageList(tail.messages)}));
    QFuture<ChatMessageList> converting = runInBackground([reply, now, tail = std::move(tail)]() mutable {
        ChatMessageList converted(convertHistoryBefore(*reply, now, tail));
        reply.reset();
        tail = HistoryTail();
        return converted;
    });
    // The worker has its own reference. Letting go of this one keeps the waiting frame from
    // holding the parsed reply alive for the length of the conversion.
    reply.reset();
    ChatMessageList messages = co_await converting;
    // The future holds the list too: a change of the shown list would copy it all.
    converting = QFuture<ChatMessageList>();
    // What reading a long history took and let go of goes back to the system.
    if (messages.size() >= kLongHistory)
        giveBackFreedMemorySoon();
    // Tested after the memory has been given back, since a load that is no longer wanted has used
    // that memory all the same.
    if (!alive || generation != m_generation)
        co_return;
    publish(current().copyWith({.messages = std::move(messages)}));

    // The list is published first and the scroll is bumped after a delay, in a publish of its own.
    // Resuming comes last and is reached if no other request has begun during the wait.
    ClockWait settle(m_clock, isInitialLoad ? kInitialScrollDelayMs : kScrollDelayMs);
    co_await settle;
    if (!alive || generation != m_generation)
        co_return;
    publish(current().copyWith({.bumpScroll = true}));
    resumeStreamingIfNeeded(history);
}

// Joins neighbouring text parts and splits them at images, in the order given: "a", "b", an image,
// "c" become "ab", the image, "c". Texts are decoded before joining, and backticks and outer
// blanks are taken off image addresses. Parts of other types or without a value are skipped and do
// not split the text.
QList<MessageContentItem> ChatMessageCubit::processHistoryContents(const QList<SAAMultiModalContent> &contents)
{
    QList<MessageContentItem> items;
    QString pending;
    for (const SAAMultiModalContent &part : contents) {
        const QString type = part.type.value_or(QString());
        if (type == QLatin1String("image") && part.url && !part.url->isEmpty()) {
            if (!pending.isEmpty()) {
                items.append(textItem(MessageContentType::text, pending));
                pending.clear();
            }
            MessageContentItem image;
            image.type = MessageContentType::image;
            image.imageUrl = QString(*part.url).remove(QLatin1Char('`')).trimmed();
            items.append(image);
        } else if (type == QLatin1String("text") && part.text && !part.text->isEmpty()) {
            pending += decodeHtmlEntities(*part.text);
        }
    }
    if (!pending.isEmpty())
        items.append(textItem(MessageContentType::text, pending));
    return items;
}

namespace {

// A copy of its own: the kept messages hold no text of the parsed reply, whose memory is
// then given back whole (a long history's reply is several times the size of its messages).
QString ownCopy(const QString &text) { return QString(text.constData(), text.size()); }

std::optional<QString> ownCopy(const std::optional<QString> &text)
{
    return text ? std::optional<QString>(ownCopy(*text)) : std::nullopt;
}

}  // namespace

namespace {

// The list, or none, without a copy: iterating a copy would copy every element, as the copy
// shares them with the list it came from.
template <typename T>
const QList<T> &listOr(const std::optional<QList<T>> &list)
{
    // Static, so the reference returned for a missing list stays valid. Otherwise the reference
    // points into the caller's object, which must outlive the loop over it.
    static const QList<T> none;
    return list ? *list : none;
}

// Whether processHistoryContents() gives any item, without making them.
bool hasHistoryContent(const QList<SAAMultiModalContent> &contents)
{
    // Has to agree with processHistoryContents(): the tail is counted with this test, while
    // messages are made with that method. A difference would shift the numbers given to the tail's
    // messages. Text without "&" holds no entity and needs no decoding to be known as non-empty.
    for (const SAAMultiModalContent &part : contents) {
        if (part.type == QLatin1String("image") && part.url && !part.url->isEmpty())
            return true;
        if (part.type == QLatin1String("text") && part.text && !part.text->isEmpty()
            && (!part.text->contains(QLatin1Char('&')) || !decodeHtmlEntities(*part.text).isEmpty()))
            return true;
    }
    return false;
}

// Appends the messages of the views at positions [from, to) counted over every turn;
// `converted` is the number of messages before the first of them.
void convertViews(const SAADialogueHistoryResponse &history, const QDateTime &now, qsizetype from, qsizetype to,
                  int converted, QList<ChatMessage> &messages)
{
    // Positions count all views, also those that make no message. With turns of 3 and 4 views and
    // the range [5, 7), the first turn is stepped over at once, positions 3 and 4 are passed in
    // the second, and 5 and 6 are converted. A following turn starts at 7 and ends the loop.
    qsizetype at = 0;
    for (const SAADialogueTurn &turn : listOr(history.turns)) {
        if (at >= to)
            break;
        const QList<SAADialogueMessageView> &views = listOr(turn.messages);
        if (at + views.size() <= from) {
            at += views.size();
            continue;
        }
        const QDateTime time = turnTime(turn.startedAt, now);
        for (const SAADialogueMessageView &view : views) {
            const qsizetype position = at++;
            if (position < from || position >= to || !view.contents)
                continue;
            QList<MessageContentItem> items = ChatMessageCubit::processHistoryContents(*view.contents);
            if (items.isEmpty())
                continue;
            for (MessageContentItem &item : items) {
                item.text = ownCopy(item.text);
                item.imageUrl = ownCopy(item.imageUrl);
            }
            ChatMessage message;
            // The running number goes into the id, so a message converted with the tail must get
            // the same number as in a full conversion; the caller passes the count of messages
            // before the range for that reason.
            message.id = ownCopy(ChatMessage::historyId(view.messageId, converted));
            // Any role other than "user", a missing one included, counts as the assistant's.
            message.role = view.role == QLatin1String("user") ? ChatMessageRole::user : ChatMessageRole::assistant;
            // The plain content joins the texts of the items; images add nothing to it.
            for (const MessageContentItem &item : items)
                message.content += item.text.value_or(QString());
            message.status = ChatMessageStatus::completed;
            message.timestamp = time;
            message.ratingStatus = view.ratingType == 1    ? MessageRatingStatus::liked
                                   : view.ratingType == -1 ? MessageRatingStatus::disliked
                                                           : MessageRatingStatus::none;
            // The same text as the id when there is one (shared, not copied again).
            message.serverMessageId = view.messageId && !view.messageId->isEmpty() ? std::optional<QString>(message.id)
                                                                                  : view.messageId;
            message.contentItems = std::move(items);
            messages.append(std::move(message));
            ++converted;
        }
    }
}

}  // namespace

QList<ChatMessage> ChatMessageCubit::convertHistory(const SAADialogueHistoryResponse &history, const QDateTime &now)
{
    QList<ChatMessage> messages;
    // The largest possible end leaves the range open, so each turn is visited, and numbering
    // starts at 0.
    convertViews(history, now, 0, std::numeric_limits<qsizetype>::max(), 0, messages);
    return messages;
}

// Finds where the last `count` messages begin without converting the earlier ones. With five
// views, of which 0, 1, 3 and 4 make messages, and a count of 2, the window ends as 3 and 4:
// `view` is 3, `kept` is 2, and the views in [3, 5) are converted with numbers from 2 on.
ChatMessageCubit::HistoryTail ChatMessageCubit::convertHistoryTail(const SAADialogueHistoryResponse &history,
                                                                   const QDateTime &now, int count)
{
    // Positions of the views that make a message, the last `count` of them at most.
    std::deque<qsizetype> last;
    int kept = 0;
    qsizetype at = 0;
    for (const SAADialogueTurn &turn : listOr(history.turns)) {
        for (const SAADialogueMessageView &view : listOr(turn.messages)) {
            if (view.contents && hasHistoryContent(*view.contents)) {
                last.push_back(at);
                ++kept;
                if (qsizetype(last.size()) > count)
                    last.pop_front();
            }
            ++at;
        }
    }
    HistoryTail tail;
    // An empty window puts the start at the end of the history: the tail's range is then empty,
    // and convertHistoryBefore() covers the whole of it.
    tail.view = last.empty() ? at : last.front();
    tail.kept = kept - int(last.size());
    convertViews(history, now, tail.view, at, tail.kept, tail.messages);
    return tail;
}

QList<ChatMessage> ChatMessageCubit::convertHistoryBefore(const SAADialogueHistoryResponse &history, const QDateTime &now,
                                                          const HistoryTail &tail)
{
    QList<ChatMessage> messages;
    // Room for both halves at once, so the list does not grow in steps. The first half ends at the
    // view where the tail begins, so no message is missing or made twice.
    messages.reserve(tail.kept + tail.messages.size());
    convertViews(history, now, 0, tail.view, 0, messages);
    messages.append(tail.messages);
    return messages;
}

// Continues an answer the server was still making when the history was read. It prepares the state
// as sendMessage() does, but with an empty assistant message and no new question. A missing or
// empty task id means there is nothing to resume.
void ChatMessageCubit::resumeStreamingIfNeeded(const SAADialogueHistoryResponse &history)
{
    const QString taskId = history.streamingTask ? history.streamingTask->taskId.value_or(QString()) : QString();
    if (taskId.isEmpty())
        return;
    const ChatMessage answer = createMessage(QString(), ChatMessageRole::assistant, ChatMessageStatus::thinking);
    ChatMessageList messages = current().messages;
    messages.append(answer);
    publish(current().copyWith({.messages = messages,
                                .messagesStatus = ChatMessageStatus::thinking,
                                .canStop = true,
                                .errorMessage = ChatMessageState::noError(),
                                .bumpScroll = true}));
    forgetAnswer();
    m_answerId = answer.id;
    const quint64 generation = beginRequest();
    startTimeout();
    sink(requestResume(taskId, generation), "resume failed:");
}

// ---- ratings ----------------------------------------------------------------------

QCoro::Task<> ChatMessageCubit::rateMessage(QString messageId, MessageRatingStatus ratingStatus)
{
    const auto alive = lifetime();
    const ChatMessageList &messages = current().messages;
    const int i = int(messages.indexOfId(messageId));
    // A copy, because the publish below replaces the list that `messages` refers to. An unknown id
    // yields a placeholder; the request then carries the id as given.
    const ChatMessage message = i >= 0 ? messages[i] : ChatMessage::placeholder();
    const MessageRatingStatus previous = message.ratingStatus;
    MessageRateRequest request;
    // The server knows its own id for the message; an answer that ended without one is rated under
    // its local id.
    request.messageId = message.serverMessageId.value_or(messageId);
    if (ratingStatus == MessageRatingStatus::liked)
        request.action = MessageAction::like;
    else if (ratingStatus == MessageRatingStatus::disliked)
        request.action = MessageAction::dislike;
    // Shown before the server replies, and taken back below if it refuses. For a guest the rating
    // ends here, in the shown list alone.
    publish(current().copyWith({.messages = withRating(current().messages, messageId, ratingStatus)}), i);
    if (!m_isLoggedIn)
        co_return;

    const std::shared_ptr<AiChatRepository> repository = m_repository;
    const QString code = m_avatarCode;
    QString failure;
    try {
        const Result<bool> result = co_await repository->rateMessage(code, request);
        if (!alive || result.isSuccess())
            co_return;
        failure = rateFailedText(result.error().message);
    } catch (...) {
        if (!alive)
            co_return;
        failure = rateThrewText(errorText(std::current_exception()));
    }
    // The old rating is set in the list as it is now, not in the one from before the wait, so
    // messages that arrived meanwhile are kept.
    publish(current().copyWith(
        {.messages = withRating(current().messages, messageId, previous), .errorMessage = failure}));
}

// ---- speech -----------------------------------------------------------------------

void ChatMessageCubit::updateMessageAudioStatus(const QString &messageId, AudioPlaybackStatus status)
{
    if (status == AudioPlaybackStatus::loading)
        m_speechMessageId = messageId;
    const bool exclusive = status == AudioPlaybackStatus::playing || status == AudioPlaybackStatus::loading;
    ChatMessageList messages = current().messages;
    int changed = -1;
    int count = 0;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &m = messages[i];
        std::optional<AudioPlaybackStatus> next;
        if (m.id == messageId)
            next = status;
        else if (exclusive && m.audioPlaybackStatus != AudioPlaybackStatus::idle)
            next = AudioPlaybackStatus::idle;
        if (next && *next != m.audioPlaybackStatus) {
            messages.replace(i, m.copyWith({.audioPlaybackStatus = *next}));
            changed = int(i);
            ++count;
        }
    }
    // Publishes nothing if no status differs. If one message was playing and another starts
    // loading, two have changed and no single index is given.
    if (count > 0)
        publish(current().copyWith({.messages = messages}), count == 1 ? changed : -1);
}

QCoro::Task<> ChatMessageCubit::playAudioForMessage(QString messageId, QString text)
{
    const auto alive = lifetime();
    try {
        const std::optional<QString> sessionId = co_await ensureSession(QString());
        if (!alive)
            co_return;
        // Set before the waits below, so the message shows its loading state at once and reports
        // arriving during them are directed to it.
        updateMessageAudioStatus(messageId, AudioPlaybackStatus::loading);
        co_await stopAudio();
        if (!alive)
            co_return;
        ClockWait pause(m_clock, kSpeechRestartDelayMs);
        co_await pause;
        if (!alive || !m_audio)
            co_return;
        // Everything used from here on is copied into the frame, and no member is touched after
        // these waits, so they need no further check that the holder is alive.
        const std::shared_ptr<AudioPlayService> audio = m_audio;
        const QString code = m_avatarCode;
        const bool loggedIn = m_isLoggedIn;
        const QString session = sessionId.value_or(QString());
        co_await audio->configureBackgroundPlayback(true);
        co_await audio->setAudioSessionActive(true);
        co_await audio->playTextToVoice(code, loggedIn, session, text, TtsRequestType::single);
    } catch (...) {
        logFailure("read-aloud ended:", std::current_exception());
    }
}

QCoro::Task<> ChatMessageCubit::pauseAudioForMessage()
{
    return callPlayer(m_audio, &AudioPlayService::pause, "pause failed:");
}

QCoro::Task<> ChatMessageCubit::resumeAudioForMessage()
{
    return callPlayer(m_audio, &AudioPlayService::resume, "resume failed:");
}

// QCoro runs a task at once up to its first wait, so callers can start this and change the session
// in the next statement. Local playback stops first, then the server is told. Without a session or
// a player neither is done.
QCoro::Task<> ChatMessageCubit::stopAudio()
{
    // Everything is copied before the first wait: closing runs this on its own.
    const std::optional<QString> sessionId = current().sessionId;
    if (!sessionId || sessionId->isEmpty() || !m_audio)
        co_return;
    const std::shared_ptr<AudioPlayService> audio = m_audio;
    const std::shared_ptr<AiChatRepository> repository = m_repository;
    const QString code = m_avatarCode;
    StopTextToVoiceRequest request;
    request.sessionId = *sessionId;
    co_await audio->stop();
    co_await repository->stopTextToVoice(code, request);
}

void ChatMessageCubit::handleAudioStatusChanged(AudioPlaybackStatus status)
{
    if (m_speechMessageId && !m_speechMessageId->isEmpty())
        updateMessageAudioStatus(*m_speechMessageId, status);
}

// The player's error text is not passed on to the user; the message just takes the error status.
// As with status reports, nothing happens when no message is being read aloud.
void ChatMessageCubit::handleAudioError(const QString &)
{
    if (m_speechMessageId && !m_speechMessageId->isEmpty())
        updateMessageAudioStatus(*m_speechMessageId, AudioPlaybackStatus::error);
}

}  // namespace app
