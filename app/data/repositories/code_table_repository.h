#pragma once
// Service code tables. Every caller reads "fs_type" (the avatar categories); a
// successful read of it also lands in the one-day cache (CacheCodeTableRepository),
// without waiting for the write. The request is "handled" and goes out without the
// bearer token (a public path).
#include "app/data/entity/code_table_entity.h"
#include "app/data/repositories/base_repository.h"

#include <QList>
#include <QString>

namespace app {

class CodeTableRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    virtual QCoro::Task<Result<QList<CodeTableRespVO>>> getV2CodeTablesByCode(QString code) = 0;
};

class CodeTableRepositoryImpl : public CodeTableRepository {
public:
    using CodeTableRepository::CodeTableRepository;

    QCoro::Task<Result<QList<CodeTableRespVO>>> getV2CodeTablesByCode(QString code) override;
};

}  // namespace app
