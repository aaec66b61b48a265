#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include "app/core/utils/json_text.h"

namespace app {

enum class SSEEventType {
    connected,
    start,
    message,
    complete,
    mcp,
    unknown,
    status,
    messageStart,
    messageChunk,
    messageComplete,
    heartbeat,
    toolCall,
    toolOutput,
    agentDailyLimitReached,
};
QString typeName(SSEEventType type);


// Payload of a "tool_call" event.
struct ToolCallEventData {
    std::optional<QString> phase;
    std::optional<qint64> sequenceNumber;
    std::optional<QString> msgId;
    std::optional<QString> callId;
    std::optional<QString> name;
    std::optional<QString> arguments;
    std::optional<QString> status;
    std::optional<QString> content;

    // None when "sequenceNumber" is neither an integer nor absent/null.
    static std::optional<ToolCallEventData> fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const ToolCallEventData &) const = default;
};

// Payload of a "tool_output" event.
struct ToolOutputEventData {
    std::optional<QString> phase;
    std::optional<qint64> sequenceNumber;
    std::optional<QString> msgId;
    std::optional<QString> callId;
    std::optional<QString> name;
    std::optional<QString> output;
    std::optional<QString> status;
    std::optional<QString> content;

    static std::optional<ToolOutputEventData> fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const ToolOutputEventData &) const = default;
};

// The data of a stream event: nothing, a decoded JSON value, the payload text, or a tool record.
struct SSEData {
    std::variant<std::monostate, QJsonValue, QString, ToolCallEventData, ToolOutputEventData> value;

    SSEData() = default;
    SSEData(QJsonValue json) : value(std::move(json)) {}
    SSEData(QJsonObject json) : value(QJsonValue(std::move(json))) {}
    SSEData(QString text) : value(std::move(text)) {}
    SSEData(ToolCallEventData d) : value(std::move(d)) {}
    SSEData(ToolOutputEventData d) : value(std::move(d)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
    bool isMap() const;
    QJsonObject map() const;  // empty unless isMap()
    const QString *text() const { return std::get_if<QString>(&value); }
    const QJsonValue *json() const { return std::get_if<QJsonValue>(&value); }
    const ToolCallEventData *toolCall() const { return std::get_if<ToolCallEventData>(&value); }
    const ToolOutputEventData *toolOutput() const { return std::get_if<ToolOutputEventData>(&value); }
    // Text form: a text as it is, JSON scalars as their literal, objects and arrays as compact JSON.
    QString toString() const;
    bool operator==(const SSEData &) const = default;
};

// One parsed event of a response body.
struct SSEEvent {
    SSEEventType type = SSEEventType::unknown;
    SSEData data;
    std::optional<QString> eventName;  // none on the end-of-stream event

    static SSEEvent start();
    static SSEEvent connected(SSEData data) { return {SSEEventType::connected, std::move(data), QStringLiteral("connected")}; }
    static SSEEvent message(SSEData data) { return {SSEEventType::message, std::move(data), QStringLiteral("message")}; }
    static SSEEvent complete(SSEData data, std::optional<QString> name = QStringLiteral("complete"))
    {
        return {SSEEventType::complete, std::move(data), std::move(name)};
    }

    QString toString() const;
    bool operator==(const SSEEvent &) const = default;
};

// One batch of the parser: events in stream order, and texts about lines that failed.
struct SSEParseResult {
    QList<SSEEvent> events;
    QStringList errors;

    static SSEParseResult mixed(QList<SSEEvent> events, QStringList errors) { return {std::move(events), std::move(errors)}; }
};

}  // namespace app
