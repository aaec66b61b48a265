#pragma once
// Personal voices, the voice bound to an avatar, and an avatar's MCP tools.
//
// The three reads answer the whole envelope, code not tested: the caller checks the
// record's code. Upload and delete succeed on code 0 only; otherwise they fail with the
// code (-1 when none) and "msg", else "上传失败" / "删除失败". Anything thrown goes
// through ErrorHandler: an HTTP status is kept, anything else is 500. No request carries
// the cancel token.
#include "app/data/entity/voice_resource_entity.h"
#include "app/data/repositories/base_repository.h"

#include <QString>

namespace app {

class ResourceRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    virtual QCoro::Task<Result<PersonalVoiceListResponse>> getPersonalVoiceList() = 0;
    virtual QCoro::Task<Result<AvatarBoundVoiceResponse>> getAvatarBoundVoice(QString avatarCode) = 0;
    virtual QCoro::Task<Result<void>> uploadPersonalVoice(QString filePath) = 0;
    // `id` is the voice's PersonalVoiceConfigDO id.
    virtual QCoro::Task<Result<void>> deletePersonalVoice(QString id) = 0;
    virtual QCoro::Task<Result<McpListResponse>> getUserAvatarMcp(QString avatarCode) = 0;
};

class ResourceRepositoryImpl : public ResourceRepository {
public:
    using ResourceRepository::ResourceRepository;

    QCoro::Task<Result<PersonalVoiceListResponse>> getPersonalVoiceList() override;
    QCoro::Task<Result<AvatarBoundVoiceResponse>> getAvatarBoundVoice(QString avatarCode) override;
    QCoro::Task<Result<void>> uploadPersonalVoice(QString filePath) override;
    QCoro::Task<Result<void>> deletePersonalVoice(QString id) override;
    QCoro::Task<Result<McpListResponse>> getUserAvatarMcp(QString avatarCode) override;
};

}  // namespace app
