/*
 * Builds the chat-level events and turns them back into text. A factory sets the type and just the
 * fields its kind carries, so the others stay nullopt. Some factories pack their texts into a JSON
 * object, while others store the map or plain string they are given. content() later reads either
 * shape, so a listener need not know which one a factory chose.
 */
#include "app/core/services/sse/dialogue_sse_event.h"

namespace app {

QString typeName(DialogueSSEEventType type)
{
    // Indexed by the enum's numeric value, so the entries must keep the order and number of
    // DialogueSSEEventType. For example, messageContent has the value 4 and picks the fifth name.
    // An enumerator added without a name here would read the wrong entry or run past the array.
    static const char *const names[] = {
        "connected",   "agentThinking", "complete",     "dialogueStart",   "messageContent", "imageContent",
        "dialogueComplete", "mcpData",  "error",        "status",          "messageStart",   "messageChunk",
        "messageComplete",  "heartbeat", "toolCall",    "toolOutput",      "agentDailyLimitReached",
    };
    return QStringLiteral("DialogueSSEEventType.") + QLatin1String(names[static_cast<int>(type)]);
}

namespace {
// Keys are read as Latin-1, so they must be plain literals. If a key is listed twice the last
// value wins, because insert() replaces.
QJsonObject obj(std::initializer_list<std::pair<const char *, QString>> members)
{
    QJsonObject o;
    for (const auto &[k, v] : members) o.insert(QLatin1String(k), v);
    return o;
}
}  // namespace

// The id is stored twice, in the map and in the field. The mapping passes an empty text when the
// stream gave no id, so the field is set even then.
DialogueSSEEvent DialogueSSEEvent::connected(const QString &sessionId)
{
    DialogueSSEEvent e{DialogueSSEEventType::connected, obj({{"status", QStringLiteral("connected")}, {"sessionId", sessionId}})};
    e.sessionId = sessionId;
    return e;
}

// The text sits in the map's "content" member, not in data directly, and content() finds it there.
// The map always has these four members; the message id travels only in the field.
DialogueSSEEvent DialogueSSEEvent::agentThinking(const QString &content, std::optional<QString> messageId)
{
    DialogueSSEEvent e{DialogueSSEEventType::agentThinking,
                       obj({{"event", QStringLiteral("agent_thinking")},
                            {"type", QStringLiteral("thinking")},
                            {"content", content},
                            {"status", QStringLiteral("reasoning")}})};
    e.messageId = std::move(messageId);
    return e;
}

DialogueSSEEvent DialogueSSEEvent::complete(std::optional<QString> messageId, SSEData data, std::optional<QString> sessionId)
{
    DialogueSSEEvent e{DialogueSSEEventType::complete, std::move(data)};
    e.messageId = std::move(messageId);
    e.sessionId = std::move(sessionId);
    return e;
}

DialogueSSEEvent DialogueSSEEvent::dialogueStart() { return {DialogueSSEEventType::dialogueStart, {}}; }

// Data is the bare string here, with no map around it. AnswerPayloadReader::read() fills the same
// fields by itself without calling this, so a change to the event's shape must be made in both
// places.
DialogueSSEEvent DialogueSSEEvent::messageContent(const QString &content, std::optional<QString> messageId,
                                                  std::optional<QString> sessionId)
{
    DialogueSSEEvent e{DialogueSSEEventType::messageContent, content};
    e.messageId = std::move(messageId);
    e.sessionId = std::move(sessionId);
    return e;
}

DialogueSSEEvent DialogueSSEEvent::imageContent(const QString &image, std::optional<QString> messageId,
                                                std::optional<QString> sessionId)
{
    DialogueSSEEvent e{DialogueSSEEventType::imageContent, image};
    e.messageId = std::move(messageId);
    e.sessionId = std::move(sessionId);
    return e;
}

DialogueSSEEvent DialogueSSEEvent::dialogueComplete(SSEData data, std::optional<QString> messageId,
                                                    std::optional<QString> sessionId)
{
    DialogueSSEEvent e{DialogueSSEEventType::dialogueComplete, std::move(data)};
    e.messageId = std::move(messageId);
    e.sessionId = std::move(sessionId);
    return e;
}

DialogueSSEEvent DialogueSSEEvent::mcpData(const QString &data) { return {DialogueSSEEventType::mcpData, data}; }

// The message goes into the error field and data keeps its default, so listeners must read error,
// not content().
DialogueSSEEvent DialogueSSEEvent::errorEvent(const QString &message)
{
    DialogueSSEEvent e{DialogueSSEEventType::error, {}};
    e.error = message;
    return e;
}

// groupId is set even when the text is empty, so a listener has to test for emptiness as well as
// for nullopt.
DialogueSSEEvent DialogueSSEEvent::status(const QString &groupId, SSEData data)
{
    DialogueSSEEvent e{DialogueSSEEventType::status, std::move(data)};
    e.groupId = groupId;
    return e;
}

DialogueSSEEvent DialogueSSEEvent::messageStart(const QString &avatarCode, const QString &avatarName,
                                                const QString &groupId, SSEData data)
{
    DialogueSSEEvent e{DialogueSSEEventType::messageStart, std::move(data)};
    e.avatarCode = avatarCode;
    e.avatarName = avatarName;
    e.groupId = groupId;
    return e;
}

// The map is built anew from these four texts, so other members of the received payload do not
// reach the listener. The three group texts are repeated as fields.
DialogueSSEEvent DialogueSSEEvent::messageChunk(const QString &avatarCode, const QString &avatarName,
                                                const QString &content, const QString &groupId)
{
    DialogueSSEEvent e{DialogueSSEEventType::messageChunk,
                       obj({{"content", content}, {"avatarName", avatarName}, {"avatarCode", avatarCode}, {"groupId", groupId}})};
    e.avatarCode = avatarCode;
    e.avatarName = avatarName;
    e.groupId = groupId;
    return e;
}

DialogueSSEEvent DialogueSSEEvent::agentDailyLimitReached(const QString &content)
{
    return {DialogueSSEEventType::agentDailyLimitReached,
            obj({{"event", QStringLiteral("agent-daily-limit-reached")}, {"content", content}})};
}

std::optional<QString> DialogueSSEEvent::content() const
{
    // Tested first, so that an event without data gives nullopt and not some text form of nothing.
    if (data.isNull()) return std::nullopt;
    if (data.isMap()) return jsonTextForm(data.map().value(QLatin1String("content")));
    return data.toString();
}

QString DialogueSSEEvent::toString() const
{
    // An absent value and the text "null" print alike. The session, group and avatar fields are
    // left out, so this suits logs rather than comparing events.
    auto show = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); };
    return QStringLiteral("DialogueSSEEvent{type: ") + app::typeName(type) + QStringLiteral(", messageId: ")
        + show(messageId) + QStringLiteral(", data: ") + data.toString() + QStringLiteral(", error: ") + show(error)
        + QLatin1Char('}');
}

}  // namespace app
