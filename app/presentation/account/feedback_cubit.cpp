/*
 * Holds the feedback form as one state value: the edits copy the current state, change the copy
 * and emit it, and a reset emits an empty one. Uploading and sending are coroutines that take a
 * lifetime handle before they suspend and touch the object afterwards only if it is alive and
 * open. After the wait they read the state again, since the form can change meanwhile. A picture
 * is found by its path, never by a remembered index.
 */
#include "app/presentation/account/feedback_cubit.h"

#include "app/core/services/toast/toast_util.h"
#include "app/data/repositories/device_repository.h"
#include "app/data/repositories/upload_repository.h"
#include "app/presentation/account/setting_cubit.h"

namespace app::account {

namespace {

void toastImageFailed() { ToastUtil::showError(QStringLiteral("图片上传失败")); }
void toastSent() { ToastUtil::showSuccess(QStringLiteral("提交成功")); }

// The refusal of the form as it stands, or nothing when it may be sent.
std::optional<QString> refusalOf(const FeedbackState &s)
{
    // Trimming serves this test only; the text is sent as typed, with its outer spaces.
    if (s.description.trimmed().isEmpty())
        return QStringLiteral("请输入问题描述");
    // Counts the untrimmed text, so exactly 200 units pass and 201 are refused, spaces included.
    if (s.description.size() > FeedbackCubit::kMaxSubmitLength)
        return QStringLiteral("问题描述不能超过200字符");
    for (const ImageItem &image : s.images) {
        if (image.isUploading)
            return QStringLiteral("图片正在上传中，请稍候");
    }
    return std::nullopt;
}

qsizetype indexOfPath(const QList<ImageItem> &images, const QString &path)
{
    for (qsizetype i = 0; i < images.size(); ++i) {
        if (images.at(i).localPath == path)
            return i;
    }
    return -1;
}

}  // namespace

FeedbackCubit::FeedbackCubit(std::shared_ptr<SuggestionRepository> suggestions, std::shared_ptr<UploadRepository> uploads,
                             QObject *parent)
    : BaseCubit(withRepositories, {suggestions, uploads}, FeedbackState{}, parent),
      m_suggestions(std::move(suggestions)),
      m_uploads(std::move(uploads))
{
}

void FeedbackCubit::updateDescription(const QString &text)
{
    FeedbackState s = state();
    s.description = text;
    emit(s);
}

QCoro::Task<> FeedbackCubit::addImage(QString path)
{
    auto alive = lifetime();
    if (state().images.size() >= kMaxImages)
        co_return;
    FeedbackState added = state();
    // Added as uploading before the request starts, so it takes one of the five places at once and
    // blocks sending until it ends.
    added.images.append(ImageItem{path, std::nullopt, true});
    emit(added);

    // The local copy keeps the repository alive while the coroutine is suspended, even if this
    // object is destroyed.
    const std::shared_ptr<UploadRepository> uploads = m_uploads;
    const Result<UploadAvatarEntity> result = co_await uploads->uploadAvatar(path);
    if (!alive || isClosed())
        co_return;
    FeedbackState now = state();
    // Positions shift while uploads overlap: if the first of two fails, the second moves from
    // index 1 to 0.
    const qsizetype index = indexOfPath(now.images, path);
    if (index < 0)
        co_return;  // removed while it uploaded
    if (result.isSuccess()) {
        now.images[index] = now.images.at(index).withUrl(result.data().cosUrl);
    } else {
        toastImageFailed();
        now.images.removeAt(index);
    }
    emit(now);
}

void FeedbackCubit::removeImage(int index)
{
    if (index < 0 || index >= state().images.size())
        return;
    FeedbackState s = state();
    s.images.removeAt(index);
    emit(s);
}

QCoro::Task<> FeedbackCubit::submitFeedback()
{
    auto alive = lifetime();
    // A second press while one request is running does nothing.
    if (state().isLoading)
        co_return;
    if (const std::optional<QString> refusal = refusalOf(state())) {
        ToastUtil::showError(*refusal);
        co_return;
    }
    FeedbackState sending = state();
    sending.isLoading = true;
    emit(sending);
    QStringList urls;
    for (const ImageItem &image : sending.images) {
        if (image.url)
            urls.append(*image.url);
    }
    const std::shared_ptr<SuggestionRepository> suggestions = m_suggestions;
    const QString content = sending.description;
    const Result<void> result = co_await suggestions->submitSuggestion(content, urls);
    if (!alive || isClosed())
        co_return;
    FeedbackState done = state();
    // Cleared for both outcomes, so a refused form can be sent again.
    done.isLoading = false;
    emit(done);
    // Only the service's code 0 counts as sent; a refusal keeps the form for another try.
    if (result.isSuccess()) {
        toastSent();
        reset();
    } else {
        ToastUtil::showError(result.error().message);
    }
}

void FeedbackCubit::reset() { emit(FeedbackState{}); }

FeedbackCubit *makeFeedbackCubit()
{
    return new FeedbackCubit(locatorRepository<SuggestionRepository, SuggestionRepository>(),
                             locatorRepository<UploadRepository, UploadRepositoryImpl>());
}

}  // namespace app::account
