#pragma once
// Personal voices, the voice bound to an avatar, an avatar's MCP tools, and the three
// whole answer envelopes that carry them. Readers give no value for an absent or null
// key and throw json::JsonTypeError for another kind; writers write every key, null for
// an unset field.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace app {

// One personal voice; its id is text.
struct PersonalVoiceConfigDO {
    std::optional<qint64> userId{};
    std::optional<qint64> tenantId{};
    std::optional<QString> createTime{};  // any JSON value as its text
    std::optional<QString> updateTime{};  // any JSON value as its text
    std::optional<QString> creator{};
    std::optional<QString> updater{};
    std::optional<bool> deleted{};
    std::optional<QString> id{};
    std::optional<QString> voiceAttachmentId{};
    std::optional<QString> documentLibId{};
    std::optional<QString> voiceId{};
    std::optional<QString> voiceName{};
    std::optional<QString> url{};
    std::optional<QString> voicePrompt{};
    std::optional<QString> description{};
    std::optional<QString> voiceType{};
    std::optional<qint64> isDefault{};
    std::optional<qint64> status{};
    std::optional<qint64> isDeleted{};
    std::optional<qint64> duration{};
    std::optional<QString> durationFormatted{};

    static PersonalVoiceConfigDO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const PersonalVoiceConfigDO &) const = default;
};

// The voice bound to one avatar.
struct AvatarBoundVoiceVO {
    std::optional<QString> avatarCode{};
    std::optional<QString> voiceConfigId{};
    std::optional<QString> voiceId{};
    std::optional<QString> voiceName{};
    std::optional<QString> voiceType{};
    std::optional<QString> description{};
    std::optional<QString> url{};
    std::optional<qint64> isDefault{};
    std::optional<qint64> status{};
    std::optional<bool> hasBoundVoice{};

    static AvatarBoundVoiceVO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const AvatarBoundVoiceVO &) const = default;
};

// One MCP tool of an avatar.
struct McpResourceDO {
    std::optional<qint64> id{};
    std::optional<QString> mcpCode{};
    std::optional<QString> mcpName{};
    std::optional<QString> mcpDescription{};
    std::optional<QString> mcpSource{};
    std::optional<QString> createTime{};  // any JSON value as its text
    std::optional<QString> updateTime{};  // any JSON value as its text
    std::optional<QString> creator{};
    std::optional<QString> updater{};
    std::optional<QString> iconUrl{};

    static McpResourceDO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const McpResourceDO &) const = default;
};

// The whole answer of the personal voice list; the caller tests the code.
struct PersonalVoiceListResponse {
    std::optional<qint64> code{};
    std::optional<QList<PersonalVoiceConfigDO>> data{};
    std::optional<QString> msg{};

    static PersonalVoiceListResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const PersonalVoiceListResponse &) const = default;
};

// The whole answer of an avatar's bound voice; the caller tests the code.
struct AvatarBoundVoiceResponse {
    std::optional<qint64> code{};
    std::optional<AvatarBoundVoiceVO> data{};
    std::optional<QString> msg{};

    static AvatarBoundVoiceResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const AvatarBoundVoiceResponse &) const = default;
};

// The whole answer of an avatar's MCP tools; the caller tests the code.
struct McpListResponse {
    std::optional<qint64> code{};
    std::optional<QList<McpResourceDO>> data{};
    std::optional<QString> msg{};

    static McpListResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const McpListResponse &) const = default;
};

}  // namespace app
