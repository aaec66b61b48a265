/*
 * Reads the matching feature's replies into records and writes its requests as JSON. The main path
 * is a round trip: ProfilePreferenceMergedVO::fromJson reads both halves, toRequest turns them
 * into commands through each half's toCmd, copyWith lays edits over those, and toJson produces the
 * body to send. The commands leave unset fields out, while the match and group requests write a
 * null for them. Each field is listed by hand in every step, so a new one must be added to the
 * reader, toCmd, copyWith and toJson alike.
 */
#include "app/data/entity/dating_entity.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"

#include <QJsonArray>

namespace app {

using namespace json;
using record::objectOf;
using record::orNull;

namespace {

// The shared reader for lists of strings; the result stays optional, so an unset list can be told
// from an empty one.
std::optional<QStringList> texts(const QJsonObject &o, QStringView key)
{
    return optList<QString>(o, key, asString);
}

// Tests whether a value is set, not what it holds: an empty string is still written as "", and
// only an unset field leaves its key out.
void putIf(QJsonObject &o, const QString &key, const std::optional<QString> &v)
{
    if (v) o.insert(key, *v);
}
// Zero counts as a value here, so a gender of 0 is sent.
void putIf(QJsonObject &o, const QString &key, const std::optional<qint64> &v)
{
    if (v) o.insert(key, *v);
}
// An empty list goes out as [], which is how a cleared list differs from an untouched one. The
// order of the entries is kept.
void putIf(QJsonObject &o, const QString &key, const std::optional<QStringList> &v)
{
    if (v) o.insert(key, QJsonArray::fromStringList(*v));
}

// The merge rule behind both copyWith methods: with a height of 170, an unset change leaves 170
// and a change of 175 gives 175. A field can therefore be emptied with "" or an empty list, but
// cannot be returned to unset this way.
template <typename T>
void keep(std::optional<T> &field, const std::optional<T> &change)
{
    if (change) field = change;
}

}  // namespace

// Builds the profile half of the save request. With only nickname and height set, the object has
// just those two keys.
QJsonObject DatingProfileCreateCmd::toJson() const
{
    QJsonObject o;
    putIf(o, QStringLiteral("avatarCode"), avatarCode);
    putIf(o, QStringLiteral("avatarUrl"), avatarUrl);
    putIf(o, QStringLiteral("nickname"), nickname);
    putIf(o, QStringLiteral("gender"), gender);
    putIf(o, QStringLiteral("birthday"), birthday);
    putIf(o, QStringLiteral("height"), height);
    putIf(o, QStringLiteral("degree"), degree);
    putIf(o, QStringLiteral("occupation"), occupation);
    putIf(o, QStringLiteral("cityCode"), cityCode);
    putIf(o, QStringLiteral("selfIntroduction"), selfIntroduction);
    putIf(o, QStringLiteral("hobbies"), hobbies);
    return o;
}

// Works on a copy, so this command stays as it was and can still be compared with the result
// through isEquals.
DatingProfileCreateCmd DatingProfileCreateCmd::copyWith(const DatingProfileCreateCmd &c) const
{
    DatingProfileCreateCmd r = *this;
    keep(r.avatarCode, c.avatarCode);
    keep(r.avatarUrl, c.avatarUrl);
    keep(r.nickname, c.nickname);
    keep(r.gender, c.gender);
    keep(r.birthday, c.birthday);
    keep(r.height, c.height);
    keep(r.degree, c.degree);
    keep(r.occupation, c.occupation);
    keep(r.cityCode, c.cityCode);
    keep(r.selfIntroduction, c.selfIntroduction);
    keep(r.hobbies, c.hobbies);
    return r;
}

// Region, degree and occupation are lists here, whereas the profile command holds degree and
// occupation as single texts.
QJsonObject DatingPreferenceCmd::toJson() const
{
    QJsonObject o;
    putIf(o, QStringLiteral("avatarCode"), avatarCode);
    putIf(o, QStringLiteral("targetGender"), targetGender);
    putIf(o, QStringLiteral("targetAgeMin"), targetAgeMin);
    putIf(o, QStringLiteral("targetAgeMax"), targetAgeMax);
    putIf(o, QStringLiteral("targetHeightMin"), targetHeightMin);
    putIf(o, QStringLiteral("targetIntroduction"), targetIntroduction);
    putIf(o, QStringLiteral("targetRegion"), targetRegion);
    putIf(o, QStringLiteral("targetDegree"), targetDegree);
    putIf(o, QStringLiteral("targetOccupation"), targetOccupation);
    return o;
}

// Merges field by field like the profile command: changing targetAgeMin alone leaves targetAgeMax
// as it was, and the two are not checked against each other.
DatingPreferenceCmd DatingPreferenceCmd::copyWith(const DatingPreferenceCmd &c) const
{
    DatingPreferenceCmd r = *this;
    keep(r.avatarCode, c.avatarCode);
    keep(r.targetGender, c.targetGender);
    keep(r.targetAgeMin, c.targetAgeMin);
    keep(r.targetAgeMax, c.targetAgeMax);
    keep(r.targetHeightMin, c.targetHeightMin);
    keep(r.targetIntroduction, c.targetIntroduction);
    keep(r.targetRegion, c.targetRegion);
    keep(r.targetDegree, c.targetDegree);
    keep(r.targetOccupation, c.targetOccupation);
    return r;
}

// The outer avatarCode is written as it stands. Each half writes its own avatarCode only when that
// is set, and nothing here brings the three into line.
QJsonObject ProfilePreferenceUpsertReq::toJson() const
{
    return {{QStringLiteral("avatarCode"), avatarCode},
            {QStringLiteral("profile"), profile.toJson()},
            {QStringLiteral("preference"), preference.toJson()}};
}

// Replaces a half whole instead of merging it: a new profile holding only a height drops the old
// nickname. To change single fields, call copyWith on the half first and pass its result.
ProfilePreferenceUpsertReq ProfilePreferenceUpsertReq::copyWith(std::optional<QString> code,
                                                                std::optional<DatingProfileCreateCmd> newProfile,
                                                                std::optional<DatingPreferenceCmd> newPreference) const
{
    return {code.value_or(avatarCode), newProfile.value_or(profile), newPreference.value_or(preference)};
}

DialogueExtract DialogueExtract::fromJson(const QJsonObject &j)
{
    DialogueExtract r;
    r.lifestyle = texts(j, u"lifestyle");
    r.valueTags = texts(j, u"valueTags");
    r.relationshipGoal = optString(j, u"relationshipGoal");
    r.personalityTraits = texts(j, u"personalityTraits");
    return r;
}

DatingProfileVO DatingProfileVO::fromJson(const QJsonObject &j)
{
    DatingProfileVO r;
    r.userId = optInt(j, u"userId");
    r.avatarUrl = optString(j, u"avatarUrl");
    r.avatarCode = optString(j, u"avatarCode");
    r.nickname = optString(j, u"nickname");
    r.gender = optInt(j, u"gender");
    // Kept as the numbers received, such as [1995, 3, 7]; toCmd turns them into text.
    r.birthday = optList<qint64>(j, u"birthday", asInt);
    r.age = optInt(j, u"age");
    r.height = optInt(j, u"height");
    r.degree = optString(j, u"degree");
    r.occupation = optString(j, u"occupation");
    r.cityCode = optString(j, u"cityCode");
    r.selfIntroduction = optString(j, u"selfIntroduction");
    r.selfIntroductionPolished = optString(j, u"selfIntroductionPolished");
    r.hobbies = texts(j, u"hobbies");
    r.dialogueExtract = objectOf<DialogueExtract>(j, u"dialogueExtract");
    return r;
}

// Carries over what the command has a field for. userId, age, the polished introduction and the
// dialogue extract have no counterpart there and are not sent back.
DatingProfileCreateCmd DatingProfileVO::toCmd() const
{
    DatingProfileCreateCmd c;
    c.avatarCode = avatarCode;
    c.avatarUrl = avatarUrl;
    c.nickname = nickname;
    c.gender = gender;
    // The size is tested before the parts are read by index. With any other number of parts the
    // birthday stays unset, and toJson then omits the key.
    if (birthday && birthday->size() == 3) {
        // Pads month and day to two digits, 3 to "03" and 12 to "12", so [1995, 3, 7] becomes
        // "1995-03-07". The year is not padded.
        const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
        // The explicit QString makes one finished string of the parts even where operator+ yields
        // a QStringBuilder expression, which the optional field could not take directly.
        c.birthday = QString(QString::number(birthday->at(0)) + QLatin1Char('-') + two(birthday->at(1)) + QLatin1Char('-')
                             + two(birthday->at(2)));
    }
    c.height = height;
    c.degree = degree;
    c.occupation = occupation;
    c.cityCode = cityCode;
    c.selfIntroduction = selfIntroduction;
    c.hobbies = hobbies;
    return c;
}

DatingPreferenceVO DatingPreferenceVO::fromJson(const QJsonObject &j)
{
    DatingPreferenceVO r;
    r.avatarCode = optString(j, u"avatarCode");
    r.targetGender = optString(j, u"targetGender");
    r.targetAgeMin = optInt(j, u"targetAgeMin");
    r.targetAgeMax = optInt(j, u"targetAgeMax");
    r.targetHeightMin = optInt(j, u"targetHeightMin");
    r.targetIntroduction = optString(j, u"targetIntroduction");
    r.targetRegion = texts(j, u"targetRegion");
    r.targetDegree = texts(j, u"targetDegree");
    r.targetOccupation = texts(j, u"targetOccupation");
    r.dealBreakers = texts(j, u"dealBreakers");
    r.targetBonus = texts(j, u"targetBonus");
    return r;
}

// Filled by position, so the order must follow the declaration of DatingPreferenceCmd. Swapping
// two neighbours of one type, such as targetAgeMin and targetAgeMax, would still compile and send
// the values exchanged.
DatingPreferenceCmd DatingPreferenceVO::toCmd() const
{
    return {avatarCode,         targetGender, targetAgeMin, targetAgeMax,    targetHeightMin,
            targetIntroduction, targetRegion, targetDegree, targetOccupation};
}

ProfilePreferenceMergedVO ProfilePreferenceMergedVO::fromJson(const QJsonObject &j)
{
    ProfilePreferenceMergedVO r;
    r.avatarCode = optString(j, u"avatarCode");
    r.profile = objectOf<DatingProfileVO>(j, u"profile");
    r.preference = objectOf<DatingPreferenceVO>(j, u"preference");
    return r;
}

// The given code goes into the outer field only; the halves keep the avatarCode they were read
// with.
ProfilePreferenceUpsertReq ProfilePreferenceMergedVO::toRequest(const QString &code) const
{
    return {code, profile ? profile->toCmd() : DatingProfileCreateCmd{},
            preference ? preference->toCmd() : DatingPreferenceCmd{}};
}

// The completion flags stay optional, so a caller can tell a flag that did not arrive from one
// that is false.
AvatarStatusVO AvatarStatusVO::fromJson(const QJsonObject &j)
{
    AvatarStatusVO r;
    r.userId = optInt(j, u"userId");
    r.avatarCode = optString(j, u"avatarCode");
    r.profileCompleted = optBool(j, u"profileCompleted");
    r.preferenceCompleted = optBool(j, u"preferenceCompleted");
    r.matchedCount = optInt(j, u"matchedCount");
    return r;
}

PlazaProfileVO PlazaProfileVO::fromJson(const QJsonObject &j)
{
    PlazaProfileVO r;
    r.userId = optInt(j, u"userId");
    r.avatarCode = optString(j, u"avatarCode");
    r.avatarName = optString(j, u"avatarName");
    r.avatarUrl = optString(j, u"avatarUrl");
    r.soulType = optString(j, u"soulType");
    r.soulTypeLabel = optString(j, u"soulTypeLabel");
    r.experienceHighlights = texts(j, u"experienceHighlights");
    r.strengthsTags = texts(j, u"strengthsTags");
    r.datingGoal = optString(j, u"datingGoal");
    r.onlineStatus = optString(j, u"onlineStatus");
    r.matchingStatus = optString(j, u"matchingStatus");
    r.plazaVisible = optBool(j, u"plazaVisible");
    return r;
}

PlazaListResp PlazaListResp::fromJson(const QJsonObject &j)
{
    PlazaListResp r;
    // Each entry is read as a PlazaProfileVO. The total is read separately and is not compared
    // with the number of entries.
    r.content = record::arrayOf<PlazaProfileVO>(j, u"content");
    r.total = optInt(j, u"total");
    return r;
}

QJsonObject QuickForwardMatchReq::toJson() const
{
    return {{QStringLiteral("avatarCode"), orNull(avatarCode)}};
}

PlazaQuickMatchDetail PlazaQuickMatchDetail::fromJson(const QJsonObject &j)
{
    PlazaQuickMatchDetail r;
    r.userId = optInt(j, u"userId");
    r.avatarCode = optString(j, u"avatarCode");
    r.avatarUrl = optString(j, u"avatarUrl");
    r.displayName = optString(j, u"displayName");
    r.matchScore = optInt(j, u"matchScore");
    // Text here, while DatingProfileVO reads gender as a number, so the two cannot be compared
    // directly.
    r.gender = optString(j, u"gender");
    r.ageRange = optString(j, u"ageRange");
    r.cityCode = optString(j, u"cityCode");
    r.datingIntent = optString(j, u"datingIntent");
    r.relationshipGoal = optString(j, u"relationshipGoal");
    r.pace = optString(j, u"pace");
    r.communicationStyle = optString(j, u"communicationStyle");
    r.tags = texts(j, u"tags");
    r.mustHaves = texts(j, u"mustHaves");
    r.dealBreakers = texts(j, u"dealBreakers");
    return r;
}

// sourceAvatarCode and groupName are plain strings, so when left empty they go out as "" and not
// as null.
QJsonObject ConfirmGroupChatReq::toJson() const
{
    return {{QStringLiteral("sourceAvatarCode"), sourceAvatarCode},
            {QStringLiteral("targetUserId"), orNull(targetUserId)},
            {QStringLiteral("targetAvatarCode"), orNull(targetAvatarCode)},
            {QStringLiteral("groupName"), groupName},
            {QStringLiteral("matchmakerAvatarUrl"), orNull(matchmakerAvatarUrl)}};
}

PlazaCreateGroupResp PlazaCreateGroupResp::fromJson(const QJsonObject &j)
{
    PlazaCreateGroupResp r;
    r.groupId = optString(j, u"groupId");
    r.groupName = optString(j, u"groupName");
    r.userToken = optString(j, u"userToken");
    r.conversationId = optInt(j, u"conversationId");
    return r;
}

}  // namespace app
