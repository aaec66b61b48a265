/*
 * Holds what the sign-in screen shows as one plain value and makes the next value from the current
 * one. A change is a Changes with just the fields that differ; copyWith lays it over a copy and
 * returns the result, leaving the old state untouched. The memberwise comparisons tell old and new
 * apart, so a change that alters nothing can be noticed.
 */
#pragma once
#include <QString>

#include <optional>

namespace app {

enum class LoginStep { phoneInput, verificationCode };

// Outside accounts a login may go through; the two in the middle are never set here.
enum class ThirdPartyType { wechat, apple, google, huawei };

// A WeChat identity that waits for a phone number to be bound to it.
struct ThirdPartyAccount {
    ThirdPartyType type = ThirdPartyType::wechat;
    QString unionid;  // empty when the service gave none

    // LoginState's own defaulted comparison goes through this one for pendingAccount; without it
    // that operator would be deleted.
    bool operator==(const ThirdPartyAccount &) const = default;
};

struct LoginState {
    bool isLoading = false;
    bool isSmsCodeSending = false;
    bool isLoginSuccess = false;
    bool isSmsCodeFailure = false;
    bool agreeToTerms = false;
    bool showAgreementDialog = false;
    bool isHuaweiLoginAvailable = false;
    int countdown = 0;
    bool isCountdownActive = false;
    LoginStep loginStep = LoginStep::phoneInput;
    std::optional<QString> phoneNumber;
    bool isWechatLoginAvailable = false;
    std::optional<ThirdPartyAccount> pendingAccount;
    std::optional<ThirdPartyType> pendingLoginType;

    // An unset value keeps the current one; nothing clears the phone or the
    // pending account once set.
    struct Changes {
        // Presence and value are separate: false here turns loading off, while an empty optional
        // leaves it alone.
        std::optional<bool> isLoading{};
        std::optional<bool> isSmsCodeSending{};
        std::optional<bool> isLoginSuccess{};
        std::optional<bool> isSmsCodeFailure{};
        std::optional<bool> agreeToTerms{};
        std::optional<bool> showAgreementDialog{};
        std::optional<bool> isHuaweiLoginAvailable{};
        std::optional<int> countdown{};
        std::optional<bool> isCountdownActive{};
        std::optional<LoginStep> loginStep{};
        std::optional<QString> phoneNumber{};
        std::optional<bool> isWechatLoginAvailable{};
        std::optional<ThirdPartyAccount> pendingAccount{};
        std::optional<ThirdPartyType> pendingLoginType{};
        bool clearPendingLoginType = false;  // wins over pendingLoginType
    };
    LoginState copyWith(const Changes &c) const
    {
        LoginState s = *this;
        s.isLoading = c.isLoading.value_or(s.isLoading);
        s.isSmsCodeSending = c.isSmsCodeSending.value_or(s.isSmsCodeSending);
        s.isLoginSuccess = c.isLoginSuccess.value_or(s.isLoginSuccess);
        s.isSmsCodeFailure = c.isSmsCodeFailure.value_or(s.isSmsCodeFailure);
        s.agreeToTerms = c.agreeToTerms.value_or(s.agreeToTerms);
        s.showAgreementDialog = c.showAgreementDialog.value_or(s.showAgreementDialog);
        s.isHuaweiLoginAvailable = c.isHuaweiLoginAvailable.value_or(s.isHuaweiLoginAvailable);
        // Tests presence, not zero: with 5 stored, a given 0 yields 0 and an unset value yields 5.
        s.countdown = c.countdown.value_or(s.countdown);
        s.isCountdownActive = c.isCountdownActive.value_or(s.isCountdownActive);
        s.loginStep = c.loginStep.value_or(s.loginStep);
        // The state's field is itself an optional, so assigning without this test would wipe a
        // stored number on every unrelated change.
        if (c.phoneNumber)
            s.phoneNumber = c.phoneNumber;
        s.isWechatLoginAvailable = c.isWechatLoginAvailable.value_or(s.isWechatLoginAvailable);
        if (c.pendingAccount)
            s.pendingAccount = c.pendingAccount;
        // An unset pendingLoginType already means keep, so emptying the field needs a flag of its
        // own.
        if (c.clearPendingLoginType)
            s.pendingLoginType.reset();
        else if (c.pendingLoginType)
            s.pendingLoginType = c.pendingLoginType;
        return s;
    }

    bool operator==(const LoginState &) const = default;
};

}  // namespace app
