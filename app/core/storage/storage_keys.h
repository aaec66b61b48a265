#pragma once
#include <QString>

#include <qcoro/qcorotask.h>

namespace app {

class StorageKeys {
public:
    static inline const QString authToken = QStringLiteral("auth_token");
    static inline const QString tokenExpiry = QStringLiteral("token_expiry");
    static inline const QString refreshToken = QStringLiteral("refresh_token");
    static inline const QString userInfo = QStringLiteral("user_info");
    // Whose the stored user record is: its user id, kept in the credential store beside
    // the tokens, so a data folder that came from elsewhere is not taken for the login's.
    static inline const QString userInfoOwner = QStringLiteral("user_info_owner");
    static inline const QString selectedAvatarId = QStringLiteral("selected_avatar_id");
    static inline const QString groupChatAnchorState = QStringLiteral("group_chat_anchor_state");
    static inline const QString paymentOrderNo = QStringLiteral("payment_order_no");
    static inline const QString pushDeviceRegistered = QStringLiteral("push_device_registered");
    static inline const QString privacyPolicyAgreed = QStringLiteral("privacy_policy_agreed");
    static inline const QString onboardingCompleted = QStringLiteral("onboarding_completed");

    // Removes the session's keys (the login and what belongs to it) all at
    // once; the privacy agreement and the onboarding flag stay. Fails with
    // StorageError, naming them, when some stay stored.
    static QCoro::Task<> clearAll();
};

}  // namespace app
