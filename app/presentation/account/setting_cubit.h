#pragma once
// The settings list and the account actions the account screens share: sign-out and
// cancellation (SettingCubit), and the desktop settings dialog's twin of cancellation
// (SettingPageCubit).
#include "app/core/auth/auth_cubit.h"
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"
#include "app/core/utils/countdown.h"
#include "app/di/service_locator.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace app {

class AuthUserRepository;

namespace account {

enum class SettingGroupType { coreFunctions, appInfo, legal };
enum class SettingItemType { inviteCenter, orderManagement, myVoice, feedback, privacyPolicy, userAgreement, terms, help, version };

struct SettingItem {
    SettingItemType type;
    QString title;
    QString icon;  // kit symbol
    bool operator==(const SettingItem &) const = default;
};

struct SettingGroup {
    SettingGroupType type;
    QString title;
    QList<SettingItem> items;
    // The items do not count.
    bool operator==(const SettingGroup &o) const { return type == o.type && title == o.title; }
};

struct SettingState {
    bool isLoading = false;
    std::optional<QString> error;
    QString appVersion = QStringLiteral("v1");
    QList<QList<SettingGroup>> settingGroups;
    QString phoneNumber;

    struct Changes {
        bool isLoading = false;
        std::optional<QString> error{};
        std::optional<QList<QList<SettingGroup>>> settingGroups{};
        std::optional<QString> phoneNumber{};
    };
    // `error` is cleared unless given.
    SettingState copyWith(Changes c) const;
    bool operator==(const SettingState &) const = default;
};

// Where a tap on the entry leads: a route location, or nothing (the version).
std::optional<QString> settingItemLocation(const SettingItem &item);

class SettingCubit : public BaseCubit<SettingState> {
    Q_OBJECT
public:
    static constexpr qint64 kLogoutSettleMs = 500;

    // `auth`: the login state the list is built from (the app's when null).
    explicit SettingCubit(AuthCubit *auth = nullptr, std::shared_ptr<MonotonicClock> clock = MonotonicClock::system(),
                          QObject *parent = nullptr);

    void loadSettings();
    QCoro::Task<> logout(AuthCubit *authCubit);
    // True when the service accepted it.
    QCoro::Task<bool> cancelAccount(AuthCubit *authCubit);

private:
    QPointer<AuthCubit> m_auth;
    std::shared_ptr<MonotonicClock> m_clock;
};

struct SettingPageState {
    bool isLoading = false;
    std::optional<QString> error;
    bool operator==(const SettingPageState &) const = default;
};

// Made by the desktop settings dialog when a page first asks for it.
class SettingPageCubit : public Cubit<SettingPageState> {
    Q_OBJECT
public:
    explicit SettingPageCubit(QObject *parent = nullptr);
    ~SettingPageCubit() override;

    QCoro::Task<bool> cancelAccount(AuthCubit *authCubit);

private:
    std::shared_ptr<AuthUserRepository> m_repository;
    LifetimeScope m_scope;  // last: ends first
};

// A new repository from the locator; a plain one where nothing is registered (tests).
template <typename T, typename Implementation = T>
std::shared_ptr<T> locatorRepository()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<T>())
        return locator.make<T>();
    return std::make_shared<Implementation>();
}
std::shared_ptr<AuthUserRepository> accountRepository();
// The app's login state holder; null where none is registered.
AuthCubit *appAuthCubit();

// The login record takes a new phone, or a saved name and picture, so every view shows
// them; a store that refused the change is only logged (the record stays as it was).
void storeLoginPhone(AuthCubit *auth, QString phone);
void storeLoginRecord(AuthCubit *auth, UserInfo record);

}  // namespace account
}  // namespace app
