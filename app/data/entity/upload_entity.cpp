/*
 * Reads an upload result into plain members and writes it back. Missing values are replaced by
 * defaults on reading, so toJson gives "" or 0 where the source had null.
 */
#include "app/data/entity/upload_entity.h"

#include "app/data/entity/record_json.h"
#include "app/data/entity/record_values.h"

namespace app {

UploadAvatarEntity UploadAvatarEntity::fromJson(const QJsonObject &j)
{
    UploadAvatarEntity r;
    r.fileName = record::textForm(j, u"fileName").value_or(QString());
    r.cosUrl = record::textForm(j, u"cosUrl").value_or(QString());
    r.fileType = record::textForm(j, u"fileType").value_or(QString());
    // 1536.7 is read as 1536. A number of 9.2e18 or more in size that is not an integer throws
    // JsonTypeError.
    r.fileSize = record::truncated(j, u"fileSize").value_or(0);
    r.uploadTime = record::textForm(j, u"uploadTime").value_or(QString());
    return r;
}

QJsonObject UploadAvatarEntity::toJson() const
{
    return {{QStringLiteral("fileName"), fileName},
            {QStringLiteral("cosUrl"), cosUrl},
            {QStringLiteral("fileType"), fileType},
            {QStringLiteral("fileSize"), fileSize},
            {QStringLiteral("uploadTime"), uploadTime}};
}

}  // namespace app
