#pragma once
// The records a conversation is held in on screen: messages, the parts of an
// answer, attached files and the published state of the one-to-one dialogue.
// All are values; a change is a new record made with copyWith.
#include "app/core/services/sse/sse_event.h"
#include "app/data/entity/group_chat_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <compare>
#include <initializer_list>
#include <iterator>
#include <optional>

namespace app {

enum class ChatMessageRole { user, assistant };

enum class ChatMessageStatus { idle, thinking, streaming, completed, cancelled, error, timeout };

enum class MessageContentType { text, thinking, tool, image };

// The speech state of one message, as the speech player reports it.
enum class AudioPlaybackStatus { idle, loading, playing, paused, stopped, error };

enum class MessageRatingStatus { none, liked, disliked };

// A file attached to a user's message.
struct UploadedFileInfo {
    QString fileId;  // the service's identifier of the file, which the question names
    QString fileName;
    QString fileType;
    QString fileUrl;
    QString fileSize;  // display text

    // Pictures are shown as such; anything else as a file tile.
    bool isImage() const;

    bool operator==(const UploadedFileInfo &) const = default;
};

// One part of an answer: text, thinking text, a tool call with its outputs, or a picture.
struct MessageContentItem {
    MessageContentType type = MessageContentType::text;
    std::optional<QString> text;
    std::optional<QList<ToolCallEventData>> toolCalls;
    std::optional<QList<ToolOutputEventData>> toolOutputs;
    std::optional<QString> imageUrl;
    std::optional<QString> callId;  // the latest call of a tool item; outputs match it
    std::optional<QString> msgId;   // groups tool calls into one item

    // An unset value keeps the current one.
    struct Changes {
        std::optional<QList<ToolCallEventData>> toolCalls{};
        std::optional<QList<ToolOutputEventData>> toolOutputs{};
        std::optional<QString> callId{};
    };
    MessageContentItem copyWith(Changes changes) const;

    // Field by field: a list state that holds an equal answer need not be published again.
    bool operator==(const MessageContentItem &) const = default;
};

struct ChatMessage {
    QString id;
    ChatMessageRole role = ChatMessageRole::user;
    QString content;
    ChatMessageStatus status = ChatMessageStatus::idle;
    QDateTime timestamp;
    std::optional<QVariantMap> metadata;
    AudioPlaybackStatus audioPlaybackStatus = AudioPlaybackStatus::idle;
    MessageRatingStatus ratingStatus = MessageRatingStatus::none;
    std::optional<QString> serverMessageId;
    std::optional<QList<UploadedFileInfo>> uploadedFiles;
    std::optional<QString> senderAvatarUrl;
    std::optional<QList<MessageContentItem>> contentItems;

    // An unset value keeps the current one, so none of these can be cleared;
    // id, role, timestamp, metadata and uploadedFiles are always kept.
    struct Changes {
        std::optional<QString> content{};
        std::optional<ChatMessageStatus> status{};
        std::optional<AudioPlaybackStatus> audioPlaybackStatus{};
        std::optional<MessageRatingStatus> ratingStatus{};
        std::optional<QString> serverMessageId{};
        std::optional<QString> senderAvatarUrl{};
        std::optional<QList<MessageContentItem>> contentItems{};
    };
    ChatMessage copyWith(Changes changes) const;

    // "msg_<µs since the epoch>_<n>", n shared by every one-to-one dialogue of the process.
    static QString dialogueId();
    // "msg_<n>": `counter` is the group dialogue's own, advanced modulo 100000 before use.
    static QString groupId(int &counter);
    // The service's identifier, or "hist_<µs>_<converted>" when it has none.
    static QString historyId(const std::optional<QString> &serverId, int converted);
    // What a lookup that finds nothing answers; never added to a list.
    static ChatMessage placeholder();

    bool operator==(const ChatMessage &) const = default;
};

// The messages of a conversation as its states hold them. They sit in blocks of
// `kBlock` that copies of the list share, so a state made from the previous one by
// changing a message copies one pointer per block and the messages of one block,
// and two such states compare equal or not by reading only the blocks they do not
// share. Every block but the last is full, so equal lists have equal blocks.
class ChatMessageList {
public:
    static constexpr qsizetype kBlock = 64;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ChatMessage;
        using difference_type = qsizetype;
        using pointer = const ChatMessage *;
        using reference = const ChatMessage &;

        const_iterator() = default;
        const_iterator(const ChatMessageList *list, qsizetype i) : m_list(list), m_i(i) {}
        reference operator*() const { return m_list->at(m_i); }
        pointer operator->() const { return &m_list->at(m_i); }
        reference operator[](difference_type n) const { return m_list->at(m_i + n); }
        const_iterator &operator++() { ++m_i; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++m_i; return was; }
        const_iterator &operator--() { --m_i; return *this; }
        const_iterator operator--(int) { const_iterator was = *this; --m_i; return was; }
        const_iterator &operator+=(difference_type n) { m_i += n; return *this; }
        const_iterator &operator-=(difference_type n) { m_i -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_i - b.m_i; }
        bool operator==(const const_iterator &other) const { return m_i == other.m_i; }
        auto operator<=>(const const_iterator &other) const { return m_i <=> other.m_i; }

    private:
        const ChatMessageList *m_list = nullptr;
        qsizetype m_i = 0;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using value_type = ChatMessage;

