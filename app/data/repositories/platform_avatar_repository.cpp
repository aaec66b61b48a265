/*
 * Each method builds one request and picks how its answer becomes a Result. Search and favourites
 * list hand handleResponse a path and a decoder. The detail call passes its request through
 * readDetail and detailFrom, which judge the body by its data. The remaining methods give
 * inlineStyle a request, the InlineRules made by rules() and, where a value is returned, a
 * decoder. The decoders may throw on a wrong shape, which then ends as a Failure rather than
 * reaching the caller.
 */
#include "app/data/repositories/platform_avatar_repository.h"

namespace app {

namespace {

using repo::path;

// A body that is not an object fails through the thrown branch (500 and the error's text).
InlineRules rules(const char *defaultMessage, bool messageFallback = false)
{
    // Common settings for the inline calls, returned by value so a caller can alter its own copy.
    // testCode keeps its default here; only getAvatarChargeInfo turns it off.
    InlineRules r;
    r.testShape = false;
    r.messageFallback = messageFallback;
    r.defaultMessage = QString::fromUtf8(defaultMessage);
    r.needsData = false;
    return r;
}

// The detail's own rules: the envelope's code is not tested when "data" is an object.
Result<AvatarDO> detailFrom(const QJsonValue &answer)
{
    // Tested before json::asObject, which throws on anything but an object, so that an empty
    // answer gets this text instead of the thrown error's.
    if (answer.isNull() || answer.isUndefined())
        return Failure(500, QStringLiteral("响应数据为空"));
    const QJsonObject body = json::asObject(answer);
    const QJsonValue data = body.value(QLatin1String("data"));
    // The code matters only once data is missing: {"code":403,"msg":"x"} gives Failure(403, "x"),
    // {} gives 500 with the fallback text, and {"code":403,"data":{...}} is still decoded as a
    // success.
    if (data.isNull() || data.isUndefined())
        return Failure(json::optInt(body, u"code").value_or(500),
                       json::optString(body, u"msg").value_or(QStringLiteral("获取分身详情失败")));
    if (!data.isObject())
        return Failure(500, QStringLiteral("响应数据格式错误"));
    return Success<AvatarDO>{AvatarDO::fromJson(data.toObject())};
}

using repo::handledError;

// Owns the request for as long as it is awaited. Both the await and the decoding sit inside the
// try, so a transport error and a throw from detailFrom or AvatarDO::fromJson take the same way
// out.
QCoro::Task<Result<AvatarDO>> readDetail(QCoro::Task<HttpResponse> request)
{
    try {
        const HttpResponse response = co_await std::move(request);
        co_return detailFrom(response.data);
    } catch (...) {
        co_return handledError(std::current_exception());
    }
}

}  // namespace

QCoro::Task<Result<IPage<AvatarDO>>> PlatformAvatarRepositoryImpl::findPageByParam(int page, std::optional<QString> name,
                                                                                 std::optional<QString> domain)
{
    QJsonObject body{{QStringLiteral("currentPage"), page}, {QStringLiteral("pageSize"), pageSize}};
    // The test is for presence, not content: an optional holding an empty string still puts its
    // key in the body.
    if (domain)
        body.insert(QStringLiteral("domain"), *domain);
    if (name)
        body.insert(QStringLiteral("name"), *name);
    return handleResponse<IPage<AvatarDO>>(
        path("/platform/avatar/find-page-by-param"),
        [](const QJsonValue &data) { return IPage<AvatarDO>::fromJson(json::asObject(data), &AvatarDO::fromJson); },
        {.method = HttpMethod::post, .data = QJsonValue(body)});
}

QCoro::Task<Result<AvatarDO>> PlatformAvatarRepositoryImpl::getAvatarDetail(QString avatarCode)
{
    return readDetail(client().get(path("/platform/avatar/detail/") + pathSegment(avatarCode)));
}

QCoro::Task<Result<QList<UserAvatarFavoriteVO>>> PlatformAvatarRepositoryImpl::getFavoriteList()
{
    return handleResponse<QList<UserAvatarFavoriteVO>>(path("/platform/avatar/favorite/list"), [](const QJsonValue &data) {
        QList<UserAvatarFavoriteVO> out;
        for (const QJsonValue &item : data.toArray()) {
            // The order of the kept elements is preserved: [{a}, 3, {b}] gives the entries of a
            // and b.
            if (item.isObject())
                out.append(UserAvatarFavoriteVO::fromJson(item.toObject()));
        }
        return out;
    });
}

QCoro::Task<Result<void>> PlatformAvatarRepositoryImpl::addFavorite(UserAvatarFavoriteAddRequest request)
{
    return inlineStyle<void>(client().post(path("/platform/avatar/favorite/add"), {.data = QJsonValue(request.toJson())}),
                             rules("添加收藏失败", true));
}

QCoro::Task<Result<void>> PlatformAvatarRepositoryImpl::removeFavorite(UserAvatarFavoriteAddRequest request)
{
    return inlineStyle<void>(client().post(path("/platform/avatar/favorite/remove"), {.data = QJsonValue(request.toJson())}),
                             rules("取消收藏失败", true));
}

QCoro::Task<Result<AvatarChargeInfo>> PlatformAvatarRepositoryImpl::getAvatarChargeInfo(QString avatarCode)
{
    InlineRules r = rules("");
    // Changes this call's copy only. With the code untested, success depends on whether the reader
    // can decode the data.
    r.testCode = false;
    return inlineStyle<AvatarChargeInfo>(client().get(path("/personality/user-avatar/charge-info/") + pathSegment(avatarCode)),
                                         r, json::objectReader(&AvatarChargeInfo::fromJson));
}

QCoro::Task<Result<void>> PlatformAvatarRepositoryImpl::setAvatarCharge(UpdateChargeParams params)
{
    return inlineStyle<void>(client().post(path("/personality/user-avatar/set-charge"), {.data = QJsonValue(params.toJson())}),
                             rules("设置收费模式失败"));
}

QCoro::Task<Result<bool>> PlatformAvatarRepositoryImpl::validateInviteCode(QString inviteCode)
{
    // needsData is false, so the decoder must cope with absent data itself; the null test comes
    // first and keeps json::asBool for real values.
    return inlineStyle<bool>(
        client().get(path("/platform/avatar/validate-invite-code"), {.queryParameters = {{QStringLiteral("inviteCode"), inviteCode}}}),
        rules("校验邀请码失败"), [](const QJsonValue &data) { return data.isNull() || data.isUndefined() ? false : json::asBool(data); });
}

QCoro::Task<Result<QString>> PlatformAvatarRepositoryImpl::uploadMaterial(QString filePath)
{
    // The form carries the file's path under the field name "file", not its bytes.
    MultipartForm form;
    form.files.append({QStringLiteral("file"), filePath});
    return inlineStyle<QString>(client().post(path("/platform/avatar/upload"), {.data = std::move(form)}), rules("上传失败"),
                                [](const QJsonValue &data) { return json::asString(json::asObject(data).value(QLatin1String("cosUrl"))); });
}

QCoro::Task<Result<bool>> PlatformAvatarRepositoryImpl::updateAvatarDiy(UpdateAvatarDiyRequest request)
{
    // The decoder ignores its argument, so an accepted answer gives true even if its data is
    // false.
    return inlineStyle<bool>(client().post(path("/personality/user-avatar/edit-diy"), {.data = QJsonValue(request.toJson())}),
                             rules("保存失败"), [](const QJsonValue &) { return true; });
}

}  // namespace app
