#pragma once
// The signed-in user's nickname and picture: read, edited, saved. One holder per view
// (the phone screen, the desktop page), each with an account repository of its own.
#include "app/core/cubit/base_cubit.h"
#include "app/data/entity/auth_user_entity.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace app {

class AuthUserRepository;

namespace account {

struct ProfileState {
    bool isLoading = false;
    bool isSubmitting = false;
    std::optional<QString> error;
    std::optional<UserDO> userInfo;
    std::optional<QString> localAvatarPath;
    std::optional<QString> originalNickname;
    std::optional<QString> editedNickname;

    struct Changes {
        std::optional<bool> isLoading{};
        std::optional<bool> isSubmitting{};
        std::optional<QString> error{};
        std::optional<UserDO> userInfo{};
        // Set to clear the picked picture.
        std::optional<std::optional<QString>> localAvatarPath{};
        std::optional<QString> originalNickname{};
        std::optional<QString> editedNickname{};
    };
    // `error` is cleared unless given; every other field keeps its value unless given.
    ProfileState copyWith(Changes c) const;

    // A picked picture, or a typed nickname that is not empty and differs.
    bool hasChanges() const;
    bool operator==(const ProfileState &) const = default;
};

class ProfileCubit : public BaseCubit<ProfileState> {
    Q_OBJECT
public:
    explicit ProfileCubit(std::shared_ptr<AuthUserRepository> repository, QObject *parent = nullptr);

    QCoro::Task<> init();
    void updateEditedNickname(const QString &text);
    void updateLocalAvatar(const QString &path);
    QCoro::Task<> updateProfile();

private:
    std::shared_ptr<AuthUserRepository> m_repository;
};

// A new holder over the locator's repository, its `init` started.
ProfileCubit *makeProfileCubit();

// The desktop masking: empty stays empty, under 4 characters in full, else the first
// 3, "****" and the last 4.
QString formatPhone(const std::optional<QString> &phone);
// The phone screen's name line: the text unless blank, else the phone's last 4 + "用户".
QString displayNameFor(const QString &text, const std::optional<QString> &phone);

}  // namespace account
}  // namespace app