    ChatMessageList() = default;
    // Not explicit: a loaded history or a test's list becomes a state's list as it is.
    ChatMessageList(const QList<ChatMessage> &messages);
    ChatMessageList(std::initializer_list<ChatMessage> messages);

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const ChatMessage &at(qsizetype i) const { return m_blocks.at(i / kBlock).at(i % kBlock); }
    const ChatMessage &operator[](qsizetype i) const { return at(i); }
    const ChatMessage &first() const { return at(0); }
    const ChatMessage &constFirst() const { return at(0); }
    const ChatMessage &last() const { return at(m_size - 1); }
    const ChatMessage &constLast() const { return at(m_size - 1); }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const { return rbegin(); }
    const_reverse_iterator crend() const { return rend(); }

    void append(ChatMessage message);
    // Copies only the block that holds message i (when another list shares it).
    void replace(qsizetype i, ChatMessage message);
    QList<ChatMessage> toList() const;

    // The first message with this id, or -1.
    qsizetype indexOfId(const QString &id) const;
    // The last message with this id, or -1: where an answer being written is found at once.
    qsizetype lastIndexOfId(const QString &id) const;
    // The positions below both sizes where the two lists hold different messages; blocks
    // the two lists share are not read.
    QList<qsizetype> differingIndices(const ChatMessageList &other) const;

    bool operator==(const ChatMessageList &other) const { return m_size == other.m_size && m_blocks == other.m_blocks; }

private:
    QList<QList<ChatMessage>> m_blocks;
    qsizetype m_size = 0;
};

// The published state of the one-to-one dialogue.
struct ChatMessageState {
    ChatMessageList messages;
    ChatMessageStatus messagesStatus = ChatMessageStatus::idle;
    bool canStop = false;
    std::optional<QString> errorMessage;
    int scrollTick = 0;  // raised by each change that asks the screen to scroll to the end
    QList<QString> presetQuestions;
    std::optional<QString> sessionId;
    bool hasSentMessage = false;
    // The index of the one message that changed since the previous published state, so
    // a view can redraw only that row; -1 when anything may have changed.
    int changedMessage = -1;

    static ChatMessageState initial(std::optional<QString> sessionId = std::nullopt);

    struct Changes {
        std::optional<ChatMessageList> messages{};
        std::optional<ChatMessageStatus> messagesStatus{};
        std::optional<bool> canStop{};
        std::optional<QString> sessionId{};
        std::optional<QList<QString>> presetQuestions{};
        std::optional<bool> hasSentMessage{};
        // Omitted keeps the text; given as `noError` (an empty optional) clears it.
        std::optional<std::optional<QString>> errorMessage{};
        bool bumpScroll = false;
    };
    static std::optional<QString> noError() { return std::nullopt; }
    ChatMessageState copyWith(Changes changes) const;

    bool operator==(const ChatMessageState &) const = default;
};

// The group's continuous voice; the index order is kept by both group screens.
enum class AnchorPlayState { disabled, enabled, playing, paused };

// The published state of the group dialogue on the desktop chat page.
struct GroupChatMessageState {
    QString sessionId;
    ChatMessageList messages;
    bool isStreaming = false;
    std::optional<QString> errorMessage;
    int scrollTick = 0;
    bool isPolling = false;
    bool isReceiving = false;
    bool isRunning = false;
    AnchorPlayState anchorState = AnchorPlayState::disabled;

    static GroupChatMessageState initial(QString sessionId);

    // An unset value keeps the field; `errorMessage` given as `noError` clears it.
    struct Changes {
        std::optional<QString> sessionId{};
        std::optional<ChatMessageList> messages{};
        std::optional<bool> isStreaming{};
        std::optional<std::optional<QString>> errorMessage{};
        std::optional<bool> isPolling{};
        std::optional<bool> isReceiving{};
        std::optional<bool> isRunning{};
        std::optional<AnchorPlayState> anchorState{};
        bool bumpScroll = false;
    };
    static std::optional<QString> noError() { return std::nullopt; }
    GroupChatMessageState copyWith(Changes changes) const;

    bool operator==(const GroupChatMessageState &) const = default;
};

// The published state of the phone group chat screen: the desktop state plus
// the more menu and the group's details.
struct GroupChatState {
    QString sessionId;
    ChatMessageList messages;
    bool isStreaming = false;
    bool showMoreMenu = false;
    std::optional<QString> errorMessage;
    int scrollTick = 0;
    std::optional<GroupDetailResp> groupDetail;
    bool isPolling = false;
    bool isReceiving = false;
    bool isRunning = false;
    AnchorPlayState anchorState = AnchorPlayState::disabled;

    static GroupChatState initial(QString sessionId);

    // The fields shared with GroupChatMessageState come first, in the same order.
    struct Changes {
        std::optional<QString> sessionId{};
        std::optional<ChatMessageList> messages{};
        std::optional<bool> isStreaming{};
        std::optional<std::optional<QString>> errorMessage{};
        std::optional<bool> isPolling{};
        std::optional<bool> isReceiving{};
        std::optional<bool> isRunning{};
        std::optional<AnchorPlayState> anchorState{};
        bool bumpScroll = false;
        std::optional<bool> showMoreMenu{};
        std::optional<GroupDetailResp> groupDetail{};
    };
    static std::optional<QString> noError() { return std::nullopt; }
    GroupChatState copyWith(Changes changes) const;

    bool operator==(const GroupChatState &) const = default;
};

}  // namespace app
