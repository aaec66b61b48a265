/*
 * Maps the events of an SSE stream to chat-level events and emits them to listeners. wire()
 * connects the inner processor once, before begin() starts it. Plain answer payloads then go
 * through AnswerPayloadReader and are emitted at once; the others arrive as stream events, pass
 * through map() and leave through deliver(). Both routes obey m_closed, which close() and the end
 * of the stream set, and both allow for a listener deleting this object during a signal.
 */
#include "app/core/services/sse/dialogue_sse_processor.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

#include <stdexcept>

#include "app/core/services/sse/html_entities.h"

namespace app {
namespace {

// A failure inside a mapping rule: the payload cannot be read as the rule needs.
struct RuleFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads what() as UTF-8, which is the encoding toStdString() gave the parser's message in
// payloadOf().
QString failureText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The payload P of a rule: map data itself, otherwise the data's text form read as JSON.
QJsonObject payloadOf(const SSEData &data)
{
    if (data.isMap()) return data.map();
    const QByteArray text = data.toString().toUtf8();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError) throw RuleFailure("FormatException: " + err.errorString().toStdString());
    // Valid JSON is not enough: the text [1] parses but is an array, so it fails here.
    if (!doc.isObject()) throw RuleFailure("TypeError: the payload is not a JSON object");
    return doc.object();
}

std::optional<QString> member(const QJsonObject &o, const char *key) { return jsonTextForm(o.value(QLatin1String(key))); }
// Makes an absent member and an empty one look the same to the caller.
QString memberOrEmpty(const QJsonObject &o, const char *key) { return member(o, key).value_or(QString()); }
// The reverse of memberOrEmpty(): a member that is present but empty becomes nullopt, so the event
// field stays unset.
std::optional<QString> nonEmptyMember(const QJsonObject &o, const char *key)
{
    auto v = member(o, key);
    if (v && v->isEmpty()) return std::nullopt;
    return v;
}

// "messageId" / "sessionId" of map data, or of its member "meta". Data that is not a map has neither.
std::optional<QString> idOf(const SSEData &data, const char *key)
{
    if (!data.isMap()) return std::nullopt;
    const QJsonObject o = data.map();
    // A direct member wins over "meta", even when it is empty. With {"meta":{"messageId":"m1"}}
    // there is no direct one, so the result is m1.
    if (auto v = member(o, key)) return v;
    const QJsonValue meta = o.value(QLatin1String("meta"));
    if (meta.isNull() || meta.isUndefined()) return std::nullopt;
    // Not a RuleFailure, so a caller that wants to survive it must catch std::logic_error or
    // std::exception too.
    if (!meta.isObject()) throw std::logic_error("\"meta\" is not an object");
    return member(meta.toObject(), key);
}

// AnswerPayloadReader::read() applies this same rule to plain payloads without coming here, so
// both must change together. A payload that is not a JSON object throws in payloadOf() and ends as
// message text below.
QList<DialogueSSEEvent> messageRule(const SSEEvent &ev)
{
    try {
        const QJsonObject p = payloadOf(ev.data);
        const std::optional<QString> e = member(p, "event");
        const QString c = memberOrEmpty(p, "content");
        const QString k = member(p, "type").value_or(QStringLiteral("text"));
        // Comes before the event name and the ids are looked at, so an empty thinking delta makes
        // no event and a malformed "meta" beside empty content does no harm.
        if (c.isEmpty()) return {};
        if (e == QLatin1String("agent_thinking"))
            return {DialogueSSEEvent::agentThinking(DialogueSSEProcessor::cleanText(c), idOf(ev.data, "messageId"))};
        const auto mid = idOf(ev.data, "messageId");
        const auto sid = idOf(ev.data, "sessionId");
        // An image needs both the type and an event name that is absent or "message". With any
        // other name, the content is sent as message text.
        if ((!e || e == QLatin1String("message")) && k == QLatin1String("image"))
            return {DialogueSSEEvent::imageContent(DialogueSSEProcessor::cleanImage(c), mid, sid)};
        return {DialogueSSEEvent::messageContent(DialogueSSEProcessor::cleanText(c), mid, sid)};
    } catch (const RuleFailure &) {
    } catch (const std::logic_error &) {
    }
    // Plain text arrives as message text.
    return {DialogueSSEEvent::messageContent(DialogueSSEProcessor::cleanText(ev.data.toString()), idOf(ev.data, "messageId"))};
}

// The event name is tested before the type, so a payload with "complete" and type "text" gives
// complete, not dialogueComplete. A payload that matches none of the cases makes no event.
QList<DialogueSSEEvent> completionRule(const SSEEvent &ev)
{
    try {
        const QJsonObject p = payloadOf(ev.data);
        const auto e = member(p, "event");
        const auto k = member(p, "type");
        const auto m = idOf(ev.data, "messageId");
        if (e == QLatin1String("complete")) return {DialogueSSEEvent::complete(m, p, idOf(ev.data, "sessionId"))};
        // A text payload counts as the end of the dialogue only if it has a non-empty message id.
        if (k == QLatin1String("text") && m && !m->isEmpty())
            return {DialogueSSEEvent::dialogueComplete(p, m, idOf(ev.data, "sessionId"))};
        if (k == QLatin1String("stream_complete")) return {DialogueSSEEvent::dialogueComplete(p)};
        return {};
    } catch (const std::exception &failure) {
        // A failure still ends the dialogue for listeners: a payload that is not JSON becomes
        // dialogueComplete whose data holds the "error" text, not an error event.
        return {DialogueSSEEvent::dialogueComplete(QJsonObject{{QStringLiteral("error"), failureText(failure)}})};
    }
}

// Runs a rule that has its own failure path: an error event with the rule's prefix.
template <typename F>
QList<DialogueSSEEvent> withPrefix(const char *prefix, F rule)
{
    // Catches std::exception only; anything else thrown goes on to the catch-all in map().
    try {
        return {rule()};
    } catch (const std::exception &failure) {
        return {DialogueSSEEvent::errorEvent(QString::fromUtf8(prefix) + failureText(failure))};
    }
}

}  // namespace

