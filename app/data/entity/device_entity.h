/*
 * Plain value types for JSON traffic: the two with toJson are filled by the caller and written
 * out, and the one with fromJson is filled from a reply, its optional members keeping a missing
 * key apart from 0, false or empty text.
 */
#pragma once
// Records of device registration, client version and suggestions.
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace app {

struct DeviceRegistrationDTO {
    QString registrationId;
    // Sent as 0 unless the caller sets it.
    int deviceType = 0;

    QJsonObject toJson() const;
};

struct PcVersionResponse {
    std::optional<qint64> id;
    std::optional<QString> version;
    std::optional<QString> updateContent;
    std::optional<QString> downloadUrl;
    std::optional<qint64> status;
    std::optional<qint64> versionValue;
    std::optional<QString> platform;
    std::optional<bool> forceUpdate;
    std::optional<qint64> createTime;
    std::optional<qint64> updateTime;

    static PcVersionResponse fromJson(const QJsonObject &json);
};

struct SubmitSuggestionRequest {
    QString content;
    QStringList imageUrls;

    QJsonObject toJson() const;
};

}  // namespace app
