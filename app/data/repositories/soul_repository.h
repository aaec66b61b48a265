#pragma once
// Today's poem of an avatar, and the report that its card was seen. Both
// "handled", with the repository's cancel token.
#include "app/data/entity/soul_entity.h"
#include "app/data/repositories/base_repository.h"

namespace app {

class SoulRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    virtual QCoro::Task<Result<SoulDailyPoemVO>> getTodayPoem(SoulRequestVo request) = 0;
    // True on code 0, whatever the answer's data.
    virtual QCoro::Task<Result<bool>> updateClickStatus(UpdateClickStatusRequest request) = 0;
};

class SoulRepositoryImpl : public SoulRepository {
public:
    using SoulRepository::SoulRepository;

    QCoro::Task<Result<SoulDailyPoemVO>> getTodayPoem(SoulRequestVo request) override;
    QCoro::Task<Result<bool>> updateClickStatus(UpdateClickStatusRequest request) override;
};

}  // namespace app
