#pragma once
// The dating profile and preferences form: what was loaded, what the user changed, and
// the required rows still missing.
#include "app/core/cubit/base_cubit.h"
#include "app/core/utils/text_controller.h"
#include "app/data/entity/dating_entity.h"
#include "app/data/repositories/dating_repository.h"

#include <QDate>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace app {

enum class DatingInformationStatus { initial, loading, success, failure };

struct DatingInformationState {
    DatingInformationStatus status = DatingInformationStatus::initial;
    std::optional<QString> errorMessage{};
    std::optional<ProfilePreferenceUpsertReq> originalRequest{};
    std::optional<ProfilePreferenceUpsertReq> currentRequest{};
    QSet<QString> requiredFieldsWarning{};

    // `errorMessage` takes the given value on every call, so leaving it out clears it.
    struct Changes {
        std::optional<DatingInformationStatus> status{};
        std::optional<QString> errorMessage{};
        std::optional<ProfilePreferenceUpsertReq> originalRequest{};
        std::optional<ProfilePreferenceUpsertReq> currentRequest{};
        std::optional<QSet<QString>> requiredFieldsWarning{};
    };
    DatingInformationState copyWith(Changes c) const;

    bool hasChanges() const { return originalRequest && currentRequest && !originalRequest->isEquals(*currentRequest); }
    bool operator==(const DatingInformationState &) const = default;
};

// A field's text, also telling when its cursor or selection moved (the form reads the
// whole text then too).
class DatingTextController : public TextController {
    Q_OBJECT
public:
    using TextController::TextController;
    void notifyCursorMoved() { Q_EMIT cursorMoved(); }

Q_SIGNALS:
    void cursorMoved();
};

namespace dating_form {
inline constexpr int kMinAge = 18;
inline constexpr int kMaxAge = 99;
inline constexpr int kDefaultMinAge = 20;
inline constexpr int kDefaultMaxAge = 40;

// "yyyy-MM-dd".
QString birthdayText(const QDate &date);
// The birthday read as a date; invalid when it cannot be read.
QDate birthdayDate(const std::optional<QString> &text);

struct AgeWheel {
    int first = kMinAge;
    int last = kMaxAge;
    int start = kDefaultMinAge;
    bool operator==(const AgeWheel &) const = default;
};
// The minimum's wheel runs from 18 to the chosen maximum, the maximum's from the chosen
// minimum to 99; the start is the end's value, else its default brought inside the range.
AgeWheel minimumAgeWheel(std::optional<qint64> min, std::optional<qint64> max);
AgeWheel maximumAgeWheel(std::optional<qint64> min, std::optional<qint64> max);
}  // namespace dating_form

class DatingInformationCubit : public BaseCubit<DatingInformationState> {
    Q_OBJECT
public:
    DatingInformationCubit(QString avatarCode, std::shared_ptr<DatingRepository> dating, QObject *parent = nullptr);
    ~DatingInformationCubit() override;

    QString avatarCode() const { return m_avatarCode; }
    DatingTextController *selfIntroductionController() const { return m_selfIntroduction; }
    DatingTextController *descriptionController() const { return m_description; }

    QCoro::Task<> loadData();
    void updateProfileGender(qint64 gender);
    void updateProfileBirthday(const QString &birthday);
    void updateSelfIntroduction(const QString &text);
    void updatePreferenceTargetGender(const QString &gender);
    void updatePreferenceAgeRange(std::optional<qint64> min, std::optional<qint64> max);
    void updatePreferenceDescription(const QString &text);
    bool validateRequiredFields();
    QCoro::Task<bool> save();

    void close() override;

private:
    void publish(DatingInformationState::Changes changes);
    void applyProfile(const DatingProfileCreateCmd &changes, const QString &clearedMark = QString());
    void applyPreference(const DatingPreferenceCmd &changes, const QString &clearedMark = QString());
    void publishRequest(const ProfilePreferenceUpsertReq &request, const QString &clearedMark);

    QString m_avatarCode;
    std::shared_ptr<DatingRepository> m_dating;
    DatingTextController *m_selfIntroduction;
    DatingTextController *m_description;
};

}  // namespace app
