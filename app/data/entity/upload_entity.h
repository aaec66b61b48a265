#pragma once
// A picture stored by the avatar picture upload. Absent or null members read as the
// empty text (fileSize as 0); fileSize takes any JSON number and drops its fraction.
#include <QJsonObject>
#include <QString>

namespace app {

struct UploadAvatarEntity {
    QString fileName{};
    QString cosUrl{};  // the stored picture's address
    QString fileType{};
    qint64 fileSize = 0;
    QString uploadTime{};

    static UploadAvatarEntity fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const UploadAvatarEntity &) const = default;
};

}  // namespace app
