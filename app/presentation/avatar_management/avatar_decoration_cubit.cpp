/*
 * Holds the edit state of one avatar's decoration and moves it between the repository and those
 * who listen to the cubit. An edit copies the state, replaces a few fields and emits the copy;
 * loads, uploads and saves are coroutines that also mark themselves as running in the state while
 * they wait. Each of them takes a lifetime token before its first wait and stops after a wait if
 * the object is gone or closed. Failed results and exceptions both end as an error text in the
 * state, and saveRequest() turns the state into what save() sends.
 */
#include "app/presentation/avatar_management/avatar_decoration_cubit.h"

#include "app/core/network/app_exception.h"
#include "app/core/utils/image_util.h"
#include "app/data/repositories/platform_avatar_repository.h"

#include <exception>
#include <utility>

namespace app {

namespace {

constexpr int kPictureQuality = 80;

QString loadFailedText() { return QStringLiteral("获取分身详情失败"); }
QString uploadedText() { return QStringLiteral("上传成功"); }
QString uploadFailedPrefix() { return QStringLiteral("上传失败: "); }
QString savedText() { return QStringLiteral("保存成功"); }
QString saveFailedPrefix() { return QStringLiteral("保存失败: "); }
QString decorationThrownText(std::exception_ptr thrown) { return ErrorHandler::handle(thrown).message(); }

// Keeps the order and closes the gaps: a, blank, b, blank becomes a, b. Null strings count as
// empty too.
QStringList nonEmpty(const QStringList &list)
{
    QStringList out;
    for (const QString &s : list) {
        if (!s.isEmpty())
            out.append(s);
    }
    return out;
}

// A picked picture's path, or the reason picking failed.
struct PickedPicture {
    // Both fields unset means that no picture was picked and nothing failed; the uploads then end
    // without a message.
    std::optional<QString> path;
    std::optional<QString> failure;
};

QCoro::Task<PickedPicture> pickDecorationPicture()
{
    PickedPicture out;
    try {
        out.path = co_await ImageUtil::pickImageFromGallery(kPictureQuality);
    } catch (...) {
        out.failure = decorationThrownText(std::current_exception());
    }
    co_return out;
}

// The uploaded address, or the failure's text.
struct UploadOutcome {
    std::optional<QString> address;
    QString failure;
};

// Takes the repository and the path by value, so the coroutine's frame owns them for as long as
// the upload runs, even if the cubit goes first. A failed result and an exception both land in the
// failure text, so callers only have to test the address.
QCoro::Task<UploadOutcome> uploadDecorationPicture(std::shared_ptr<PlatformAvatarRepository> repository, QString path)
{
    UploadOutcome out;
    try {
        const Result<QString> result = co_await repository->uploadMaterial(std::move(path));
        if (result.isSuccess())
            out.address = result.data();
        else
            out.failure = result.error().message;
    } catch (...) {
        out.failure = decorationThrownText(std::current_exception());
    }
    co_return out;
}

}  // namespace

// For the doubly optional fields the outer level says whether to change and the inner one what to
// store: an unset error keeps the old text, while an error set to an empty optional clears it. The
// avatar has a single level, so it can be replaced here but not cleared.
AvatarDecorationState AvatarDecorationState::copyWith(Changes changes) const
{
    AvatarDecorationState next = *this;
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.isSaving)
        next.isSaving = *changes.isSaving;
    if (changes.avatar)
        next.avatar = std::move(changes.avatar);
    if (changes.error)
        next.error = std::move(*changes.error);
    if (changes.successMessage)
        next.successMessage = std::move(*changes.successMessage);
    if (changes.detail)
        next.detail = std::move(*changes.detail);
    if (changes.timeMarkImages)
        next.timeMarkImages = std::move(*changes.timeMarkImages);
    if (changes.posterImage)
        next.posterImage = std::move(*changes.posterImage);
    if (changes.suggestQuestions)
        next.suggestQuestions = std::move(*changes.suggestQuestions);
    if (changes.chatBackgroundImage)
        next.chatBackgroundImage = std::move(*changes.chatBackgroundImage);
    if (changes.chatBackgroundColor)
        next.chatBackgroundColor = std::move(*changes.chatBackgroundColor);
    if (changes.uploadingGalleryIndex)
        next.uploadingGalleryIndex = *changes.uploadingGalleryIndex;
    if (changes.isUploadingPoster)
        next.isUploadingPoster = *changes.isUploadingPoster;
    if (changes.uploadingSlots)
        next.uploadingSlots = std::move(*changes.uploadingSlots);
    return next;
}

int AvatarDecorationState::firstEmptySlot() const
{
    // Null and empty strings match alike: a, blank, b, blank gives 1. A full list gives 0 as well,
    // so callers have to test filledSlots() before they trust the answer.
    const qsizetype i = timeMarkImages.indexOf(QString());
    return i < 0 ? 0 : int(i);
}

