/*
 * Defines the event type that chat listeners receive, as a plain value that can be copied and
 * compared. One struct serves each kind of event: type tells which optional fields and which shape
 * of data to expect. The static factories set those together, while some producers fill the fields
 * directly.
 */
#pragma once
#include <QString>

#include <optional>

#include "app/core/services/sse/sse_event.h"

namespace app {

// The numeric values index the name table in typeName(), so a new or moved enumerator needs the
// same change there.
enum class DialogueSSEEventType {
    connected,
    agentThinking,
    complete,
    dialogueStart,
    messageContent,
    imageContent,
    dialogueComplete,
    mcpData,
    error,
    status,
    messageStart,
    messageChunk,
    messageComplete,
    heartbeat,
    toolCall,
    toolOutput,
    agentDailyLimitReached,
};
QString typeName(DialogueSSEEventType type);

// One chat-level event of a dialogue stream (one-to-one, resumed, group, completion chat).
struct DialogueSSEEvent {
    // A default-made event counts as an error until its maker sets the type, so fill it before
    // passing it on.
    DialogueSSEEventType type = DialogueSSEEventType::error;
    SSEData data;
    // In an event made by AnswerPayloadReader this text and sessionId are lent: giveBack() may
    // move them out after delivery. A listener that needs them later must keep its own copy.
    std::optional<QString> messageId;
    std::optional<QString> sessionId;
    // Set by errorEvent(), which puts the message here and not in data.
    std::optional<QString> error;
    std::optional<QString> avatarName;
    std::optional<QString> avatarCode;
    // May hold an empty text or be nullopt when the payload names no group, depending on the kind
    // of event.
    std::optional<QString> groupId;

    DialogueSSEEvent() = default;
    DialogueSSEEvent(DialogueSSEEventType t, SSEData d) : type(t), data(std::move(d)) {}

    static DialogueSSEEvent connected(const QString &sessionId);
    static DialogueSSEEvent agentThinking(const QString &content, std::optional<QString> messageId);
    static DialogueSSEEvent complete(std::optional<QString> messageId, SSEData data, std::optional<QString> sessionId);
    static DialogueSSEEvent dialogueStart();
    // The session id may be left out because plain text that is not JSON carries none.
    static DialogueSSEEvent messageContent(const QString &content, std::optional<QString> messageId,
                                           std::optional<QString> sessionId = std::nullopt);
    static DialogueSSEEvent imageContent(const QString &image, std::optional<QString> messageId,
                                         std::optional<QString> sessionId);
    static DialogueSSEEvent dialogueComplete(SSEData data, std::optional<QString> messageId = std::nullopt,
                                             std::optional<QString> sessionId = std::nullopt);
    static DialogueSSEEvent mcpData(const QString &data);
    static DialogueSSEEvent errorEvent(const QString &message);
    static DialogueSSEEvent status(const QString &groupId, SSEData data);
    static DialogueSSEEvent messageStart(const QString &avatarCode, const QString &avatarName, const QString &groupId,
                                         SSEData data);
    static DialogueSSEEvent messageChunk(const QString &avatarCode, const QString &avatarName, const QString &content,
                                         const QString &groupId);
    static DialogueSSEEvent agentDailyLimitReached(const QString &content);

    // The member "content" of map data, else the data's text form; none without data.
    std::optional<QString> content() const;
    QString toString() const;
    // Compares all eight fields, including those toString() leaves out, so two events that print
    // alike can still differ.
    bool operator==(const DialogueSSEEvent &) const = default;
};

}  // namespace app
