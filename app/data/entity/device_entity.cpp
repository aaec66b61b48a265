#include "app/data/entity/device_entity.h"

#include "app/data/entity/record_json.h"

#include <QJsonArray>

namespace app {

using namespace record;

QJsonObject DeviceRegistrationDTO::toJson() const
{
    return {{QStringLiteral("registrationId"), registrationId}, {QStringLiteral("deviceType"), deviceType}};
}

PcVersionResponse PcVersionResponse::fromJson(const QJsonObject &j)
{
    PcVersionResponse r;
    r.id = integer(j, QStringLiteral("id"));
    r.version = text(j, QStringLiteral("version"));
    r.updateContent = text(j, QStringLiteral("updateContent"));
    r.downloadUrl = text(j, QStringLiteral("downloadUrl"));
    r.status = integer(j, QStringLiteral("status"));
    r.versionValue = integer(j, QStringLiteral("versionValue"));
    r.platform = text(j, QStringLiteral("platform"));
    r.forceUpdate = boolean(j, QStringLiteral("forceUpdate"));
    r.createTime = integer(j, QStringLiteral("createTime"));
    r.updateTime = integer(j, QStringLiteral("updateTime"));
    return r;
}

QJsonObject SubmitSuggestionRequest::toJson() const
{
    return {{QStringLiteral("content"), content}, {QStringLiteral("imageUrls"), QJsonArray::fromStringList(imageUrls)}};
}

}  // namespace app
