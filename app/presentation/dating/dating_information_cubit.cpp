/*
 * Holds a dating form as two copies of one request: the one last loaded or saved, and the one the
 * user edits. Loading fills both copies and the two text controllers; edits go through
 * applyProfile or applyPreference to publishRequest, which replaces the edited copy and can take a
 * row's missing mark away. Saving checks the required rows, sends the edited copy and then moves
 * the other one forward. Edits made while no request is held are dropped, as there is nothing to
 * change.
 */
#include "app/presentation/dating/dating_information_cubit.h"

#include <algorithm>

namespace app {

DatingInformationState DatingInformationState::copyWith(Changes c) const
{
    DatingInformationState s = *this;
    if (c.status)
        s.status = *c.status;
    s.errorMessage = c.errorMessage;
    if (c.originalRequest)
        s.originalRequest = c.originalRequest;
    if (c.currentRequest)
        s.currentRequest = c.currentRequest;
    if (c.requiredFieldsWarning)
        s.requiredFieldsWarning = *c.requiredFieldsWarning;
    return s;
}

namespace dating_form {

QString birthdayText(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

QDate birthdayDate(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    return QDate::fromString(*text, QStringLiteral("yyyy-MM-dd"));
}

namespace {
AgeWheel wheelOf(int first, int last, std::optional<qint64> value, int fallback)
{
    // std::clamp needs ordered bounds, so a last age below the first is raised to it: a maximum of
    // 15 turns the minimum's wheel into 18 to 18.
    last = std::max(first, last);
    const int start = value ? int(*value) : fallback;
    return {first, last, std::clamp(start, first, last)};
}
}  // namespace

AgeWheel minimumAgeWheel(std::optional<qint64> min, std::optional<qint64> max)
{
    // With no minimum and a maximum of 30 the wheel runs from 18 to 30 and starts at the default,
    // 20.
    return wheelOf(kMinAge, max ? int(*max) : kMaxAge, min, kDefaultMinAge);
}

AgeWheel maximumAgeWheel(std::optional<qint64> min, std::optional<qint64> max)
{
    // A minimum of 45 with no maximum gives 45 to 99, and the default of 40 is lifted to 45.
    return wheelOf(min ? int(*min) : kMinAge, kMaxAge, max, kDefaultMaxAge);
}

}  // namespace dating_form

DatingInformationCubit::DatingInformationCubit(QString avatarCode, std::shared_ptr<DatingRepository> dating,
                                               QObject *parent)
    : BaseCubit(DatingInformationState{}, parent), m_avatarCode(std::move(avatarCode)), m_dating(std::move(dating)),
      m_selfIntroduction(new DatingTextController(this)), m_description(new DatingTextController(this))
{
    // Both signals of a controller end in the same update, which reads the whole text again.
    const auto introduction = [this] { updateSelfIntroduction(m_selfIntroduction->text()); };
    const auto description = [this] { updatePreferenceDescription(m_description->text()); };
    connect(m_selfIntroduction, &TextController::textChanged, this, introduction);
    connect(m_selfIntroduction, &DatingTextController::cursorMoved, this, introduction);
    connect(m_description, &TextController::textChanged, this, description);
    connect(m_description, &DatingTextController::cursorMoved, this, description);
}

DatingInformationCubit::~DatingInformationCubit() = default;

void DatingInformationCubit::close()
{
    if (isClosed())
        return;
    // The controllers are cut off before the base closes, so a late text or cursor report cannot
    // reach a closed cubit.
    m_selfIntroduction->disconnect(this);
    m_description->disconnect(this);
    BaseCubit::close();
}

void DatingInformationCubit::publish(DatingInformationState::Changes changes)
{
    emit(state().copyWith(std::move(changes)));
}

QCoro::Task<> DatingInformationCubit::loadData()
{
    auto alive = lifetime();
    publish({.status = DatingInformationStatus::loading});
    const std::shared_ptr<DatingRepository> repo = m_dating;
    const QString code = m_avatarCode;
    const Result<ProfilePreferenceMergedVO> result = co_await repo->getProfileAndPreference(code);
    if (!alive)
        co_return;
    if (result.isFailure()) {
        publish({.status = DatingInformationStatus::failure, .errorMessage = result.error().message});
        co_return;
    }
    const ProfilePreferenceUpsertReq request = result.data().toRequest(code);
    // Filled before the state holds a request, so their reports change nothing.
    m_selfIntroduction->setText(request.profile.selfIntroduction.value_or(QString()));
    m_description->setText(request.preference.targetIntroduction.value_or(QString()));
    // Both copies start out the same, so later edits are measured against what was loaded.
    publish({.status = DatingInformationStatus::success, .originalRequest = request, .currentRequest = request});
}

// An empty mark leaves the warnings as they are. The changes carry no errorMessage, so each edit
// also clears the last error.
void DatingInformationCubit::publishRequest(const ProfilePreferenceUpsertReq &request, const QString &clearedMark)
{
    DatingInformationState::Changes c{.currentRequest = request};
    if (!clearedMark.isEmpty()) {
        QSet<QString> marks = state().requiredFieldsWarning;
        marks.remove(clearedMark);
        c.requiredFieldsWarning = marks;
    }
    publish(std::move(c));
}

void DatingInformationCubit::applyProfile(const DatingProfileCreateCmd &changes, const QString &clearedMark)
{
    if (!state().currentRequest)
        return;
    ProfilePreferenceUpsertReq request = *state().currentRequest;
    request.profile = request.profile.copyWith(changes);
    publishRequest(request, clearedMark);
}

void DatingInformationCubit::applyPreference(const DatingPreferenceCmd &changes, const QString &clearedMark)
{
    if (!state().currentRequest)
        return;
    ProfilePreferenceUpsertReq request = *state().currentRequest;
    request.preference = request.preference.copyWith(changes);
    publishRequest(request, clearedMark);
}

void DatingInformationCubit::updateProfileGender(qint64 gender)
{
    applyProfile({.gender = gender}, QStringLiteral("gender"));
}

void DatingInformationCubit::updateProfileBirthday(const QString &birthday)
{
    applyProfile({.birthday = birthday}, QStringLiteral("birthday"));
}

void DatingInformationCubit::updateSelfIntroduction(const QString &text) { applyProfile({.selfIntroduction = text}); }

void DatingInformationCubit::updatePreferenceTargetGender(const QString &gender)
{
    applyPreference({.targetGender = gender}, QStringLiteral("targetGender"));
}

void DatingInformationCubit::updatePreferenceAgeRange(std::optional<qint64> min, std::optional<qint64> max)
{
    // The two ends share one mark, so it goes only when both are given: a minimum of 25 with no
    // maximum leaves it in place.
    applyPreference({.targetAgeMin = min, .targetAgeMax = max}, min && max ? QStringLiteral("targetAgeRange") : QString());
}

void DatingInformationCubit::updatePreferenceDescription(const QString &text)
{
    applyPreference({.targetIntroduction = text});
}

// Gathers the missing rows before publishing, so that their marks show together; the two free
// texts are not required. Without a loaded request it returns false and sets no mark.
bool DatingInformationCubit::validateRequiredFields()
{
    if (!state().currentRequest)
        return false;
    // A reference into the state, so it is read before publish replaces that state.
    const ProfilePreferenceUpsertReq &r = *state().currentRequest;
    QSet<QString> missing;
    if (!r.profile.gender)
        missing.insert(QStringLiteral("gender"));
    if (!r.profile.birthday || r.profile.birthday->isEmpty())
        missing.insert(QStringLiteral("birthday"));
    if (!r.preference.targetGender || r.preference.targetGender->isEmpty())
        missing.insert(QStringLiteral("targetGender"));
    if (!r.preference.targetAgeMin || !r.preference.targetAgeMax)
        missing.insert(QStringLiteral("targetAgeRange"));
    if (missing.isEmpty())
        return true;
    publish({.requiredFieldsWarning = missing});
    return false;
}

// True follows a request that went through. False covers a form without changes, a missing row, a
// status of loading, a failed request and a cubit that is gone, so the caller has to look at the
// state to tell them apart.
QCoro::Task<bool> DatingInformationCubit::save()
{
    // One save at a time: a second press while it runs is no second request.
    if (!state().hasChanges() || !state().currentRequest || state().status == DatingInformationStatus::loading)
        co_return false;
    if (!validateRequiredFields())
        co_return false;
    auto alive = lifetime();
    const ProfilePreferenceUpsertReq request = *state().currentRequest;
    // This status is what turns a second press away above; loadData sets it too, so nothing is
    // saved during a load.
    publish({.status = DatingInformationStatus::loading});
    const std::shared_ptr<DatingRepository> repo = m_dating;
    const Result<bool> result = co_await repo->saveProfileAndPreference(request);
    if (!alive)
        co_return false;
    if (result.isFailure()) {
        // originalRequest stays as it was, so the edits still count as changes and can be saved
        // again.
        publish({.status = DatingInformationStatus::failure, .errorMessage = result.error().message});
        co_return false;
    }
    publish({.status = DatingInformationStatus::success, .originalRequest = state().currentRequest});
    co_return true;
}

}  // namespace app
