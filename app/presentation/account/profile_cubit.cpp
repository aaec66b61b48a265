/*
 * Loads the signed-in user's record, holds the edits made to it and saves them. A save uploads a
 * picked picture first, sends the changed fields next and then reads the record back, so the state
 * ends on what the service holds. After each awaited call the account guard is asked before the
 * answer is used. A finished save is also announced on the event bus, outside the state.
 */
#include "app/presentation/account/profile_cubit.h"

#include "app/core/auth/account_guard.h"
#include "app/core/managers/event_bus.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/text_limit.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/presentation/account/setting_cubit.h"

namespace app::account {

namespace {

void toastUploadFailed() { ToastUtil::showError(QStringLiteral("头像上传失败")); }
void toastUpdateFailed() { ToastUtil::showError(QStringLiteral("更新失败")); }
void toastUpdated() { ToastUtil::showSuccess(QStringLiteral("个人资料更新成功")); }

}  // namespace

ProfileState ProfileState::copyWith(Changes c) const
{
    ProfileState s = *this;
    if (c.isLoading)
        s.isLoading = *c.isLoading;
    if (c.isSubmitting)
        s.isSubmitting = *c.isSubmitting;
    // Assigned without a test, unlike the fields around it: the message of a failed load lasts
    // only until the next copy, such as the one made for a keystroke.
    s.error = std::move(c.error);
    if (c.userInfo)
        s.userInfo = std::move(c.userInfo);
    // Two levels of optional: the outer one says whether the field was given, the inner one may be
    // empty, which is how a save clears the picked picture.
    if (c.localAvatarPath)
        s.localAvatarPath = std::move(*c.localAvatarPath);
    if (c.originalNickname)
        s.originalNickname = std::move(c.originalNickname);
    if (c.editedNickname)
        s.editedNickname = std::move(c.editedNickname);
    return s;
}

bool ProfileState::hasChanges() const
{
    if (localAvatarPath)
        return true;
    // With "Ann" loaded, "Bob" counts as a change; "Ann" typed again and an emptied field do not.
    return editedNickname && !editedNickname->isEmpty() && editedNickname != originalNickname;
}

ProfileCubit::ProfileCubit(std::shared_ptr<AuthUserRepository> repository, QObject *parent)
    : BaseCubit(withRepositories, {repository}, ProfileState{}, parent), m_repository(std::move(repository))
{
}

QCoro::Task<> ProfileCubit::init()
{
    const AccountGuard alive(lifetime());
    emit(state().copyWith({.isLoading = true}));
    // The coroutine's own reference keeps the repository alive across the wait, even if the cubit
    // goes away meanwhile.
    const std::shared_ptr<AuthUserRepository> repository = m_repository;
    const Result<UserDO> result = co_await repository->getUserInfo();
    // When the guard drops the answer, nothing of it may reach the state; the callback handed over
    // publishes a blank one.
    if (alive.drops([this] { emit(ProfileState{}); }))
        co_return;
    if (result.isFailure()) {
        emit(state().copyWith({.isLoading = false, .error = result.error().message}));
        co_return;
    }
    const UserDO user = result.data();
    // A record without a nickname gives an empty string to both name fields, so a fresh load has
    // no changes.
    const QString nickname = user.nickname.value_or(QString());
    emit(state().copyWith({.isLoading = false, .userInfo = user, .originalNickname = nickname, .editedNickname = nickname}));
}

void ProfileCubit::updateEditedNickname(const QString &text)
{
    emit(state().copyWith({.editedNickname = text}));
}

void ProfileCubit::updateLocalAvatar(const QString &path)
{
    emit(state().copyWith({.localAvatarPath = std::optional<QString>(path)}));
}

QCoro::Task<> ProfileCubit::updateProfile()
{
    const AccountGuard alive(lifetime());
    // The whole save works from this snapshot, so text typed during the upload does not slip into
    // the request.
    const ProfileState start = state();
    if (!start.hasChanges() || start.isSubmitting)
        co_return;
    const std::shared_ptr<AuthUserRepository> repository = m_repository;
    emit(state().copyWith({.isSubmitting = true}));

    // The upload's result, not the local path, goes into the request, so it must come first. If it
    // fails, the nickname is not sent either and the edits stay for another try.
    std::optional<QString> avatar;
    if (start.localAvatarPath && !start.localAvatarPath->isEmpty()) {
        const Result<QString> upload = co_await repository->uploadAvatar(*start.localAvatarPath);
        if (alive.drops([this] { emit(ProfileState{}); }))
            co_return;
        if (upload.isFailure()) {
            toastUploadFailed();
            emit(state().copyWith({.isSubmitting = false}));
            co_return;
        }
        avatar = upload.data();
    }
    UpdateUserProfileRequest request;
    // An emptied field is no new name: the view puts the loaded one back.
    if (start.editedNickname && !start.editedNickname->isEmpty() && start.editedNickname != start.originalNickname)
        request.nickname = withoutLoneSurrogates(*start.editedNickname);
    request.avatar = avatar;
    const Result<bool> updated = co_await repository->updateUserProfile(request);
    if (alive.drops([this] { emit(ProfileState{}); }))
        co_return;
    if (updated.isFailure()) {
        toastUpdateFailed();
        emit(state().copyWith({.isSubmitting = false}));
        co_return;
    }
    toastUpdated();
    const Result<UserDO> reread = co_await repository->getUserInfo();
    if (alive.drops([this] { emit(ProfileState{}); }))
        co_return;
    if (reread.isFailure()) {
        // What was sent is what the service took.
        EventBus::instance()->emit(std::make_shared<UserProfileSavedEvent>(request.nickname, request.avatar));
        emit(state().copyWith({.isSubmitting = false}));
        co_return;
    }
    const UserDO user = reread.data();
    EventBus::instance()->emit(std::make_shared<UserProfileSavedEvent>(user.nickname, user.avatar));
    const QString nickname = user.nickname.value_or(QString());
    // Both names become equal and the picture is cleared in one state, so `hasChanges()` turns
    // false at once.
    emit(state().copyWith({.isSubmitting = false,
                           .userInfo = user,
                           .localAvatarPath = std::optional<QString>(),
                           .originalNickname = nickname,
                           .editedNickname = nickname}));
}

ProfileCubit *makeProfileCubit()
{
    auto *cubit = new ProfileCubit(accountRepository());
    // The task runs to its first suspension right here, so the loading state is published before a
    // view can connect.
    cubit->init();
    return cubit;
}

QString formatPhone(const std::optional<QString> &phone)
{
    if (!phone || phone->isEmpty())
        return {};
    if (phone->size() < 4)
        return *phone;
    // "12345678901" gives "123****8901"; the number of stars does not tell the length.
    return phone->left(3) + QStringLiteral("****") + phone->right(4);
}

QString displayNameFor(const QString &text, const std::optional<QString> &phone)
{
    // Trimming only serves the test: the text is returned with its spaces. A blank text with the
    // phone "12345678901" gives "8901用户".
    if (!text.trimmed().isEmpty())
        return text;
    if (phone && phone->size() >= 4)
        return phone->right(4) + QStringLiteral("用户");
    return {};
}

}  // namespace app::account
