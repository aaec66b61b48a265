/*
 * Posts the page request as JSON through handleResponse and has objectReader turn the answer's
 * data into a PublicGroupPageResponse, with no state of its own.
 */
#include "app/data/repositories/public_group_repository.h"

namespace app {

QCoro::Task<Result<PublicGroupPageResponse>> PublicGroupRepositoryImpl::getHotPublicGroups(PublicGroupPageRequest request)
{
    return handleResponse<PublicGroupPageResponse>(QStringLiteral("/zego/public-group/hot"),
                                                   json::objectReader(&PublicGroupPageResponse::fromJson),
                                                   {.method = HttpMethod::post, .data = QJsonValue(request.toJson())});
}

}  // namespace app
