#pragma once
// The empty-avatar form: a name and a description, paid for by a redemption code
// on the spot or, after the service accepted the invite code, on the payment page.
#include "app/core/cubit/base_cubit.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class PaymentRepository;
class PersonalityUserAvatarRepository;
class PlatformAvatarRepository;

struct CreateEmptyAvatarState {
    static constexpr int kMaxNicknameLength = 20;
    static constexpr int kMaxDescriptionLength = 200;

    QString nickname{};
    QString description{};
    bool isSubmitting = false;
    std::optional<QString> code{};
    std::optional<QString> redeemCode{};

    bool isExistNickname() const { return !nickname.trimmed().isEmpty(); }
    bool isValidDescription() const { return !description.trimmed().isEmpty(); }
    // Trimmed: ideographs, letters and digits, at most 20 UTF-16 units.
    bool isValidNickname() const;
    bool isValid() const { return isExistNickname() && isValidDescription(); }
    // Every change is published, also one that looks the same.
    bool operator==(const CreateEmptyAvatarState &) const { return false; }
};

// What a submit led to.
struct CreateEmptyAvatarOutcome {
    enum Kind { nothing, openPay, created } kind = nothing;
    QString orderNo{};  // created
};

class CreateEmptyAvatarCubit : public BaseCubit<CreateEmptyAvatarState> {
    Q_OBJECT
public:
    CreateEmptyAvatarCubit(std::shared_ptr<PlatformAvatarRepository> avatars, std::shared_ptr<PaymentRepository> payments,
                           std::shared_ptr<PersonalityUserAvatarRepository> userAvatars, QObject *parent = nullptr);

    void setCodes(std::optional<QString> code, std::optional<QString> redeemCode);
    void setNickname(const QString &nickname);
    void setDescription(const QString &description);

    // What the service is asked to forge: the name and the description, trimmed.
    QJsonObject soulForgeRequest() const;

    // Checks the form and pays with the redemption code, or checks the invite code.
    // Failures show as toasts and give `nothing`.
    QCoro::Task<CreateEmptyAvatarOutcome> submit();
    // The new avatar's code for a paid order; none (with a toast) when it cannot be had.
    QCoro::Task<std::optional<QString>> avatarCodeForOrder(QString orderNo);

    static QString completionLocation(const QString &avatarCode);

private:
    void setSubmitting(bool submitting);

    std::shared_ptr<PlatformAvatarRepository> m_avatars;
    std::shared_ptr<PaymentRepository> m_payments;
    std::shared_ptr<PersonalityUserAvatarRepository> m_userAvatars;
};

}  // namespace app
