/*
 * Sends voice and MCP requests straight through the client and sorts the answers by two
 * coroutines. readWhole decodes the complete body for the reads, while readCodeZero lets codeZero
 * reduce an upload's or delete's answer to success or failure. Both await inside a try, so
 * whatever is thrown becomes a Failure by handledError.
 */
#include "app/data/repositories/resource_repository.h"

namespace app {

namespace {

using repo::path;

using repo::handledError;

// R::fromJson receives the body itself, not its "data", so R must have a place for the envelope's
// own fields.
template <typename R>
QCoro::Task<Result<R>> readWhole(QCoro::Task<HttpResponse> request)
{
    try {
        const HttpResponse response = co_await std::move(request);
        co_return Success<R>{R::fromJson(json::asObject(response.data))};
    } catch (...) {
        co_return handledError(std::current_exception());
    }
}

// The upload indexes the body as it is (a body that is no object throws); the delete
// takes a body that is no object as one without code and message.
Result<void> codeZero(const QJsonValue &answer, bool lenientShape, const QString &fallback)
{
    // For a body such as [], the delete goes on with an empty object and ends as Failure(-1,
    // fallback); the upload throws here and readCodeZero catches it.
    const QJsonObject body = lenientShape && !answer.isObject() ? QJsonObject() : json::asObject(answer);
    const std::optional<qint64> code = json::optInt(body, u"code");
    // An empty optional never equals 0, so a missing code cannot pass as success.
    if (code == 0)
        return Success<void>{};
    return Failure(code.value_or(-1), json::optString(body, u"msg").value_or(fallback));
}

// The fallback is taken by value because it is used after the await, when a caller's temporary
// could be gone.
QCoro::Task<Result<void>> readCodeZero(QCoro::Task<HttpResponse> request, bool lenientShape, QString fallback)
{
    try {
        const HttpResponse response = co_await std::move(request);
        co_return codeZero(response.data, lenientShape, fallback);
    } catch (...) {
        co_return handledError(std::current_exception());
    }
}

}  // namespace

QCoro::Task<Result<PersonalVoiceListResponse>> ResourceRepositoryImpl::getPersonalVoiceList()
{
    return readWhole<PersonalVoiceListResponse>(client().get(path("/voice/personal/list")));
}

QCoro::Task<Result<AvatarBoundVoiceResponse>> ResourceRepositoryImpl::getAvatarBoundVoice(QString avatarCode)
{
    return readWhole<AvatarBoundVoiceResponse>(
        client().get(path("/voice/personal/avatar-bound-voice/") + pathSegment(avatarCode)));
}

QCoro::Task<Result<void>> ResourceRepositoryImpl::uploadPersonalVoice(QString filePath)
{
    MultipartForm form;
    form.files.append({QStringLiteral("file"), filePath});
    return readCodeZero(client().post(path("/voice/personal/upload"), {.data = std::move(form)}), false,
                        QStringLiteral("上传失败"));
}

QCoro::Task<Result<void>> ResourceRepositoryImpl::deletePersonalVoice(QString id)
{
    return readCodeZero(client().del(path("/voice/personal/delete/") + pathSegment(id)), true, QStringLiteral("删除失败"));
}

QCoro::Task<Result<McpListResponse>> ResourceRepositoryImpl::getUserAvatarMcp(QString avatarCode)
{
    return readWhole<McpListResponse>(
        client().get(path("/user-avatar-mcp/query"), {.queryParameters = {{QStringLiteral("avatarCode"), avatarCode}}}));
}

}  // namespace app
