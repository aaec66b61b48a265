/*
 * Value types behind the chat pages: messages, the list that holds them, and the page states. A
 * change is made by copyWith, which copies the object and overwrites the fields whose change is
 * set. To keep such copies cheap, ChatMessageList stores messages in blocks of implicitly shared
 * QLists, so replacing one message copies one block, and comparing two lists skips the blocks they
 * still share. Message identifiers are built here from the clock and from counters.
 */
#include "app/data/entity/chat_message.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace app {

namespace {

qint64 nowMicros()
{
    using namespace std::chrono;
    // Wall-clock time, which can repeat or step back, so the identifiers below add a number to it.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Shared by the whole process and atomic, so calls from several threads get different numbers. It
// restarts at 0 with each run; the time part keeps runs apart.
std::atomic<qint64> dialogueCounter{0};

}  // namespace

bool UploadedFileInfo::isImage() const
{
    // Built once, on the first call. Entries are bare lower-case suffixes: "PNG" matches after
    // toLower(), ".png" and "image/png" do not.
    static const QSet<QString> pictures{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                        QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("webp")};
    return pictures.contains(fileType.toLower());
}

MessageContentItem MessageContentItem::copyWith(Changes changes) const
{
    MessageContentItem item = *this;
    // A change that is not set means "keep", so this call can replace the value but not remove it.
    if (changes.toolCalls)
        item.toolCalls = std::move(changes.toolCalls);
    if (changes.toolOutputs)
        item.toolOutputs = std::move(changes.toolOutputs);
    if (changes.callId)
        item.callId = std::move(changes.callId);
    return item;
}

ChatMessage ChatMessage::copyWith(Changes changes) const
{
    ChatMessage message = *this;
    if (changes.content)
        message.content = std::move(*changes.content);
    if (changes.status)
        message.status = *changes.status;
    if (changes.audioPlaybackStatus)
        message.audioPlaybackStatus = *changes.audioPlaybackStatus;
    if (changes.ratingStatus)
        message.ratingStatus = *changes.ratingStatus;
    if (changes.serverMessageId)
        message.serverMessageId = std::move(changes.serverMessageId);
    if (changes.senderAvatarUrl)
        message.senderAvatarUrl = std::move(changes.senderAvatarUrl);
    if (changes.contentItems)
        message.contentItems = std::move(changes.contentItems);
    return message;
}

QString ChatMessage::dialogueId()
{
    // Takes its own number in one atomic step: two calls within the same microsecond end in, say,
    // _7 and _8.
    const qint64 n = ++dialogueCounter;
    return QStringLiteral("msg_%1_%2").arg(nowMicros()).arg(n);
}

QString ChatMessage::groupId(int &counter)
{
    // The caller owns the counter, which runs from 99999 back to 0. Identifiers are thus distinct
    // only within 100000 consecutive calls on one counter.
    counter = (counter + 1) % 100000;
    return QStringLiteral("msg_%1").arg(counter);
}

QString ChatMessage::historyId(const std::optional<QString> &serverId, int converted)
{
    // An empty identifier would not be unique in the list.
    if (serverId && !serverId->isEmpty())
        return *serverId;
    // Messages converted in a batch can share a microsecond, so the caller must pass a different
    // converted number for each.
    return QStringLiteral("hist_%1_%2").arg(nowMicros()).arg(converted);
}

ChatMessage ChatMessage::placeholder()
{
    // Fields not set here, the id among them, keep their declared defaults.
    ChatMessage message;
    message.role = ChatMessageRole::user;
    message.status = ChatMessageStatus::completed;
    message.timestamp = QDateTime::currentDateTime();
    return message;
}

ChatMessageList::ChatMessageList(const QList<ChatMessage> &messages)
{
    // Division rounded up: if kBlock were 4, 9 messages would need (9 + 3) / 4 = 3 blocks, and an
    // empty list none.
    m_blocks.reserve((messages.size() + kBlock - 1) / kBlock);
    // mid() stops at the end of the list, so only the last block can be short. Finding a message
    // by i / kBlock depends on every earlier block being full.
    for (qsizetype from = 0; from < messages.size(); from += kBlock)
        m_blocks.append(messages.mid(from, kBlock));
    m_size = messages.size();
}

ChatMessageList::ChatMessageList(std::initializer_list<ChatMessage> messages)
{
    for (const ChatMessage &message : messages)
        append(message);
}

void ChatMessageList::append(ChatMessage message)
{
    // A new block is opened only when there is none or the last is full, which keeps the earlier
    // blocks full.
    if (m_blocks.isEmpty() || m_blocks.constLast().size() == kBlock) {
        QList<ChatMessage> block;
        block.reserve(kBlock);
        m_blocks.append(std::move(block));
    }
    // If a copy of the list still shares this block, the non-const access detaches it first, so
    // the copy does not see the new message.
    m_blocks.last().append(std::move(message));
    ++m_size;
}

void ChatMessageList::replace(qsizetype i, ChatMessage message)
{
    // i must lie within the list; there is no check. With kBlock 4, index 9 is slot 1 of block 2.
    // Only that block is detached from other copies, and the rest stay shared for differingIndices
    // to skip.
    m_blocks[i / kBlock][i % kBlock] = std::move(message);
}

QList<ChatMessage> ChatMessageList::toList() const
{
    QList<ChatMessage> out;
    out.reserve(m_size);
    for (const QList<ChatMessage> &block : m_blocks)
        out.append(block);
    return out;
}

qsizetype ChatMessageList::indexOfId(const QString &id) const
{
    // Linear scan from the front; if an id occurs twice, the earlier position is returned.
    for (qsizetype i = 0; i < m_size; ++i) {
        if (at(i).id == id)
            return i;
    }
    return -1;
}

qsizetype ChatMessageList::lastIndexOfId(const QString &id) const
{
    // Scans from the end, which finds the later of two equal ids and is quicker for recent
    // messages.
    for (qsizetype i = m_size - 1; i >= 0; --i) {
        if (at(i).id == id)
            return i;
    }
    return -1;
}

QList<qsizetype> ChatMessageList::differingIndices(const ChatMessageList &other) const
{
    QList<qsizetype> out;
    // Only positions present in both lists are compared. Extra messages at the end of the longer
    // list are not reported, so callers must compare the sizes as well.
    const qsizetype blocks = std::min(m_blocks.size(), other.m_blocks.size());
    for (qsizetype b = 0; b < blocks; ++b) {
        const QList<ChatMessage> &mine = m_blocks.at(b);
        const QList<ChatMessage> &theirs = other.m_blocks.at(b);
        // Same storage means same content, so the block needs no look inside. Separate storage
        // proves nothing, hence the comparison of each message below.
        if (mine.isSharedWith(theirs))
            continue;
        const qsizetype n = std::min(mine.size(), theirs.size());
        for (qsizetype k = 0; k < n; ++k) {
            if (!(mine.at(k) == theirs.at(k)))
                out.append(b * kBlock + k);
        }
    }
    return out;
}

ChatMessageState ChatMessageState::initial(std::optional<QString> sessionId)
{
    ChatMessageState state;
    state.sessionId = std::move(sessionId);
    return state;
}

ChatMessageState ChatMessageState::copyWith(Changes changes) const
{
    ChatMessageState state = *this;
    if (changes.messages)
        state.messages = std::move(*changes.messages);
    if (changes.messagesStatus)
        state.messagesStatus = *changes.messagesStatus;
    if (changes.canStop)
        state.canStop = *changes.canStop;
    // Assigned as a whole optional because the field is one itself; an unset change keeps the old
    // session, so it cannot be cleared this way.
    if (changes.sessionId)
        state.sessionId = std::move(changes.sessionId);
    if (changes.presetQuestions)
        state.presetQuestions = std::move(*changes.presetQuestions);
    if (changes.hasSentMessage)
        state.hasSentMessage = *changes.hasSentMessage;
    if (changes.errorMessage)
        state.errorMessage = std::move(*changes.errorMessage);
    // A counter instead of a flag, so two scroll requests in a row still give two different
    // states.
    if (changes.bumpScroll)
        ++state.scrollTick;
    return state;
}

namespace {

// The fields both group states share.
template <typename State, typename Changes>
State applyGroupChanges(State state, Changes &changes)
{
    // Works on its own copy of the state, but moves values out of the caller's changes, so the
    // fields handled here must not be read again afterwards.
    if (changes.sessionId)
        state.sessionId = std::move(*changes.sessionId);
    if (changes.messages)
        state.messages = std::move(*changes.messages);
    if (changes.isStreaming)
        state.isStreaming = *changes.isStreaming;
    if (changes.errorMessage)
        state.errorMessage = std::move(*changes.errorMessage);
    if (changes.isPolling)
        state.isPolling = *changes.isPolling;
    if (changes.isReceiving)
        state.isReceiving = *changes.isReceiving;
    if (changes.isRunning)
        state.isRunning = *changes.isRunning;
    if (changes.anchorState)
        state.anchorState = *changes.anchorState;
    if (changes.bumpScroll)
        ++state.scrollTick;
    return state;
}

}  // namespace

GroupChatMessageState GroupChatMessageState::initial(QString sessionId)
{
    GroupChatMessageState state;
    state.sessionId = std::move(sessionId);
    return state;
}

GroupChatMessageState GroupChatMessageState::copyWith(Changes changes) const
{
    // *this is copied into the by-value parameter, so the current state stays as it was.
    return applyGroupChanges(*this, changes);
}

GroupChatState GroupChatState::initial(QString sessionId)
{
    GroupChatState state;
    state.sessionId = std::move(sessionId);
    return state;
}

GroupChatState GroupChatState::copyWith(Changes changes) const
{
    // The shared fields come first; the two below exist in this state alone and are untouched by
    // the helper, so reading them from changes afterwards is still valid.
    GroupChatState state = applyGroupChanges(*this, changes);
    if (changes.showMoreMenu)
        state.showMoreMenu = *changes.showMoreMenu;
    if (changes.groupDetail)
        state.groupDetail = std::move(*changes.groupDetail);
    return state;
}

}  // namespace app
