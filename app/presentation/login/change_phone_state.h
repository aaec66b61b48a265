/*
 * Keeps the input and progress of a phone number change as one value that is replaced rather than
 * edited in place. A caller names the fields to alter in a Changes, and copyWith() returns a new
 * state that carries the rest over. The old and the new number have separate countdowns and
 * sending flags, so waiting on one leaves the other free.
 */
#pragma once
#include <QString>

#include <optional>

namespace app {

struct ChangePhoneState {
    bool isLoading = false;
    std::optional<QString> errorMessage;  // of the last refused change
    QString oldPhone;
    QString oldSmsCode;
    QString newPhone;
    QString newSmsCode;
    // The seconds left and the flag are written together; the flag is true while the number is
    // above 0.
    int oldCountdown = 0;
    bool isOldCountdownActive = false;
    int newCountdown = 0;
    bool isNewCountdownActive = false;
    bool isOldSmsSending = false;
    bool isNewSmsSending = false;

    // An unset value keeps the current one.
    struct Changes {
        std::optional<bool> isLoading{};
        std::optional<QString> errorMessage{};
        std::optional<QString> oldPhone{};
        std::optional<QString> oldSmsCode{};
        std::optional<QString> newPhone{};
        std::optional<QString> newSmsCode{};
        std::optional<int> oldCountdown{};
        std::optional<bool> isOldCountdownActive{};
        std::optional<int> newCountdown{};
        std::optional<bool> isNewCountdownActive{};
        std::optional<bool> isOldSmsSending{};
        std::optional<bool> isNewSmsSending{};
    };
    // A set value counts even when it is false, 0 or empty: passing an empty newPhone clears the
    // number, while leaving it out keeps it.
    ChangePhoneState copyWith(const Changes &changes) const
    {
        ChangePhoneState s = *this;
        s.isLoading = changes.isLoading.value_or(s.isLoading);
        // The field is itself optional, so an unset change cannot clear it; a message stays until
        // another replaces it.
        if (changes.errorMessage)
            s.errorMessage = changes.errorMessage;
        s.oldPhone = changes.oldPhone.value_or(s.oldPhone);
        s.oldSmsCode = changes.oldSmsCode.value_or(s.oldSmsCode);
        s.newPhone = changes.newPhone.value_or(s.newPhone);
        s.newSmsCode = changes.newSmsCode.value_or(s.newSmsCode);
        s.oldCountdown = changes.oldCountdown.value_or(s.oldCountdown);
        s.isOldCountdownActive = changes.isOldCountdownActive.value_or(s.isOldCountdownActive);
        s.newCountdown = changes.newCountdown.value_or(s.newCountdown);
        s.isNewCountdownActive = changes.isNewCountdownActive.value_or(s.isNewCountdownActive);
        s.isOldSmsSending = changes.isOldSmsSending.value_or(s.isOldSmsSending);
        s.isNewSmsSending = changes.isNewSmsSending.value_or(s.isNewSmsSending);
        return s;
    }

    // New fields join this comparison by themselves, but must be added by hand to Changes and
    // copyWith().
    bool operator==(const ChangePhoneState &) const = default;
};

}  // namespace app
