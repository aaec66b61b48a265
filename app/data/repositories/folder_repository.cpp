/*
 * Sends the folder requests and turns their answers into results along one path. A method builds
 * the request through client(), folderCall awaits it, envelopeResult judges the body, and a reader
 * passed in by the method converts the data. None of this goes through handleResponse, so the
 * rules for what counts as a failure stand here.
 */
#include "app/data/repositories/folder_repository.h"

#include "app/data/entity/record_values.h"

namespace app {

namespace {

using repo::path;

// "msg" is read, and so kind-tested, whatever the code; "message" is not consulted.
template <typename T, typename Read>
Result<T> envelopeResult(const QJsonValue &answer, const QString &fixedText, const Read &read)
{
    const QJsonObject body = json::asObject(answer);
    const std::optional<qint64> code = record::truncated(body, u"code");
    const std::optional<QString> msg = json::optString(body, u"msg");
    const QJsonValue data = body.value(QLatin1String("data"));
    // An empty optional differs from 0, so a body without a code fails as well, with -1. Code 0
    // alone is not enough: {"code":0,"data":null} gives a Failure that carries 0, so callers must
    // not take 0 for success.
    if (code != 0 || data.isNull() || data.isUndefined())
        return Failure(code.value_or(-1), msg.value_or(fixedText));
    return Success<T>{read(data)};
}

// The parameters are taken by value because they must live in the coroutine frame across the
// co_await; references to a caller's temporaries would dangle.
template <typename T, typename Read>
QCoro::Task<Result<T>> folderCall(QCoro::Task<HttpResponse> request, QString fixedText, Read read)
{
    // The try covers the reader too, so an exception thrown while converting the data becomes a
    // Failure just like a transport error.
    try {
        const HttpResponse response = co_await std::move(request);
        co_return envelopeResult<T>(response.data, fixedText, read);
    } catch (...) {
        co_return Failure(-1, errorText(std::current_exception()));
    }
}

template <typename R>
QList<R> readList(const QJsonValue &data)
{
    QList<R> out;
    for (const QJsonValue &item : json::asArray(data))
        out.append(R::fromJson(json::asObject(item)));
    return out;
}

}  // namespace

QCoro::Task<Result<QList<FolderRespVO>>> FolderRepositoryImpl::getFolderTree(std::optional<QString> avatarCode)
{
    RequestArgs args;
    if (avatarCode)
        args.queryParameters.insert(QStringLiteral("avatarCode"), *avatarCode);
    return folderCall<QList<FolderRespVO>>(client().get(path("/folder/tree"), std::move(args)),
                                           QStringLiteral("Get folder tree failed"), &readList<FolderRespVO>);
}

QCoro::Task<Result<QList<FolderTreeVO>>> FolderRepositoryImpl::getFolderTreeVO()
{
    return folderCall<QList<FolderTreeVO>>(client().get(path("/folder/tree-vo")), QStringLiteral("Get folder tree VO failed"),
                                           &readList<FolderTreeVO>);
}

QCoro::Task<Result<qint64>> FolderRepositoryImpl::createFolder(FolderCreateReqVO request)
{
    return folderCall<qint64>(client().post(path("/folder/create"), {.data = QJsonValue(request.toJson())}),
                              QStringLiteral("Create folder failed"), &record::asTruncated);
}

}  // namespace app