// Text without '&' or a backslash must come out unchanged, because AnswerPayloadReader skips this
// call for it. A new step that alters other text needs that shortcut changed as well.
QString DialogueSSEProcessor::cleanText(const QString &text)
{
    // Entities come first, so a backslash or quote they decode to is present when the escapes
    // below are replaced.
    QString s = decodeHtmlEntities(text);
    if (!s.contains(QLatin1Char('\\'))) return s;
    // Matches two characters, a backslash and an n, left in the text after JSON decoding. The four
    // characters a\nb become three, with a real line break in the middle.
    s.replace(QLatin1String("\\n"), QLatin1String("\n"));
    s.replace(QLatin1String("\\t"), QLatin1String("\t"));
    s.replace(QLatin1String("\\r"), QLatin1String("\r"));
    s.replace(QLatin1String("\\\""), QLatin1String("\""));
    s.replace(QLatin1String("\\'"), QLatin1String("'"));
    return s;
}

QString DialogueSSEProcessor::cleanImage(const QString &text)
{
    QString s = text;
    // Backticks go before the trimming, so that spaces just inside them are trimmed too: "` a.png
    // `" becomes "a.png". Entities and escapes are left as they are.
    s.remove(QLatin1Char('`'));
    return s.trimmed();
}

// Gives an empty list or a list of one event. Failures become error events here or inside the
// rules, so the signal handler that calls this does not have to catch them.
QList<DialogueSSEEvent> DialogueSSEProcessor::map(const SSEEvent &ev, const SSEErrorHandler &handler)
{
    try {
        switch (ev.type) {
        case SSEEventType::connected:
            // Runs outside withPrefix(), so a "meta" that is not an object ends in the catch-all
            // below.
            return {DialogueSSEEvent::connected(idOf(ev.data, "sessionId").value_or(QString()))};
        case SSEEventType::start:
            return {DialogueSSEEvent::dialogueStart()};
        case SSEEventType::message:
            return messageRule(ev);
        case SSEEventType::complete:
            return completionRule(ev);
        case SSEEventType::mcp:
            return {DialogueSSEEvent::mcpData(ev.data.toString())};
        case SSEEventType::unknown:
            return {};
        case SSEEventType::status:
            return withPrefix("解析群聊状态事件失败: ", [&] {
                const QJsonObject p = payloadOf(ev.data);
                return DialogueSSEEvent::status(memberOrEmpty(p, "groupId"), p);
            });
        case SSEEventType::messageStart:
            return withPrefix("解析群聊消息开始事件失败: ", [&] {
                const QJsonObject p = payloadOf(ev.data);
                return DialogueSSEEvent::messageStart(memberOrEmpty(p, "avatarCode"), memberOrEmpty(p, "avatarName"),
                                                      memberOrEmpty(p, "groupId"), p);
            });
        case SSEEventType::messageChunk:
            return withPrefix("解析群聊消息片段事件失败: ", [&] {
                const QJsonObject p = payloadOf(ev.data);
                // The chunk's text is cleaned like an answer delta, since it is shown as message
                // text; the other group rules pass their payload on as received.
                return DialogueSSEEvent::messageChunk(memberOrEmpty(p, "avatarCode"), memberOrEmpty(p, "avatarName"),
                                                      cleanText(memberOrEmpty(p, "content")), memberOrEmpty(p, "groupId"));
            });
        case SSEEventType::messageComplete:
            return withPrefix("解析群聊消息完成事件失败: ", [&] {
                const QJsonObject p = payloadOf(ev.data);
                DialogueSSEEvent e{DialogueSSEEventType::messageComplete, p};
                // Unlike the start and chunk rules, empty texts leave these fields unset.
                e.avatarCode = nonEmptyMember(p, "avatarCode");
                e.avatarName = nonEmptyMember(p, "avatarName");
                e.groupId = nonEmptyMember(p, "groupId");
                // This kind spells the key "message_id", and idOf() with its look into "meta" is
                // not used.
                e.messageId = member(p, "message_id");
                return e;
            });
        case SSEEventType::heartbeat:
            return withPrefix("解析心跳事件失败: ", [&] {
                const QJsonObject p = payloadOf(ev.data);
                const QJsonValue ts = p.value(QLatin1String("timestamp"));
                // Parsing can make 1.0 and 1 look the same, so for text data the original text is
                // checked as well. Map data no longer has its text, so it counts as written
                // correctly.
                const bool written = ev.data.isMap()
                    || jsonMemberWrittenAsInteger(ev.data.toString().toUtf8(), QLatin1String("timestamp"));
                // A missing or null timestamp is accepted. One that is present and fails either
                // check turns the whole heartbeat into an error event.
                if (!ts.isUndefined() && !ts.isNull() && (!jsonIsInteger(ts) || !written))
                    throw RuleFailure("TypeError: \"timestamp\" is not an integer");
                DialogueSSEEvent e{DialogueSSEEventType::heartbeat, p};
                e.groupId = nonEmptyMember(p, "groupId");
                return e;
            });
        case SSEEventType::toolCall:
            return withPrefix("解析工具调用事件失败: ", [&] {
                const ToolCallEventData *d = ev.data.toolCall();
                // The pointer is null when the data is of another kind; throwing here yields the
                // prefixed error event instead of a null dereference.
                if (!d) throw RuleFailure("TypeError: no tool call data");
                DialogueSSEEvent e{DialogueSSEEventType::toolCall, *d};
                e.messageId = d->msgId;
                return e;
            });
        case SSEEventType::toolOutput:
            return withPrefix("解析工具输出事件失败: ", [&] {
                const ToolOutputEventData *d = ev.data.toolOutput();
                if (!d) throw RuleFailure("TypeError: no tool output data");
                DialogueSSEEvent e{DialogueSSEEventType::toolOutput, *d};
                e.messageId = d->msgId;
                return e;
            });
        case SSEEventType::agentDailyLimitReached:
            return withPrefix("解析Agent日限额事件失败: ", [&] {
                const QJsonObject p = payloadOf(ev.data);
                return DialogueSSEEvent::agentDailyLimitReached(memberOrEmpty(p, "content"));
            });
        }
    } catch (...) {
        // Reached by what the rules above let through, such as the std::logic_error from idOf().
        // The handler gets the stream event's type as context and supplies the text shown to the
        // user.
        const SSEError e = handler.handleError(std::current_exception(), QVariantMap{{QStringLiteral("eventType"), typeName(ev.type)}});
        return {DialogueSSEEvent::errorEvent(e.userMessage())};
    }
    // Reached only by a type value that matches no case.
    return {};
}

