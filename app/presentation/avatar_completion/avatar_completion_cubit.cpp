/*
 * Runs a streamed dialogue one turn at a time and publishes each change as a new state.
 * startQuestionnaire adds an empty answer bubble, sends the request and hands the returned stream
 * to an SSE processor, whose events fill m_buffer and, through updateMessage, the bubble named by
 * m_streamingId. A turn ends in handleDialogueComplete or, when it fails or is stopped, in
 * endTurn; both clear the id and the buffer. Work that resumes later compares its own turn number
 * with m_turn before it touches anything.
 */
#include "app/presentation/avatar_completion/avatar_completion_cubit.h"

#include "app/data/repositories/base_repository.h"

#include <chrono>

namespace app {

namespace {

QString pausedText() { return QStringLiteral("已暂停"); }
QString loadFailedPrefix() { return QStringLiteral("加载失败: "); }

}  // namespace

// Without newContent the old text stays; an empty string that is passed in replaces it.
AvatarCompletionMessage AvatarCompletionMessage::copyWith(ChatMessageStatus newStatus,
                                                          std::optional<QString> newContent) const
{
    AvatarCompletionMessage m = *this;
    m.status = newStatus;
    if (newContent)
        m.content = std::move(*newContent);
    return m;
}

// An unset field means "keep the old value", so a code or intent that was once set cannot be
// cleared through here.
AvatarCompletionState AvatarCompletionState::copyWith(Changes changes) const
{
    AvatarCompletionState s = *this;
    if (changes.avatarCode)
        s.avatarCode = std::move(changes.avatarCode);
    if (changes.userIntent)
        s.userIntent = std::move(changes.userIntent);
    if (changes.isStreaming)
        s.isStreaming = *changes.isStreaming;
    if (changes.messages)
        s.messages = std::move(*changes.messages);
    if (changes.currentStep)
        s.currentStep = *changes.currentStep;
    s.revision = revision + 1;
    return s;
}

AvatarCompletionCubit::AvatarCompletionCubit(std::shared_ptr<PersonalityUserAvatarRepository> repository, QObject *parent)
    : BaseCubit(withRepositories, {repository}, AvatarCompletionState{}, parent), m_repository(std::move(repository))
{
}

AvatarCompletionCubit::~AvatarCompletionCubit()
{
    // Both steps run in the destructor body because the members are still there; the base
    // destructor runs only after they are gone.
    scope().end();
    m_subscription.reset();
}

void AvatarCompletionCubit::close()
{
    // A chatStream call still being awaited then fails its turn check and starts no processor.
    ++m_turn;
    m_subscription.reset();
    BaseCubit::close();
}

QString AvatarCompletionCubit::nextMessageId()
{
    ++m_counter;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The counter keeps two ids apart even within one microsecond: the first reply ends in _2 and
    // the answer bubble after it in _3.
    return QStringLiteral("msg_") + QString::number(qint64(micros)) + QLatin1Char('_') + QString::number(m_counter);
}

QCoro::Task<> AvatarCompletionCubit::initialize(QString avatarCode, QString userIntent)
{
    // Stored before the turn starts, since startQuestionnaire reads both values back from the
    // state.
    emit(state().copyWith({.avatarCode = std::move(avatarCode), .userIntent = std::move(userIntent)}));
    co_await startQuestionnaire();
}

QCoro::Task<> AvatarCompletionCubit::sendReply(QString text)
{
    if (text.trimmed().isEmpty())
        co_return;
    QList<AvatarCompletionMessage> messages = state().messages;
    // The text is copied here because the last line moves it into the request.
    messages.append({nextMessageId(), text, true, ChatMessageStatus::completed});
    emit(state().copyWith({.isStreaming = true, .messages = std::move(messages)}));
    co_await startQuestionnaire(std::move(text));
}

QCoro::Task<> AvatarCompletionCubit::startQuestionnaire(QString reply)
{
    const QString id = nextMessageId();
    // Empty rather than unset: if the turn completes without any content, the bubble is still
    // given an empty text.
    m_buffer = QString();
    // A new turn replaces whatever stream was still running.
    m_subscription.reset();
    const quint64 turn = ++m_turn;
    m_streamingId = id;
    QList<AvatarCompletionMessage> messages = state().messages;
    messages.append({id, QString(), false, ChatMessageStatus::thinking});
    // If the state holds 2, this turn is sent as 3; a stop or an error puts 2 back, while a
    // completed turn leaves 3.
    const int step = state().currentStep + 1;
    emit(state().copyWith({.isStreaming = true, .messages = std::move(messages), .currentStep = step}));

    SoulForgeChatRequest request;
    request.avatarCode = state().avatarCode.value_or(QString());
    request.message = std::move(reply);
    request.currentStep = step;
    request.userIntent = state().userIntent;
    // Taken before the await and kept as a local, so it can be tested even if the holder is gone
    // by then; it must be tested before m_turn, which is a member.
    const auto alive = lifetime();
    try {
        Result<ByteStream> result = co_await m_repository->chatStream(std::move(request));
        if (!alive || turn != m_turn)
            co_return;
        // A failure reported by the repository shows its own message, while a thrown one gets the
        // load-failed prefix.
        if (result.isSuccess())
            startDialogueProcessing(result.data(), turn);
        else
            handleError(result.error().message);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (alive && turn == m_turn)
            handleError(loadFailedPrefix() + text);
    }
}

void AvatarCompletionCubit::startDialogueProcessing(const ByteStream &body, quint64 turn)
{
    // The deleter cancels the processor and leaves its deletion to the event loop, because the
    // last reference may be dropped from inside one of its own signals.
    Subscription processor(DialogueSSEProcessorFactory().createProcessor().release(), [](DialogueSSEProcessor *p) {
        p->cancel();
        p->deleteLater();
    });
    m_subscription.reset();
    try {
        processor->processDialogueStream(body);
    } catch (...) {
        handleError(loadFailedPrefix() + errorText(std::current_exception()));
        return;
    }
    m_subscription = processor;
    DialogueSSEProcessor *p = processor.get();
    // Events of a stream that is no longer the holder's are not read.
    QObject::connect(p, &DialogueSSEProcessor::event, this, [this, p, turn](const DialogueSSEEvent &event) {
        if (m_subscription.get() == p && turn == m_turn)
            handleDialogueEvent(event);
    });
    // The end of the stream completes the turn even if no complete event came before it.
    QObject::connect(p, &DialogueSSEProcessor::done, this, [this, p, turn] {
        if (m_subscription.get() != p || turn != m_turn)
            return;
        m_subscription.reset();
        handleDialogueComplete();
    });
    // Started last, when the processor is already the current one and both signals are connected,
    // so its first event is not lost.
    p->start();
}

void AvatarCompletionCubit::handleDialogueEvent(const DialogueSSEEvent &event)
{
    switch (event.type) {
    case DialogueSSEEventType::connected:
    case DialogueSSEEventType::dialogueStart:
        // Only the status changes here; the text already in the bubble stays.
        if (m_streamingId)
            updateMessage(*m_streamingId, ChatMessageStatus::streaming);
        return;
    case DialogueSSEEventType::agentThinking:
        if (m_streamingId)
            updateMessage(*m_streamingId, ChatMessageStatus::thinking);
        return;
    case DialogueSSEEventType::messageContent:
        if (!m_buffer)
            m_buffer = QString();
        m_buffer->append(event.content().value_or(QString()));
        showBuffer(ChatMessageStatus::streaming);
        return;
    case DialogueSSEEventType::imageContent:
        if (!m_buffer)
            m_buffer = QString();
        // The picture goes into the same buffer as the text and so keeps its place: "Hi" followed
        // by data "x" gives "Hi[IMAGE]x[/IMAGE]".
        m_buffer->append(QStringLiteral("[IMAGE]"));
        m_buffer->append(event.data.isNull() ? QString() : event.data.toString());
        m_buffer->append(QStringLiteral("[/IMAGE]"));
        showBuffer(ChatMessageStatus::streaming);
        return;
    case DialogueSSEEventType::complete:
    case DialogueSSEEventType::dialogueComplete:
        handleDialogueComplete();
        return;
    case DialogueSSEEventType::error:
        handleError(event.error.value_or(QStringLiteral("未知错误")));
        return;
    default:
        return;
    }
}

void AvatarCompletionCubit::showBuffer(ChatMessageStatus status)
{
    if (m_streamingId)
        updateMessage(*m_streamingId, status, m_buffer.value_or(QString()));
}

// May run twice for one turn, on the complete event and again on done. The second time there is no
// streaming id, so no message changes and just the state is emitted again.
void AvatarCompletionCubit::handleDialogueComplete()
{
    if (m_streamingId) {
        const QString id = *m_streamingId;
        updateMessage(id, ChatMessageStatus::completed, m_buffer);
    }
    m_streamingId.reset();
    m_buffer.reset();
    emit(state().copyWith({.isStreaming = false}));
}

void AvatarCompletionCubit::handleError(const QString &text)
{
    m_subscription.reset();
    endTurn(text, ChatMessageStatus::error);
}

void AvatarCompletionCubit::stopStreaming()
{
    m_subscription.reset();
    // The request may still be waiting for its stream, with no subscription to drop yet; the new
    // number makes it return unread.
    ++m_turn;
    endTurn(pausedText(), ChatMessageStatus::cancelled);
}

void AvatarCompletionCubit::endTurn(const QString &text, ChatMessageStatus status)
{
    // A partial answer is kept: "Hello" becomes "Hello", a blank line and the closing text, while
    // an empty buffer gives the closing text alone.
    QString buffer = m_buffer.value_or(QString());
    if (!buffer.isEmpty())
        buffer.append(QStringLiteral("\n\n"));
    buffer.append(text);
    if (m_streamingId)
        updateMessage(*m_streamingId, status, buffer);
    m_streamingId.reset();
    m_buffer.reset();
    emit(state().copyWith({.isStreaming = false, .currentStep = state().currentStep - 1}));
}

// Changes a copy of the list and emits it, so the state moves on even if no message has this id.
void AvatarCompletionCubit::updateMessage(const QString &id, ChatMessageStatus status, std::optional<QString> content)
{
    QList<AvatarCompletionMessage> messages = state().messages;
    // The streamed message is the last one or close to it.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages.at(i).id == id) {
            messages[i] = messages.at(i).copyWith(status, std::move(content));
            break;
        }
    }
    emit(state().copyWith({.messages = std::move(messages)}));
}

}  // namespace app
