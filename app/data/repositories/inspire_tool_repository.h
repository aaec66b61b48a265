#pragma once
// Inspiration tools: the tool types and the tools page by page. Both "handled",
// with the repository's cancel token; one unreadable item fails the whole answer.
#include "app/data/entity/i_page.h"
#include "app/data/entity/inspire_tool_entity.h"
#include "app/data/repositories/base_repository.h"

#include <QList>

namespace app {

class InspireToolRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    virtual QCoro::Task<Result<QList<InspireToolType>>> getToolTypes() = 0;
    virtual QCoro::Task<Result<IPage<InspireTool>>> getToolPage(InspireToolPageRequest request) = 0;
};

class InspireToolRepositoryImpl : public InspireToolRepository {
public:
    using InspireToolRepository::InspireToolRepository;

    QCoro::Task<Result<QList<InspireToolType>>> getToolTypes() override;
    QCoro::Task<Result<IPage<InspireTool>>> getToolPage(InspireToolPageRequest request) override;
};

}  // namespace app
