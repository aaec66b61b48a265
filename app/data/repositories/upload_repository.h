#pragma once
// Uploads one picture (an avatar's picture, a feedback image) and answers its stored
// address. "local-code" with one text: every failure, whatever its cause, is
// Failure(-1, "图片上传失败，请重试"). A missing file fails before any request. The
// envelope's code is not looked at: an object under "data" is the answer. The upload
// runs to its end after dispose().
#include "app/data/entity/upload_entity.h"
#include "app/data/repositories/base_repository.h"

#include <QString>

#include <functional>

namespace app {

class UploadRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    // Called with the fraction sent, 0 to 1.
    using FractionCallback = std::function<void(double)>;

    virtual QCoro::Task<Result<UploadAvatarEntity>> uploadAvatar(QString filePath, FractionCallback onProgress = {}) = 0;
};

class UploadRepositoryImpl : public UploadRepository {
public:
    using UploadRepository::UploadRepository;

    QCoro::Task<Result<UploadAvatarEntity>> uploadAvatar(QString filePath, FractionCallback onProgress = {}) override;
};

}  // namespace app
