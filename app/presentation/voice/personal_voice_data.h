#pragma once
// One personal voice sample as the list and the picker show it, and the texts of a
// failed play that both share.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace app {

struct PersonalVoiceConfigDO;

namespace voice {

struct PersonalVoiceData {
    std::optional<QString> voiceConfigId{};
    std::optional<QString> voiceId{};
    std::optional<QString> voiceName{};
    std::optional<QString> voiceUrl{};
    std::optional<qint64> duration{};  // whole seconds
    std::optional<QString> createTime{};  // epoch milliseconds or ISO-8601 text
    std::optional<QString> voiceType{};
    std::optional<QString> description{};
    std::optional<double> fileSize{};  // bytes

    // Throws json::JsonTypeError for a value of the wrong kind.
    static PersonalVoiceData fromApiResponse(const QJsonObject &map);
    // The map the list loader builds from one configuration.
    static QJsonObject mapOf(const PersonalVoiceConfigDO &config);

    QString formattedFileSize() const;
    QString formattedCreateTime() const;
    QString formattedDuration() const;
    bool isSystem() const { return voiceType == QStringLiteral("system"); }
    bool operator==(const PersonalVoiceData &) const = default;
};

// "mm:ss" of whole seconds, minutes padded to at least two digits.
QString minutesSeconds(qint64 seconds);
// The toast for a player error's text.
QString playErrorMessage(const QString &error);
// True for an address the player may open.
bool isPlayableUrl(const QString &trimmed);

}  // namespace voice
}  // namespace app
