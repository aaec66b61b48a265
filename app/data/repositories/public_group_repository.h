/*
 * Splits the paged lookup of popular groups into an abstract interface and its network
 * implementation, so callers can depend on the interface alone.
 */
#pragma once
// Popular public group chats ("handled", with the repository's cancel token).
#include "app/data/entity/public_group_entity.h"
#include "app/data/repositories/base_repository.h"

namespace app {

class PublicGroupRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    // The request is taken by value, so the caller need not keep it alive.
    virtual QCoro::Task<Result<PublicGroupPageResponse>> getHotPublicGroups(PublicGroupPageRequest request) = 0;
};

class PublicGroupRepositoryImpl : public PublicGroupRepository {
public:
    using PublicGroupRepository::PublicGroupRepository;

    QCoro::Task<Result<PublicGroupPageResponse>> getHotPublicGroups(PublicGroupPageRequest request) override;
};

}  // namespace app
