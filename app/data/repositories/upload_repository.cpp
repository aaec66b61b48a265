/*
 * Uploads one picture as a multipart form, reports progress as a fraction and decodes the answer's
 * "data" object.
 */
#include "app/data/repositories/upload_repository.h"

namespace app {

QCoro::Task<Result<UploadAvatarEntity>> UploadRepositoryImpl::uploadAvatar(QString filePath, FractionCallback onProgress)
{
    RequestArgs args;
    MultipartForm form;
    form.files.append({QStringLiteral("file"), filePath});
    args.data = std::move(form);
    if (onProgress) {
        // A report without a known total says nothing about the fraction.
        args.onSendProgress = [onProgress = std::move(onProgress)](qint64 sent, qint64 total) {
            // The casts avoid integer division: 256 of 1024 bytes reports 0.25, not 0.
            if (total > 0)
                onProgress(double(sent) / double(total));
        };
    }
    LocalCodeRules rules;
    // With the envelope test off, the reader below decides: it needs an object both as the body
    // and as its "data", and otherwise throws.
    rules.testEnvelope = false;
    rules.errorMessage = QStringLiteral("图片上传失败，请重试");
    return localCodeStyle<UploadAvatarEntity>(client().post(QStringLiteral("/personality/user-avatar/upload"), std::move(args)),
                                              std::move(rules), [](const HttpResponse &response) {
                                                  const QJsonValue data = json::asObject(response.data).value(QLatin1String("data"));
                                                  return UploadAvatarEntity::fromJson(json::asObject(data));
                                              });
}

}  // namespace app
