/*
 * Sends device registrations, version queries and user suggestions. The first two go through
 * handleResponse and stop when the repository is disposed; a suggestion goes through
 * uncheckedStyle with no cancel token, so disposal does not end it.
 */
#include "app/data/repositories/device_repository.h"

namespace app {

QCoro::Task<Result<bool>> DeviceRepository::registerPushDevice(const DeviceRegistrationDTO &device) const
{
    return handleResponse<bool>(QStringLiteral("/push/device/register"), nullptr,
                                {.method = HttpMethod::post, .data = QJsonValue(device.toJson())});
}

QCoro::Task<Result<PcVersionResponse>> DeviceRepository::getLatestVersion(const QString &platform) const
{
    return handleResponse<PcVersionResponse>(QStringLiteral("/pc-version/latest"),
                                             json::objectReader(&PcVersionResponse::fromJson),
                                             {.queryParameters = {{QStringLiteral("platform"), platform}}});
}

QCoro::Task<Result<void>> SuggestionRepository::submitSuggestion(const QString &content, const QStringList &imageUrls) const
{
    const SubmitSuggestionRequest request{content, imageUrls};
    // {"code":3} without a msg gives Failure(3, "提交失败"); a body with no code at all gives status
    // 500. Any data in the answer is ignored.
    return uncheckedStyle<void>(client().post(QStringLiteral("/suggestion/submit"), {.data = QJsonValue(request.toJson())}),
                                {.testCode = true, .defaultMessage = QStringLiteral("提交失败")});
}

}  // namespace app