int AvatarDecorationState::filledSlots() const { return int(nonEmpty(timeMarkImages).size()); }

bool isVideoAddress(const QString &address)
{
    if (address.isEmpty())
        return false;
    for (const char *ending : {".mp4", ".mov", ".avi", ".m3u8"}) {
        if (address.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The base is initialised before the members, so it has copied the pointer by the time
// m_repository takes it by move. No load starts here: the state stays marked as loading until
// loadData() has run.
AvatarDecorationCubit::AvatarDecorationCubit(std::shared_ptr<PlatformAvatarRepository> repository, QString avatarCode,
                                             QObject *parent)
    : BaseCubit(withRepositories, {repository}, AvatarDecorationState{}, parent),
      m_repository(std::move(repository)),
      m_avatarCode(std::move(avatarCode))
{
}

QCoro::Task<> AvatarDecorationCubit::loadData()
{
    if (isClosed())
        co_return;
    // Taken before the first wait. Afterwards the token is tested ahead of isClosed(), because
    // that call needs a living object.
    auto alive = lifetime();
    // The empty inner optional clears an earlier error. The other fields keep their values until
    // the reply is in.
    change({.isLoading = true, .error = std::optional<QString>()});
    // The local copy keeps the repository alive through the wait if the cubit is destroyed
    // meanwhile.
    const std::shared_ptr<PlatformAvatarRepository> repository = m_repository;
    std::optional<Result<AvatarDO>> result;
    QString thrown;
    try {
        result.emplace(co_await repository->getAvatarDetail(m_avatarCode));
    } catch (...) {
        thrown = decorationThrownText(std::current_exception());
    }
    if (!alive || isClosed())
        co_return;
    // No result means the call threw, and its text is in thrown. The fallback text covers an empty
    // message from either path. After a failed first load the avatar stays unset, so canSave()
    // stays false.
    if (!result || result->isFailure()) {
        QString message = result ? result->error().message : thrown;
        if (message.isEmpty())
            message = loadFailedText();
        change({.isLoading = false, .error = std::optional<QString>(message)});
        co_return;
    }
    const AvatarDO &avatar = result->data();
    QStringList marks = avatar.timeMarkImages.value_or(QStringList());
    // Slots are used as indexes, so the list is brought to exactly kSlots entries: 2 stored
    // pictures gain 2 blanks, and 6 are cut to 4.
    while (marks.size() < AvatarDecorationState::kSlots)
        marks.append(QString());
    marks.resize(AvatarDecorationState::kSlots);
    QStringList questions = avatar.suggestedQuestions.value_or(QStringList());
    // An empty list becomes one blank entry, the same shape as in the initial state; nonEmpty()
    // drops it again from the request.
    if (questions.isEmpty())
        questions.append(QString());
    change({.isLoading = false,
            .avatar = avatar,
            .detail = avatar.detail.value_or(QString()),
            .timeMarkImages = marks,
            .posterImage = avatar.posterImage.value_or(QString()),
            .suggestQuestions = questions,
            .chatBackgroundImage = avatar.chatBackgroundImage.value_or(QString()),
            .chatBackgroundColor = avatar.chatBackgroundColor.value_or(AvatarDecorationState::kDefaultChatBackgroundColor)});
}

void AvatarDecorationCubit::updateDetail(const QString &detail)
{
    // Each emitted state counts as new, so without this test an unchanged text would still wake
    // the listeners.
    if (detail != state().detail)
        change({.detail = detail});
}

void AvatarDecorationCubit::addQuestion(const QString &text)
{
    if (text.isEmpty() || state().suggestQuestions.size() >= AvatarDecorationState::kMaxQuestions)
        return;
    QStringList questions = state().suggestQuestions;
    questions.append(text);
    change({.suggestQuestions = questions});
}

void AvatarDecorationCubit::removeQuestion(int index)
{
    // This also absorbs the -1 of a failed indexOf(), which the screen passes on when the question
    // is already gone.
    if (index < 0 || index >= state().suggestQuestions.size())
        return;
    QStringList questions = state().suggestQuestions;
    questions.removeAt(index);
    change({.suggestQuestions = questions});
}

void AvatarDecorationCubit::removePoster() { change({.posterImage = QString()}); }

void AvatarDecorationCubit::removeGalleryItem(int slot)
{
    if (slot < 0 || slot >= state().timeMarkImages.size())
        return;
    QStringList marks = state().timeMarkImages;
    // The slot is blanked, not removed, so the others keep their indexes and the list its length.
    marks[slot] = QString();
    change({.timeMarkImages = marks});
}

void AvatarDecorationCubit::clearMessages()
{
    if (state().error || state().successMessage)
        change({.error = std::optional<QString>(), .successMessage = std::optional<QString>()});
}

QCoro::Task<> AvatarDecorationCubit::uploadPoster()
{
    if (isClosed())
        co_return;
    auto alive = lifetime();
    // Nothing is marked as uploading while the picker is open; the flag goes up only once there is
    // a path to send.
    const PickedPicture picked = co_await pickDecorationPicture();
    if (!alive || isClosed())
        co_return;
    if (picked.failure) {
        change({.error = std::optional<QString>(uploadFailedPrefix() + *picked.failure)});
        co_return;
    }
    if (!picked.path)
        co_return;
    change({.isUploadingPoster = true});
    const UploadOutcome outcome = co_await uploadDecorationPicture(m_repository, *picked.path);
    if (!alive || isClosed())
        co_return;
    if (outcome.address)
        change({.successMessage = std::optional<QString>(uploadedText()), .posterImage = *outcome.address, .isUploadingPoster = false});
    else
        change({.error = std::optional<QString>(uploadFailedPrefix() + outcome.failure), .isUploadingPoster = false});
}

QCoro::Task<> AvatarDecorationCubit::uploadGalleryItem(int slot)
{
    // The range test comes first of all because the slot is used as a bare index into the marks
    // after the upload.
    if (isClosed() || slot < 0 || slot >= AvatarDecorationState::kSlots || state().isSlotUploading(slot))
        co_return;
    auto alive = lifetime();
    const PickedPicture picked = co_await pickDecorationPicture();
    if (!alive || isClosed())
        co_return;
    if (picked.failure) {
        change({.error = std::optional<QString>(uploadFailedPrefix() + *picked.failure)});
        co_return;
    }
    // The slot may have become busy while the picker was open.
    if (!picked.path || state().isSlotUploading(slot))
        co_return;
    // With slot 1 running and slot 3 started now, the list becomes 1, 3 and the marker 3.
    QList<int> busy = state().uploadingSlots;
    busy.append(slot);
    change({.uploadingGalleryIndex = std::optional<int>(slot), .uploadingSlots = busy});

    const UploadOutcome outcome = co_await uploadDecorationPicture(m_repository, *picked.path);
    if (!alive || isClosed())
        co_return;
    // Read afresh after the wait: other slots may have started or finished since, and writing back
    // the earlier list would undo that.
    busy = state().uploadingSlots;
    busy.removeAll(slot);
    // Gathered into one change, so listeners see the slot freed and its picture set in the same
    // state. If slot 3 ends while slot 1 runs, the marker falls back to 1; if slot 1 ends first,
    // it stays at 3.
    AvatarDecorationState::Changes changes{.uploadingSlots = busy};
    // The marker names the last slot started: it goes only with that slot's upload.
    if (state().uploadingGalleryIndex == slot)
        changes.uploadingGalleryIndex = busy.isEmpty() ? std::optional<int>() : std::optional<int>(busy.constLast());
    if (outcome.address) {
        // Only this slot is written into the present list, so edits made to the others during the
        // upload survive.
        QStringList marks = state().timeMarkImages;
        marks[slot] = *outcome.address;
        changes.timeMarkImages = marks;
        changes.successMessage = std::optional<QString>(uploadedText());
    } else {
        changes.error = std::optional<QString>(uploadFailedPrefix() + outcome.failure);
    }
    change(std::move(changes));
}

// Blanks are dropped, so pictures in slots 0 and 2 are sent as a plain list of two without their
// slot numbers. The state itself keeps its four slots.
UpdateAvatarDiyRequest AvatarDecorationCubit::saveRequest() const
{
    const AvatarDecorationState &s = state();
    return UpdateAvatarDiyRequest{.avatarCode = m_avatarCode,
                                  .detail = s.detail,
                                  .timeMarkImages = nonEmpty(s.timeMarkImages),
                                  .posterImage = s.posterImage,
                                  .suggestQuestions = nonEmpty(s.suggestQuestions),
                                  .chatBackgroundImage = s.chatBackgroundImage,
                                  .chatBackgroundColor = s.chatBackgroundColor};
}

QCoro::Task<> AvatarDecorationCubit::save()
{
    if (isClosed() || state().isSaving || !state().canSave())
        co_return;
    auto alive = lifetime();
    change({.isSaving = true, .error = std::optional<QString>()});
    // The request is a snapshot: edits made while it is under way stay in the state and go out
    // with the next save.
    const UpdateAvatarDiyRequest request = saveRequest();
    const std::shared_ptr<PlatformAvatarRepository> repository = m_repository;
    std::optional<Result<bool>> result;
    QString thrown;
    try {
        result.emplace(co_await repository->updateAvatarDiy(request));
    } catch (...) {
        thrown = decorationThrownText(std::current_exception());
    }
    if (!alive || isClosed())
        co_return;
    // The result is unset only when the call threw, so the failure text comes from the result if
    // there is one and from thrown otherwise.
    if (result && result->isSuccess())
        change({.isSaving = false, .successMessage = std::optional<QString>(savedText())});
    else
        change({.isSaving = false, .error = std::optional<QString>(saveFailedPrefix() + (result ? result->error().message : thrown))});
}

}  // namespace app
