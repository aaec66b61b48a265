/*
 * Serves the user's avatars, their conversations and the step-by-step creation of a new avatar.
 * Ordinary operations pass a path, a reader and, where needed, a posted body to handleResponse.
 * The two streaming operations start the request on the client with postStream and let
 * openByteStream turn the response into a raw byte stream. Parsing those bytes is left to whoever
 * receives the stream.
 */
#include "app/data/repositories/personality_user_avatar_repository.h"

namespace app {

namespace {

using repo::post;

using repo::path;

// A stream operation's value is the response body as it arrives.
QCoro::Task<Result<ByteStream>> openByteStream(QCoro::Task<HttpResponse> request)
{
    // The envelope test is off because the body is the stream itself and not a JSON envelope with
    // a code. For the same reason the reader takes the whole response instead of its data.
    return BaseRepository::localCodeStyle<ByteStream>(std::move(request), {.testEnvelope = false},
                                                      [](const HttpResponse &r) { return r.stream; });
}

}  // namespace

QCoro::Task<Result<QList<UserAvatarBriefResponse>>> PersonalityUserAvatarRepositoryImpl::listUserAvatars()
{
    // An exception from one item ends the reader, so the caller gets the whole list or none of it.
    // The order of the answer is kept.
    return handleResponse<QList<UserAvatarBriefResponse>>(path("/personality/user-avatar/list"), [](const QJsonValue &data) {
        QList<UserAvatarBriefResponse> out;
        for (const QJsonValue &item : json::asArray(data))
            out.append(UserAvatarBriefResponse::fromJson(json::asObject(item)));
        return out;
    });
}

QCoro::Task<Result<UserAvatarDetailResponse>> PersonalityUserAvatarRepositoryImpl::getUserAvatar(QString avatarCode)
{
    // The avatar code is the last path segment and goes through pathSegment, so that it is not
    // pasted raw into the path.
    return handleResponse<UserAvatarDetailResponse>(path("/personality/user-avatar/get/") + pathSegment(avatarCode),
                                                    json::objectReader(&UserAvatarDetailResponse::fromJson));
}

QCoro::Task<Result<BehaviorResponse>> PersonalityUserAvatarRepositoryImpl::getBehavior(QString avatarCode)
{
    return handleResponse<BehaviorResponse>(path("/personality/behavior/get/") + pathSegment(avatarCode),
                                            json::objectReader(&BehaviorResponse::fromJson));
}

QCoro::Task<Result<UserAvatarUpdateV2Response>> PersonalityUserAvatarRepositoryImpl::updateUserAvatarV2(
    UserAvatarUpdateV2Request request)
{
    // The body comes from updateV2Body(), not toJson() as in the other posts here, so a field
    // added to the request has to reach that method to be sent. The call is a named variable
    // because its timeout is set before it is moved on.
    RepositoryCall call = post(request.updateV2Body());
    call.timeout = updateTimeout;
    return handleResponse<UserAvatarUpdateV2Response>(path("/personality/user-avatar/update-v2"),
                                                      json::objectReader(&UserAvatarUpdateV2Response::fromJson),
                                                      std::move(call));
}

QCoro::Task<Result<IPagePopularUserAvatarResponse>> PersonalityUserAvatarRepositoryImpl::getPopularUserAvatars(
    PopularUserAvatarPageRequest request)
{
    return handleResponse<IPagePopularUserAvatarResponse>(path("/personality/user-avatar/popular"),
                                                          json::objectReader(&IPagePopularUserAvatarResponse::fromJson),
                                                          post(request.toJson()));
}

QCoro::Task<Result<IPageUserAvatarConversationResponse>> PersonalityUserAvatarRepositoryImpl::pageUserAvatarConversations(
    UserAvatarConversationPageRequest request)
{
    return handleResponse<IPageUserAvatarConversationResponse>(
        path("/personality/conversation/page"), json::objectReader(&IPageUserAvatarConversationResponse::fromJson),
        post(request.toJson()));
}

QCoro::Task<Result<bool>> PersonalityUserAvatarRepositoryImpl::deleteUserAvatarConversation(qint64 id)
{
    // The id is posted in a body although this is a deletion; no DELETE request is made.
    return handleResponse<bool>(path("/personality/conversation/delete"), nullptr, post({{QStringLiteral("id"), id}}));
}

QCoro::Task<Result<bool>> PersonalityUserAvatarRepositoryImpl::pinUserAvatarConversation(UserAvatarConversationPinRequest request)
{
    return handleResponse<bool>(path("/personality/user-avatar/conversation/pin"), nullptr, post(request.toJson()));
}

QCoro::Task<Result<bool>> PersonalityUserAvatarRepositoryImpl::clearUnreadCount(qint64 id)
{
    // POST must be named explicitly, since there is no body and the post() helper is not used. The
    // id stands in the path.
    return handleResponse<bool>(path("/personality/conversation/clear-unread/") + pathSegment(id), nullptr,
                                {.method = HttpMethod::post});
}

QCoro::Task<Result<qint64>> PersonalityUserAvatarRepositoryImpl::getTotalUnreadCount()
{
    // The data is a bare number, the count itself, so no object reader is involved.
    return handleResponse<qint64>(path("/personality/conversation/unread-count"), json::asInt);
}

QCoro::Task<Result<ByteStream>> PersonalityUserAvatarRepositoryImpl::chatStream(SoulForgeChatRequest request)
{
    // The task is not awaited here; openByteStream receives it and yields the stream once the
    // response is there.
    return openByteStream(client().postStream(path("/personality/soul-forge/chat/stream"), QJsonValue(request.toJson())));
}

QCoro::Task<Result<ByteStream>> PersonalityUserAvatarRepositoryImpl::generateSoulForgeStepStream(qint64 step,
                                                                                                SoulForgeStepRequest request)
{
    // The number follows "step" without a slash: step 3 gives the segment "step3", followed by
    // "/generate/stream". The step appears in the path as given, and the body comes from
    // stepBody(), not toJson().
    return openByteStream(client().postStream(path("/personality/soul-forge/step") + QString::number(step)
                                                  + path("/generate/stream"),
                                              QJsonValue(request.stepBody())));
}

QCoro::Task<Result<UserAvatarResponse>> PersonalityUserAvatarRepositoryImpl::createSoulForgeAvatar(SoulForgeFinalRequest request)
{
    // Unlike the step operations, this one answers with a finished record, so it takes the
    // ordinary handled route and not a stream.
    return handleResponse<UserAvatarResponse>(path("/personality/soul-forge/create-avatar"),
                                              json::objectReader(&UserAvatarResponse::fromJson), post(request.toJson()));
}

QCoro::Task<Result<UserAvatarResponse>> PersonalityUserAvatarRepositoryImpl::queryByOrderNo(QString orderNo)
{
    // Yields the same record type as createSoulForgeAvatar, but found by the order number, which
    // is the last path segment.
    return handleResponse<UserAvatarResponse>(path("/personality/user-avatar/query-by-order/") + pathSegment(orderNo),
                                              json::objectReader(&UserAvatarResponse::fromJson));
}

}  // namespace app
