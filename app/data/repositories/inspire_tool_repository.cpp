/*
 * Fetches the tool types as a list and the tools as pages, both through handleResponse with a
 * reader that converts the data.
 */
#include "app/data/repositories/inspire_tool_repository.h"

namespace app {

QCoro::Task<Result<QList<InspireToolType>>> InspireToolRepositoryImpl::getToolTypes()
{
    return handleResponse<QList<InspireToolType>>(QStringLiteral("/quimb/tool/types"), [](const QJsonValue &data) {
        QList<InspireToolType> types;
        for (const QJsonValue &element : json::asArray(data))
            types.append(InspireToolType::fromJson(json::asObject(element)));
        return types;
    });
}

QCoro::Task<Result<IPage<InspireTool>>> InspireToolRepositoryImpl::getToolPage(InspireToolPageRequest request)
{
    // The lambda is needed because the page's fromJson takes a second argument, the reader for its
    // items.
    return handleResponse<IPage<InspireTool>>(
        QStringLiteral("/quimb/tool/page"),
        [](const QJsonValue &data) { return IPage<InspireTool>::fromJson(json::asObject(data), &InspireTool::fromJson); },
        {.method = HttpMethod::post, .data = QJsonValue(request.toJson())});
}

}  // namespace app
