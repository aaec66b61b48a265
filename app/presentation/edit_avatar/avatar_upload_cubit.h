#pragma once
// The avatar editor's picture: taken from the camera or the user's pictures and uploaded
// at once with progress; the uploaded address goes to the editor.
#include "app/core/cubit/base_cubit.h"

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class UploadRepository;

namespace edit_avatar {

enum class PictureSource { camera, gallery };

struct AvatarUploadState {
    bool isUploading = false;
    double uploadProgress = 0.0;
    std::optional<QString> selectedFile{};  // the picked file's path
    std::optional<QString> selectedImagePath{};
    std::optional<QString> error{};
    // The last successful upload's address; a later upload keeps it until it succeeds.
    std::optional<QString> uploadedImageUrl{};

    bool isUploaded() const { return uploadedImageUrl && !uploadedImageUrl->isEmpty(); }
    bool operator==(const AvatarUploadState &) const = default;
};

class AvatarUploadCubit : public BaseCubit<AvatarUploadState> {
    Q_OBJECT
public:
    explicit AvatarUploadCubit(std::shared_ptr<UploadRepository> repository, QObject *parent = nullptr);

    // Picks one picture (at most 1080 x 1080, quality 85), then selects and uploads it.
    QCoro::Task<> pickImage(PictureSource source);
    QCoro::Task<> selectImage(QString filePath);
    QCoro::Task<> uploadAvatar();

private:
    std::shared_ptr<UploadRepository> m_repository;
};

}  // namespace edit_avatar
}  // namespace app
