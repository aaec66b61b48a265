/*
 * Maps each dating operation onto one handleResponse call: reads are GETs, with the avatar code in
 * the query where one is needed, and the others POST the request's JSON. The envelope check,
 * parsing and error conversion all happen in the base class, so these methods only choose path,
 * parser and payload.
 */
#include "app/data/repositories/dating_repository.h"

namespace app {

namespace {

using repo::post;

// Leaves method at its default, so the call is a GET.
RepositoryCall withAvatar(const QString &avatarCode)
{
    return {.queryParameters = {{QStringLiteral("avatarCode"), avatarCode}}};
}

}  // namespace

QCoro::Task<Result<ProfilePreferenceMergedVO>> DatingRepositoryImpl::getProfileAndPreference(QString avatarCode)
{
    return handleResponse<ProfilePreferenceMergedVO>(QStringLiteral("/im/dating/profile/full/detail"),
                                                     json::objectReader(&ProfilePreferenceMergedVO::fromJson),
                                                     withAvatar(avatarCode));
}

QCoro::Task<Result<bool>> DatingRepositoryImpl::saveProfileAndPreference(ProfilePreferenceUpsertReq request)
{
    // The null parser is never called: for bool, readEnvelope returns true as soon as the code is
    // 0. So {"code":0,"data":null} succeeds here, while the operations that return an object
    // answer it with Failure -1.
    return handleResponse<bool>(QStringLiteral("/im/dating/profile/full/save"), nullptr, post(request.toJson()));
}

QCoro::Task<Result<AvatarStatusVO>> DatingRepositoryImpl::getAvatarStatus(QString avatarCode)
{
    return handleResponse<AvatarStatusVO>(QStringLiteral("/im/dating/profile/avatar/status"),
                                          json::objectReader(&AvatarStatusVO::fromJson), withAvatar(avatarCode));
}

QCoro::Task<Result<PlazaListResp>> DatingRepositoryImpl::getPlazaList()
{
    // With no RepositoryCall given, this is a plain GET without query parameters.
    return handleResponse<PlazaListResp>(QStringLiteral("/im/dating/plaza/list"), json::objectReader(&PlazaListResp::fromJson));
}

QCoro::Task<Result<PlazaQuickMatchDetail>> DatingRepositoryImpl::quickForwardMatch(QuickForwardMatchReq request)
{
    return handleResponse<PlazaQuickMatchDetail>(QStringLiteral("/im/dating/plaza/match/quick"),
                                                 json::objectReader(&PlazaQuickMatchDetail::fromJson), post(request.toJson()));
}

QCoro::Task<Result<PlazaCreateGroupResp>> DatingRepositoryImpl::confirmDatingGroupChat(ConfirmGroupChatReq request)
{
    return handleResponse<PlazaCreateGroupResp>(QStringLiteral("/im/dating/plaza/match/group-chat/confirm"),
                                                json::objectReader(&PlazaCreateGroupResp::fromJson), post(request.toJson()));
}

}  // namespace app
