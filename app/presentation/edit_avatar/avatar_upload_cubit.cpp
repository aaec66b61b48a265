/*
 * Takes an avatar picture from the picker to the service and reports progress and outcome through
 * the cubit's state. pickImage waits for the picker, stores the path through selectImage and then
 * runs uploadAvatar, which reads that path back from the state, so a selection has to come first.
 * Failures end up in the state's error, and thrown ones are also shown as a toast. After a wait
 * the code checks that the cubit still exists before it touches a member.
 */
#include "app/presentation/edit_avatar/avatar_upload_cubit.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/image_util.h"
#include "app/data/repositories/upload_repository.h"

#include <QPointer>

#include <exception>

namespace app::edit_avatar {

namespace {

constexpr int kPictureSide = 1080;
constexpr int kPictureQuality = 85;

QString uploadNothingPicked() { return QStringLiteral("未选择图片"); }
QString uploadNothingSelected() { return QStringLiteral("请先选择要上传的图片"); }
QString uploadThrew(const QString &text) { return QStringLiteral("上传出错: ") + text; }

QCoro::Task<std::optional<QString>> pickFrom(PictureSource source)
{
    if (source == PictureSource::camera)
        co_return co_await ImageUtil::pickImageFromCamera(kPictureQuality, kPictureSide, kPictureSide);
    co_return co_await ImageUtil::pickImageFromGallery(kPictureQuality, kPictureSide, kPictureSide);
}

}  // namespace

// The base is initialised first and gets a copy of the pointer, so the parameter may be moved into
// the member afterwards.
AvatarUploadCubit::AvatarUploadCubit(std::shared_ptr<UploadRepository> repository, QObject *parent)
    : BaseCubit(withRepositories, {repository}, AvatarUploadState{}, parent), m_repository(std::move(repository))
{
}

QCoro::Task<> AvatarUploadCubit::pickImage(PictureSource source)
{
    const auto alive = lifetime();
    std::optional<QString> thrown;
    try {
        const std::optional<QString> picked = co_await pickFrom(source);
        if (!alive)
            co_return;
        // Without a path only the error changes: an earlier selection and uploaded address stay,
        // and no toast appears.
        if (!picked) {
            AvatarUploadState next = state();
            next.error = uploadNothingPicked();
            emit(std::move(next));
            co_return;
        }
        co_await selectImage(*picked);
        if (!alive)
            co_return;
        // uploadAvatar catches what the repository call throws and reports it itself, so such an
        // error does not reach the handler below and is not shown twice.
        co_await uploadAvatar();
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    if (!thrown || !alive)
        co_return;
    AvatarUploadState next = state();
    next.error = thrown;
    emit(std::move(next));
    ToastUtil::showError(*thrown);
}

QCoro::Task<> AvatarUploadCubit::selectImage(QString filePath)
{
    AvatarUploadState next = state();
    next.selectedFile = filePath;
    next.selectedImagePath = filePath;
    next.error.reset();
    emit(std::move(next));
    co_return;
}

QCoro::Task<> AvatarUploadCubit::uploadAvatar()
{
    if (!state().selectedFile) {
        AvatarUploadState refused = state();
        refused.error = uploadNothingSelected();
        emit(std::move(refused));
        co_return;
    }
    const auto alive = lifetime();
    AvatarUploadState uploading = state();
    uploading.isUploading = true;
    uploading.uploadProgress = 0.0;
    uploading.error.reset();
    emit(std::move(uploading));

    // Local copies keep the repository and the path alive while the coroutine is suspended, even
    // if the cubit is destroyed meanwhile.
    const std::shared_ptr<UploadRepository> repository = m_repository;
    const QString file = *state().selectedFile;
    QPointer<AvatarUploadCubit> self(this);
    const UploadRepository::FractionCallback onProgress = [self](double fraction) {
        // A late progress call can arrive after the cubit is gone or closed, or after the upload
        // ended; without the last test it would overwrite the final 1.0 or 0.0.
        if (!self || self->isClosed() || !self->state().isUploading)
            return;
        AvatarUploadState next = self->state();
        next.uploadProgress = fraction;
        self->emit(std::move(next));
    };
    std::optional<Result<UploadAvatarEntity>> answer;
    std::optional<QString> thrown;
    try {
        answer.emplace(co_await repository->uploadAvatar(file, onProgress));
    } catch (...) {
        thrown = uploadThrew(errorText(std::current_exception()));
    }
    if (!alive)
        co_return;
    AvatarUploadState next = state();
    next.isUploading = false;
    if (thrown) {
        next.uploadProgress = 0.0;
        next.error = thrown;
        emit(std::move(next));
        ToastUtil::showError(*thrown);
    } else if (!answer->isSuccess()) {
        next.uploadProgress = 0.0;
        next.error = answer->error().message;
        emit(std::move(next));
    } else {
        next.uploadProgress = 1.0;
        next.uploadedImageUrl = answer->data().cosUrl;
        next.error.reset();
        emit(std::move(next));
    }
}

}  // namespace app::edit_avatar
