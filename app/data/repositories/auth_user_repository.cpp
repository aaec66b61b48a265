/*
 * Maps the account operations onto service paths and reads each answer through handleResponse,
 * whose task the methods return directly. The sign-in variants and the token refresh differ in
 * path and body but all produce a LoginResponse, mostly through the shared readLogin. getUserInfo
 * and getUserStatistics also pass a copy of the parsed record to writeCache from inside their
 * readers, so the cache is touched only after parsing has succeeded. Such a write runs beside the
 * answer and does not decide its outcome.
 */
#include "app/data/repositories/auth_user_repository.h"
#include "app/core/utils/trace_log.h"

#include "app/data/repositories/cache_auth_user_repository.h"

#include <QDebug>

namespace app {

namespace {

using repo::post;

// Shared by the sign-ins that accept any object; login has a stricter reader of its own.
LoginResponse readLogin(const QJsonValue &data)
{
    return LoginResponse::fromJson(json::asObject(data));
}

// Starts the cache write and lets it run on its own; its failure changes nothing.
template <typename Write>
void writeCache(Write write)
{
    std::shared_ptr<CacheAuthUserRepository> cache;
    try {
        // Guarded separately from the write: writeCache is called from inside a reader, so an
        // exception leaving it would spoil an answer that was read correctly.
        cache = std::make_shared<CacheAuthUserRepository>();
    } catch (...) {
        return;
    }
    // The lambda captures nothing on purpose of lifetime: parameters are moved into the
    // coroutine's frame, while captures would die with the lambda object at the end of this
    // statement. The returned task is dropped and QCoro lets the coroutine run on. The frame keeps
    // both the cache and the write callable alive until the write has finished.
    [](std::shared_ptr<CacheAuthUserRepository> cache, Write write) -> QCoro::Task<> {
        try {
            co_await write(*cache);
        } catch (const std::exception &e) {
            // A failure ends here as a debug message; no caller learns of it.
            qCDebug(app::lcTrace).noquote() << "[AuthUserRepository] cache write failed:" << e.what();
        }
    }(std::move(cache), std::move(write));
}

}  // namespace

QCoro::Task<Result<bool>> AuthUserRepository::sendSmsCode(const QString &phone, int type) const
{
    // This is a plain function returning a task, not a coroutine: phone is copied into the body
    // before it returns, so the reference need only last for the call. The other methods that take
    // references work the same way.
    return handleResponse<bool>(QStringLiteral("/auth/user/send-sms"), nullptr,
                                post({{QStringLiteral("type"), type}, {QStringLiteral("phone"), phone}}));
}

QCoro::Task<Result<LoginResponse>> AuthUserRepository::login(const QString &phone, const QString &smsCode) const
{
    return handleResponse<LoginResponse>(
        QStringLiteral("/auth/user/login"),
        [](const QJsonValue &data) {
            const QJsonObject object = json::asObject(data);
            // An empty object is refused before parsing. readLogin has no such check and would
            // hand {} straight to LoginResponse::fromJson.
            if (object.isEmpty())
                throw ApiException::nullException();
            return LoginResponse::fromJson(object);
        },
        post({{QStringLiteral("phone"), phone}, {QStringLiteral("smsCode"), smsCode}}));
}

QCoro::Task<Result<LoginResponse>> AuthUserRepository::huaweiLogin(const QString &code) const
{
    // Uses the same path as login; only the body differs, carrying code in place of phone and
    // smsCode.
    return handleResponse<LoginResponse>(QStringLiteral("/auth/user/login"), readLogin,
                                         post({{QStringLiteral("code"), code}}));
}

QCoro::Task<Result<WechatCheckStatusResponse>> AuthUserRepository::checkWechatStatus(const QString &code) const
{
    return handleResponse<WechatCheckStatusResponse>(QStringLiteral("/auth/user/wx/check-status"),
                                                     json::objectReader(&WechatCheckStatusResponse::fromJson),
                                                     post({{QStringLiteral("code"), code}}));
}

QCoro::Task<Result<LoginResponse>> AuthUserRepository::wechatLogin(const QString &unionid) const
{
    return handleResponse<LoginResponse>(QStringLiteral("/auth/user/wx/login"), readLogin,
                                         post({{QStringLiteral("unionid"), unionid}}));
}

QCoro::Task<Result<LoginResponse>> AuthUserRepository::wechatBindPhone(const QString &phone, const QString &smsCode,
                                                                       const QString &unionid) const
{
    // The answer is read as a login, so binding the phone also yields the session data and needs
    // no separate sign-in call afterwards.
    return handleResponse<LoginResponse>(
        QStringLiteral("/auth/user/wx/bind-phone"), readLogin,
        post({{QStringLiteral("unionid"), unionid}, {QStringLiteral("phone"), phone}, {QStringLiteral("smsCode"), smsCode}}));
}

QCoro::Task<Result<LoginResponse>> AuthUserRepository::refreshToken(const QString &refreshToken) const
{
    // Yields a whole LoginResponse, not just a token. Nothing is stored here, so the caller has to
    // keep the result.
    return handleResponse<LoginResponse>(QStringLiteral("/auth/user/refresh-token"), readLogin,
                                         post({{QStringLiteral("refreshToken"), refreshToken}}));
}

QCoro::Task<Result<UserDO>> AuthUserRepository::getUserInfo(std::optional<CancelToken> token) const
{
    return handleResponse<UserDO>(QStringLiteral("/auth/user/get-user-info"), [](const QJsonValue &data) {
        // The record sits one level down, as in {"user":{...}}. A missing or null user throws
        // before anything is parsed or cached, so an earlier cache entry is not overwritten by an
        // empty record.
        const QJsonValue user = json::asObject(data).value(QLatin1String("user"));
        if (user.isNull() || user.isUndefined())
            throw ApiException::nullException();
        UserDO record = UserDO::fromJson(json::asObject(user));
        // The record is captured by copy because the write may outlast this reader; that copy
        // lives in writeCache's coroutine until the write ends.
        writeCache([record](CacheAuthUserRepository &cache) { return cache.cacheUserInfo(record); });
        return record;
    }, {.cancelToken = std::move(token)});
}

QCoro::Task<Result<UserStatisticsRespDTO>> AuthUserRepository::getUserStatistics(std::optional<CancelToken> token) const
{
    return handleResponse<UserStatisticsRespDTO>(QStringLiteral("/user/info/statistics"), [](const QJsonValue &data) {
        // Here data is the record itself, without an inner member as in getUserInfo. The write to
        // the cache follows the same pattern.
        UserStatisticsRespDTO record = UserStatisticsRespDTO::fromJson(json::asObject(data));
        writeCache([record](CacheAuthUserRepository &cache) { return cache.cacheUserStatistics(record); });
        return record;
    }, {.cancelToken = std::move(token)});
}

QCoro::Task<Result<bool>> AuthUserRepository::updateUserProfile(const UpdateUserProfileRequest &request) const
{
    return handleResponse<bool>(QStringLiteral("/auth/user/update-profile"), nullptr, post(request.toJson()));
}

QCoro::Task<Result<QString>> AuthUserRepository::uploadAvatar(const QString &filePath) const
{
    MultipartForm form;
    form.files.append({QStringLiteral("file"), filePath});
    // The answer's data is the address as a bare string, so json::asString serves as the whole
    // reader. The form is moved in because it is not needed again.
    return handleResponse<QString>(QStringLiteral("/auth/user/config/upload-avatar"), json::asString,
                                   {.method = HttpMethod::post, .data = std::move(form)});
}

QCoro::Task<Result<bool>> AuthUserRepository::updatePhone(const UpdatePhoneRequest &request) const
{
    return handleResponse<bool>(QStringLiteral("/auth/user/update-phone"), nullptr, post(request.toJson()));
}

QCoro::Task<Result<bool>> AuthUserRepository::cancelAccount() const
{
    // Passes only the path, so the request uses handleResponse's default options and no body is
    // given.
    return handleResponse<bool>(QStringLiteral("/auth/user/cancel"));
}

QCoro::Task<Result<AvatarInviteInfoResponse>> AuthUserRepository::getInvitationCode() const
{
    // This call and getInvitesInfo differ only in their path. Both parse into
    // AvatarInviteInfoResponse, so a change to its fromJson affects the two together.
    return handleResponse<AvatarInviteInfoResponse>(QStringLiteral("/auth/user/config/invitation-code"),
                                                    json::objectReader(&AvatarInviteInfoResponse::fromJson));
}

QCoro::Task<Result<AvatarInviteInfoResponse>> AuthUserRepository::getInvitesInfo() const
{
    return handleResponse<AvatarInviteInfoResponse>(QStringLiteral("/auth/user/config/invites"),
                                                    json::objectReader(&AvatarInviteInfoResponse::fromJson));
}

QCoro::Task<Result<CommissionSummaryResponse>> AuthUserRepository::getCommissionSummary() const
{
    // Read afresh on each call: unlike the statistics, the summary is not handed to writeCache.
    return handleResponse<CommissionSummaryResponse>(QStringLiteral("/user/withdrawal/application/commission/summary"),
                                                     json::objectReader(&CommissionSummaryResponse::fromJson));
}

}  // namespace app
