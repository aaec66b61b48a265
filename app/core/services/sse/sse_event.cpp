/*
 * Holds the conversions of stream events and their data: tool records from and to JSON, and text
 * forms of them all. The two tool records differ in a single field, so both go through the
 * templates readTool and writeTool, which get that field and its key as arguments.
 * SSEEvent::toString builds on SSEData::toString, which in turn asks the value it holds.
 */
#include "app/core/services/sse/sse_event.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

namespace app {

QString typeName(SSEEventType type)
{
    // Indexed by the enum's value, so a new SSEEventType needs its name at the same position here.
    static const char *const names[] = {
        "connected",  "start",          "message",         "complete",  "mcp",
        "unknown",    "status",         "messageStart",    "messageChunk",
        "messageComplete", "heartbeat", "toolCall",        "toolOutput",
        "agentDailyLimitReached",
    };
    return QStringLiteral("SSEEventType.") + QLatin1String(names[static_cast<int>(type)]);
}

namespace {

QString show(const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); }

// textField is a pointer to the one member that differs, arguments or output; textKey is its JSON
// key. The other fields have the same names in both records.
template <typename T>
std::optional<T> readTool(const QJsonObject &json, const char *textKey, std::optional<QString> T::*textField)
{
    const QJsonValue seq = json.value(QLatin1String("sequenceNumber"));
    // A wrong sequence number rejects the whole record: "7" in quotes gives none. An absent or
    // null one only leaves the field empty.
    if (!seq.isNull() && !seq.isUndefined() && !jsonIsInteger(seq)) return std::nullopt;
    T d;
    d.phase = jsonTextForm(json.value(QLatin1String("phase")));
    if (jsonIsInteger(seq)) d.sequenceNumber = seq.toInteger();
    d.msgId = jsonTextForm(json.value(QLatin1String("msgId")));
    d.callId = jsonTextForm(json.value(QLatin1String("callId")));
    d.name = jsonTextForm(json.value(QLatin1String("name")));
    d.*textField = jsonTextForm(json.value(QLatin1String(textKey)));
    d.status = jsonTextForm(json.value(QLatin1String("status")));
    d.content = jsonTextForm(json.value(QLatin1String("content")));
    return d;
}

template <typename T>
QJsonObject writeTool(const T &d, const char *textKey, const std::optional<QString> &text)
{
    // An empty field is written as JSON null, so the object has all eight keys whatever the record
    // holds.
    auto put = [](const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); };
    QJsonObject o;
    o.insert(QLatin1String("phase"), put(d.phase));
    o.insert(QLatin1String("sequenceNumber"), d.sequenceNumber ? QJsonValue(*d.sequenceNumber) : QJsonValue());
    o.insert(QLatin1String("msgId"), put(d.msgId));
    o.insert(QLatin1String("callId"), put(d.callId));
    o.insert(QLatin1String("name"), put(d.name));
    o.insert(QLatin1String(textKey), put(text));
    o.insert(QLatin1String("status"), put(d.status));
    o.insert(QLatin1String("content"), put(d.content));
    return o;
}

}  // namespace

std::optional<ToolCallEventData> ToolCallEventData::fromJson(const QJsonObject &json)
{
    return readTool<ToolCallEventData>(json, "arguments", &ToolCallEventData::arguments);
}

QJsonObject ToolCallEventData::toJson() const { return writeTool(*this, "arguments", arguments); }

QString ToolCallEventData::toString() const
{
    // The arguments are left out of the text, as are the phase, the ids and the sequence number.
    return QStringLiteral("ToolCallEventData{name: ") + show(name) + QStringLiteral(", status: ") + show(status)
        + QStringLiteral(", content: ") + show(content) + QLatin1Char('}');
}

std::optional<ToolOutputEventData> ToolOutputEventData::fromJson(const QJsonObject &json)
{
    return readTool<ToolOutputEventData>(json, "output", &ToolOutputEventData::output);
}

QJsonObject ToolOutputEventData::toJson() const { return writeTool(*this, "output", output); }

QString ToolOutputEventData::toString() const
{
    // Shorter than the tool call's form: neither the output nor the content appears.
    return QStringLiteral("ToolOutputEventData{name: ") + show(name) + QStringLiteral(", status: ") + show(status)
        + QLatin1Char('}');
}

bool SSEData::isMap() const
{
    // Only a JSON object counts. A tool record gives false although it was read from one, because
    // the variant then holds the record and json() is null.
    const QJsonValue *j = json();
    return j && j->isObject();
}

QJsonObject SSEData::map() const
{
    const QJsonValue *j = json();
    // toObject() gives an empty object for JSON of another kind, so callers that must tell {} from
    // no object ask isMap() first.
    return j ? j->toObject() : QJsonObject();
}

QString SSEData::toString() const
{
    // std::visit needs an overload for each alternative of the variant, so a new kind of data has
    // to be added here too. Empty data and JSON without a text form both print as null.
    struct Visitor {
        QString operator()(std::monostate) const { return QStringLiteral("null"); }
        QString operator()(const QJsonValue &v) const { return jsonTextForm(v).value_or(QStringLiteral("null")); }
        QString operator()(const QString &s) const { return s; }
        QString operator()(const ToolCallEventData &d) const { return d.toString(); }
        QString operator()(const ToolOutputEventData &d) const { return d.toString(); }
    };
    return std::visit(Visitor{}, value);
}

// The data is left empty, so isNull() is true for it; the event says no more than its name.
SSEEvent SSEEvent::start() { return {SSEEventType::start, {}, QStringLiteral("start")}; }

QString SSEEvent::toString() const
{
    // An event without a name prints null in that place, so the text looks the same as for an
    // event named "null".
    return QStringLiteral("SSEEvent{type: ") + app::typeName(type) + QStringLiteral(", eventName: ")
        + show(eventName) + QStringLiteral(", data: ") + data.toString() + QLatin1Char('}');
}

}  // namespace app