// Takes ownership of the processor but connects nothing yet; that waits for wire().
DialogueSSEProcessor::DialogueSSEProcessor(std::unique_ptr<SSEProcessorImpl> processor, QObject *parent)
    : QObject(parent), m_processor(std::move(processor))
{
}

// The members are destroyed after this body. Among them m_watch, whose destructor tells a Scope
// still on the stack in wire() that the object is gone.
DialogueSSEProcessor::~DialogueSSEProcessor()
{
    // Deleting the processor is how a listener lets go of it: stop reading the body.
    close();
}

void DialogueSSEProcessor::wire()
{
    // Both checks come before any connection is made, so a refused call changes nothing. m_wired
    // is not reset, so one object serves one stream.
    if (m_processor->isClosed()) throw std::logic_error("SSE处理器已关闭");
    if (m_wired) throw std::logic_error("SSE处理器已在处理数据流");
    m_wired = true;
    connect(m_processor.get(), &SSEProcessorImpl::event, this, [this](const SSEEvent &e) { deliver(map(e, m_handler)); });
    // Answer deltas are most of a stream: read them without the detour through JSON values.
    m_processor->setMessageReader([this](QByteArrayView json, bool named) {
        DialogueSSEEvent e;
        const AnswerPayloadReader::Outcome outcome = m_answers.read(json, named, e);
        // Taken::no leaves the payload to the ordinary route through map().
        if (outcome == AnswerPayloadReader::Outcome::general) return SSEParser::Taken::no;
        // A payload that makes no event, or comes after closing, still counts as taken; otherwise
        // it would be mapped a second time.
        if (outcome == AnswerPayloadReader::Outcome::event && !m_closed) {
            const DeletionWatch::Scope alive(m_watch);
            Q_EMIT event(e);
            // Must return before m_answers is touched, since it was destroyed together with this
            // object.
            if (alive.gone()) return SSEParser::Taken::yes;  // the processor below sees it gone too
        }
        // Only after delivery, because the listener reads the lent ids from e. Without this, the
        // reader would have to build the id texts again for the next delta.
        m_answers.giveBack(e);
        return SSEParser::Taken::yes;
    });
    connect(m_processor.get(), &SSEProcessorImpl::error, this, [this](const SSEError &e) {
        deliver({DialogueSSEEvent::errorEvent(m_handler.handleError(std::make_exception_ptr(e)).userMessage())});
    });
    connect(m_processor.get(), &SSEProcessorImpl::done, this, [this] {
        if (m_closed) return;
        // Set before the signal, so a listener's reaction cannot bring a second done() or further
        // events. After close() no done() is emitted at all.
        m_closed = true;
        Q_EMIT done();
    });
}

void DialogueSSEProcessor::processDialogueStream(std::function<void()> cancelSource)
{
    // Connects before begin(), as signals sent with no receiver connected would be lost. If it
    // throws, the stream is not started.
    wire();
    m_processor->begin(std::move(cancelSource));
}

void DialogueSSEProcessor::deliver(const QList<DialogueSSEEvent> &events)
{
    QPointer<DialogueSSEProcessor> self(this);
    for (const DialogueSSEEvent &e : events) {
        // Checked for each event, because the listener of the previous one may have called
        // close().
        if (m_closed) return;
        Q_EMIT event(e);
        // The listener may have deleted this object; returning here avoids reading m_closed from
        // freed memory.
        if (!self) return;
    }
}

void DialogueSSEProcessor::close()
{
    // Set first, so that anything the inner processor emits while closing is dropped. The
    // destructor calls this again, so it can run more than once.
    m_closed = true;
    if (m_processor) m_processor->close();
}

// Each call makes a new processor without a QObject parent, so the returned pointer is its only
// owner.
std::unique_ptr<DialogueSSEProcessor> DialogueSSEProcessorFactory::createProcessor() const
{
    return std::make_unique<DialogueSSEProcessor>(SSEProcessorImpl::create());
}

}  // namespace app
