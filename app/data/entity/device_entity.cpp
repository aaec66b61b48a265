/*
 * Builds the JSON bodies for device registration and suggestions, whose keys are sent whatever
 * their values, and reads a client version record in which every field is optional, so callers
 * test each one before use.
 */
#include "app/data/entity/device_entity.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"

#include <QJsonArray>

namespace app {

using namespace json;
using record::firstKey;
using record::required;
using record::textForm;
using record::orNull;

QJsonObject DeviceRegistrationDTO::toJson() const
{
    return {{QStringLiteral("registrationId"), registrationId}, {QStringLiteral("deviceType"), deviceType}};
}

PcVersionResponse PcVersionResponse::fromJson(const QJsonObject &j)
{
    PcVersionResponse r;
    r.id = optInt(j, u"id");
    r.version = optString(j, u"version");
    r.updateContent = optString(j, u"updateContent");
    r.downloadUrl = optString(j, u"downloadUrl");
    r.status = optInt(j, u"status");
    r.versionValue = optInt(j, u"versionValue");
    r.platform = optString(j, u"platform");
    r.forceUpdate = optBool(j, u"forceUpdate");
    r.createTime = optInt(j, u"createTime");
    r.updateTime = optInt(j, u"updateTime");
    return r;
}

// An empty imageUrls still sends its key, as [], so the receiver sees an empty list and not a
// missing one.
QJsonObject SubmitSuggestionRequest::toJson() const
{
    return {{QStringLiteral("content"), content}, {QStringLiteral("imageUrls"), QJsonArray::fromStringList(imageUrls)}};
}

}  // namespace app
