/*
 * Posts both poem requests as JSON through handleResponse, one with a reader for the poem and one
 * without.
 */
#include "app/data/repositories/soul_repository.h"

namespace app {

QCoro::Task<Result<SoulDailyPoemVO>> SoulRepositoryImpl::getTodayPoem(SoulRequestVo request)
{
    return handleResponse<SoulDailyPoemVO>(QStringLiteral("/soul/daily-poem/today"),
                                           json::objectReader(&SoulDailyPoemVO::fromJson),
                                           {.method = HttpMethod::post, .data = QJsonValue(request.toJson())});
}

QCoro::Task<Result<bool>> SoulRepositoryImpl::updateClickStatus(UpdateClickStatusRequest request)
{
    // No reader is passed, since the result says only that the service accepted the report; the
    // answer's data is not decoded here.
    return handleResponse<bool>(QStringLiteral("/soul/daily-poem/update-click-status"), nullptr,
                                {.method = HttpMethod::post, .data = QJsonValue(request.toJson())});
}

}  // namespace app
