/*
 * Converts avatars, their behaviour settings, conversations and pages between JSON and typed
 * records, and builds the requests that update, list and pin them. Responses are read with helpers
 * that give an optional per key and written with put, which keeps unset keys as null. Requests mix
 * put with putSet, which leaves unset keys out, so the choice between the two decides what the
 * receiver sees. The avatar responses share UserAvatarFields, whose read and write run before the
 * members of each response are handled.
 */
#include "app/data/entity/user_avatar_entity.h"

#include "app/data/entity/record_json.h"
#include "app/data/entity/record_values.h"

namespace app {

using record::arrayOf;
using record::put;
using record::putSet;
using record::text;
using record::textForm;
using record::textList;
using record::truth;
using record::whole;

namespace {

using record::k;

}  // namespace

SubtitleEntryDTO SubtitleEntryDTO::fromJson(const QJsonObject &j)
{
    // The record:: prefix is needed because this struct has a member named text, which hides the
    // imported function inside its methods. The values fill the members by position, so their
    // order must match the declaration.
    return {record::text(j, u"text"), record::text(j, u"beginTime"), record::text(j, u"endTime")};
}

QJsonObject SubtitleEntryDTO::toJson() const
{
    QJsonObject o;
    put(o, k("text"), text);
    put(o, k("beginTime"), beginTime);
    put(o, k("endTime"), endTime);
    return o;
}

UserAvatarBriefResponse UserAvatarBriefResponse::fromJson(const QJsonObject &j)
{
    UserAvatarBriefResponse r;
    r.id = text(j, u"id");
    r.userId = whole(j, u"userId");
    r.avatarCode = text(j, u"avatarCode");
    r.name = text(j, u"name");
    r.role = text(j, u"role");
    r.avatarUrl = text(j, u"avatarUrl");
    r.briefIntroduction = text(j, u"briefIntroduction");
    r.tags = text(j, u"tags");
    r.popularity = whole(j, u"popularity");
    r.initStatus = whole(j, u"initStatus");
    r.isPublic = whole(j, u"isPublic");
    r.createdByInviteCode = text(j, u"createdByInviteCode");
    r.fsPerfection = whole(j, u"fsPerfection");
    r.isFavorited = truth(j, u"isFavorited");
    return r;
}

QJsonObject UserAvatarBriefResponse::toJson() const
{
    QJsonObject o;
    put(o, k("id"), id);
    put(o, k("userId"), userId);
    put(o, k("avatarCode"), avatarCode);
    put(o, k("name"), name);
    put(o, k("role"), role);
    put(o, k("avatarUrl"), avatarUrl);
    put(o, k("briefIntroduction"), briefIntroduction);
    put(o, k("tags"), tags);
    put(o, k("popularity"), popularity);
    put(o, k("initStatus"), initStatus);
    put(o, k("isPublic"), isPublic);
    put(o, k("createdByInviteCode"), createdByInviteCode);
    put(o, k("fsPerfection"), fsPerfection);
    put(o, k("isFavorited"), isFavorited);
    return o;
}

// Fills the members common to the update, plain and detail responses, overwriting whatever the
// record held. Each key here has its counterpart in write, and the two lists must be kept in step.
void UserAvatarFields::read(const QJsonObject &j)
{
    id = text(j, u"id");
    userId = whole(j, u"userId");
    avatarCode = text(j, u"avatarCode");
    name = text(j, u"name");
    role = text(j, u"role");
    domain = text(j, u"domain");
    definition = text(j, u"definition");
    detail = text(j, u"detail");
    gender = text(j, u"gender");
    briefIntroduction = text(j, u"briefIntroduction");
    tags = text(j, u"tags");
    avatarUrl = text(j, u"avatarUrl");
    popularity = whole(j, u"popularity");
    initStatus = whole(j, u"initStatus");
    isPublic = whole(j, u"isPublic");
    initTime = text(j, u"initTime");
    // These two times accept any JSON type and are kept as text, while initTime above is read by
    // the plain text reader.
    createTime = textForm(j, u"createTime");
    updateTime = textForm(j, u"updateTime");
}

// Inserts into the object it is given and clears nothing, so callers can add further keys before
// or after it.
void UserAvatarFields::write(QJsonObject &o) const
{
    put(o, k("id"), id);
    put(o, k("userId"), userId);
    put(o, k("avatarCode"), avatarCode);
    put(o, k("name"), name);
    put(o, k("role"), role);
    put(o, k("domain"), domain);
    put(o, k("definition"), definition);
    put(o, k("detail"), detail);
    put(o, k("gender"), gender);
    put(o, k("briefIntroduction"), briefIntroduction);
    put(o, k("tags"), tags);
    put(o, k("avatarUrl"), avatarUrl);
    put(o, k("popularity"), popularity);
    put(o, k("initStatus"), initStatus);
    put(o, k("isPublic"), isPublic);
    put(o, k("initTime"), initTime);
    put(o, k("createTime"), createTime);
    put(o, k("updateTime"), updateTime);
}

UserAvatarUpdateV2Response UserAvatarUpdateV2Response::fromJson(const QJsonObject &j)
{
    // The response has no keys beyond the shared ones, so the base read does all the work.
    UserAvatarUpdateV2Response r;
    r.read(j);
    return r;
}

QJsonObject UserAvatarUpdateV2Response::toJson() const
{
    QJsonObject o;
    write(o);
    return o;
}

UserAvatarResponse UserAvatarResponse::fromJson(const QJsonObject &j)
{
    UserAvatarResponse r;
    r.read(j);
    // Read as textForm, so a value that is not a string is kept in its text form and written back
    // as a string.
    r.backgroundImageUrl = textForm(j, u"backgroundImageUrl");
    return r;
}

QJsonObject UserAvatarResponse::toJson() const
{
    QJsonObject o;
    write(o);
    put(o, k("backgroundImageUrl"), backgroundImageUrl);
    return o;
}

UserAvatarDetailResponse UserAvatarDetailResponse::fromJson(const QJsonObject &j)
{
    UserAvatarDetailResponse r;
    r.read(j);
    r.backgroundImageUrl = textForm(j, u"backgroundImageUrl");
    r.isFavorited = truth(j, u"isFavorited");
    r.greetingAudioUrl = text(j, u"greetingAudioUrl");
    // Each subtitle goes through SubtitleEntryDTO::fromJson. No list and an empty list stay
    // different values, and toJson writes them as null and [].
    r.greetingAudioSubtitle = arrayOf<SubtitleEntryDTO>(j, u"greetingAudioSubtitle");
    return r;
}

QJsonObject UserAvatarDetailResponse::toJson() const
{
    QJsonObject o;
    write(o);
    put(o, k("backgroundImageUrl"), backgroundImageUrl);
    put(o, k("isFavorited"), isFavorited);
    put(o, k("greetingAudioUrl"), greetingAudioUrl);
    put(o, k("greetingAudioSubtitle"), greetingAudioSubtitle);
    return o;
}

// Returns a changed copy and leaves this record as it was. The test is for the presence of a flag,
// not for its value: with isFavorited true, passing false gives false, and passing no value keeps
// true. A held flag therefore cannot be cleared to null this way.
UserAvatarDetailResponse UserAvatarDetailResponse::copyWith(std::optional<bool> flag) const
{
    UserAvatarDetailResponse copy = *this;
    if (flag)
        copy.isFavorited = flag;
    return copy;
}

SocialLink SocialLink::fromJson(const QJsonObject &j)
{
    return {text(j, u"type"), text(j, u"url")};
}

QJsonObject SocialLink::toJson() const
{
    QJsonObject o;
    put(o, k("type"), type);
    put(o, k("url"), url);
    return o;
}

BehaviorResponse BehaviorResponse::fromJson(const QJsonObject &j)
{
    BehaviorResponse r;
    r.id = text(j, u"id");
    r.avatarCode = text(j, u"avatarCode");
    r.purposeAndInstructions = text(j, u"purposeAndInstructions");
    r.speakingStyle = text(j, u"speakingStyle");
    r.suggestQuestions = text(j, u"suggestQuestions");
    // Kept as a raw JSON object without looking at its keys, so settings this code does not know
    // pass through toJson unchanged.
    r.responseSettings = json::optObject(j, u"responseSettings");
    r.greeting = text(j, u"greeting");
    r.noReplyMsg = text(j, u"noReplyMsg");
    r.rejectMsg = text(j, u"rejectMsg");
    r.disclaimer = text(j, u"disclaimer");
    r.socialLinks = arrayOf<SocialLink>(j, u"socialLinks");
    r.createTime = textForm(j, u"createTime");
    r.updateTime = textForm(j, u"updateTime");
    return r;
}

QJsonObject BehaviorResponse::toJson() const
{
    QJsonObject o;
    put(o, k("id"), id);
    put(o, k("avatarCode"), avatarCode);
    put(o, k("purposeAndInstructions"), purposeAndInstructions);
    put(o, k("speakingStyle"), speakingStyle);
    put(o, k("suggestQuestions"), suggestQuestions);
    put(o, k("responseSettings"), responseSettings);
    put(o, k("greeting"), greeting);
    put(o, k("noReplyMsg"), noReplyMsg);
    put(o, k("rejectMsg"), rejectMsg);
    put(o, k("disclaimer"), disclaimer);
    put(o, k("socialLinks"), socialLinks);
    put(o, k("createTime"), createTime);
    put(o, k("updateTime"), updateTime);
    return o;
}

// Builds the copy field by field from three sources: five members taken over as they are, thirteen
// that a change may replace, and the rest left at their defaults. The first two groups together
// are exactly the keys that updateV2Body can write, so a copy loses nothing that body would send.
// A field added to that body needs a line here too.
UserAvatarUpdateV2Request UserAvatarUpdateV2Request::copyWith(const Changes &c) const
{
    UserAvatarUpdateV2Request r;
    r.avatarCode = avatarCode;
    r.definition = definition;
    r.detail = detail;
    r.tags = tags;
    r.mcpCodeList = mcpCodeList;
    // Each choice tests whether the change holds a value. An empty text or empty list counts as
    // one and replaces the old value, while an unset change keeps it; setting a field back to null
    // is not possible here.
    r.avatarUrl = c.avatarUrl ? c.avatarUrl : avatarUrl;
    r.briefIntroduction = c.briefIntroduction ? c.briefIntroduction : briefIntroduction;
    r.documentIds = c.documentIds ? c.documentIds : documentIds;
    r.domain = c.domain ? c.domain : domain;
    r.gender = c.gender ? c.gender : gender;
    r.greeting = c.greeting ? c.greeting : greeting;
    r.isPublic = c.isPublic ? c.isPublic : isPublic;
    r.name = c.name ? c.name : name;
    r.purposeAndInstructions = c.purposeAndInstructions ? c.purposeAndInstructions : purposeAndInstructions;
    r.responseSettings = c.responseSettings ? c.responseSettings : responseSettings;
    r.role = c.role ? c.role : role;
    r.speakingStyle = c.speakingStyle ? c.speakingStyle : speakingStyle;
    r.voiceId = c.voiceId ? c.voiceId : voiceId;
    return r;
}

// The partial body: a key that is left out is a field the caller did not set. Setting only the
// name gives just avatarCode and name.
QJsonObject UserAvatarUpdateV2Request::updateV2Body() const
{
    QJsonObject o;
    // The only key written with put, so it is present even when unset, then as null.
    put(o, k("avatarCode"), avatarCode);
    putSet(o, k("name"), name);
    putSet(o, k("role"), role);
    putSet(o, k("domain"), domain);
    putSet(o, k("definition"), definition);
    putSet(o, k("detail"), detail);
    putSet(o, k("gender"), gender);
    putSet(o, k("briefIntroduction"), briefIntroduction);
    putSet(o, k("tags"), tags);
    putSet(o, k("avatarUrl"), avatarUrl);
    putSet(o, k("purposeAndInstructions"), purposeAndInstructions);
    putSet(o, k("speakingStyle"), speakingStyle);
    putSet(o, k("responseSettings"), responseSettings);
    putSet(o, k("greeting"), greeting);
    // An empty list that is set is still sent, as [], which differs from leaving the key out.
    putSet(o, k("documentIds"), documentIds);
    putSet(o, k("voiceId"), voiceId);
    putSet(o, k("mcpCodeList"), mcpCodeList);
    putSet(o, k("isPublic"), isPublic);
    return o;
}

// The full form, with every key present and null where nothing is set. It also carries keys that
// updateV2Body leaves out, such as suggestQuestions, disclaimer and reason, so the two are not
// interchangeable as request bodies.
QJsonObject UserAvatarUpdateV2Request::toJson() const
{
    QJsonObject o;
    put(o, k("avatarCode"), avatarCode);
    put(o, k("name"), name);
    put(o, k("role"), role);
    put(o, k("domain"), domain);
    put(o, k("definition"), definition);
    put(o, k("detail"), detail);
    put(o, k("gender"), gender);
    put(o, k("briefIntroduction"), briefIntroduction);
    put(o, k("tags"), tags);
    put(o, k("avatarUrl"), avatarUrl);
    put(o, k("purposeAndInstructions"), purposeAndInstructions);
    put(o, k("speakingStyle"), speakingStyle);
    put(o, k("suggestQuestions"), suggestQuestions);
    put(o, k("responseSettings"), responseSettings);
    put(o, k("greeting"), greeting);
    put(o, k("noReplyMsg"), noReplyMsg);
    put(o, k("rejectMsg"), rejectMsg);
    put(o, k("disclaimer"), disclaimer);
    // Written as a constant null, so the key is there in every result.
    o.insert(k("socialLinks"), QJsonValue::Null);
    put(o, k("documentIds"), documentIds);
    put(o, k("dataSourceType"), dataSourceType);
    put(o, k("dataSourceIds"), dataSourceIds);
    put(o, k("voiceId"), voiceId);
    put(o, k("mcpCodeList"), mcpCodeList);
    put(o, k("isPublic"), isPublic);
    put(o, k("reason"), reason);
    return o;
}

GroupMemberInfo GroupMemberInfo::fromJson(const QJsonObject &j)
{
    // Filled by position; the first four members are texts and the last a boolean. Swapping two of
    // the texts would compile and silently mix up their values.
    return {text(j, u"userId"), text(j, u"nickName"), text(j, u"avatarUrl"), text(j, u"role"), truth(j, u"active")};
}

QJsonObject GroupMemberInfo::toJson() const
{
    QJsonObject o;
    put(o, k("userId"), userId);
    put(o, k("nickName"), nickName);
    put(o, k("avatarUrl"), avatarUrl);
    put(o, k("role"), role);
    put(o, k("active"), active);
    return o;
}

UserAvatarConversationResponse UserAvatarConversationResponse::fromJson(const QJsonObject &j)
{
    UserAvatarConversationResponse r;
    // A whole number here, unlike the avatar records above, where id is a text.
    r.id = whole(j, u"id");
    r.userId = whole(j, u"userId");
    r.conversationType = whole(j, u"conversationType");
    r.avatarCode = text(j, u"avatarCode");
    r.groupId = text(j, u"groupId");
    r.avatarName = text(j, u"avatarName");
    r.avatarUrl = text(j, u"avatarUrl");
    r.lastSessionId = text(j, u"lastSessionId");
    r.lastSessionTitle = text(j, u"lastSessionTitle");
    r.lastMessage = text(j, u"lastMessage");
    r.unreadCount = whole(j, u"unreadCount");
    // The times of a conversation, pinnedTime included, are kept as text whatever JSON type they
    // come in, so they need parsing before they can be compared as times.
    r.lastConversationTime = textForm(j, u"lastConversationTime");
    r.createTime = textForm(j, u"createTime");
    r.updateTime = textForm(j, u"updateTime");
    r.isPinned = truth(j, u"isPinned");
    r.pinnedTime = textForm(j, u"pinnedTime");
    r.isFavorited = truth(j, u"isFavorited");
    // The members are read one by one through GroupMemberInfo::fromJson, and an error in one of
    // them stops the reading of the conversation.
    r.groupMembers = arrayOf<GroupMemberInfo>(j, u"groupMembers");
    return r;
}

QJsonObject UserAvatarConversationResponse::toJson() const
{
    QJsonObject o;
    put(o, k("id"), id);
    put(o, k("userId"), userId);
    put(o, k("conversationType"), conversationType);
    put(o, k("avatarCode"), avatarCode);
    put(o, k("groupId"), groupId);
    put(o, k("avatarName"), avatarName);
    put(o, k("avatarUrl"), avatarUrl);
    put(o, k("lastSessionId"), lastSessionId);
    put(o, k("lastSessionTitle"), lastSessionTitle);
    put(o, k("lastMessage"), lastMessage);
    put(o, k("unreadCount"), unreadCount);
    put(o, k("lastConversationTime"), lastConversationTime);
    put(o, k("createTime"), createTime);
    put(o, k("updateTime"), updateTime);
    put(o, k("isPinned"), isPinned);
    put(o, k("pinnedTime"), pinnedTime);
    put(o, k("isFavorited"), isFavorited);
    put(o, k("groupMembers"), groupMembers);
    return o;
}

// Reads one page for any record type with a static fromJson. The counters are taken as sent and
// not checked against the number of records.
template <typename T>
SizedPage<T> SizedPage<T>::fromJson(const QJsonObject &j)
{
    SizedPage<T> p;
    p.pages = whole(j, u"pages");
    p.total = whole(j, u"total");
    p.current = whole(j, u"current");
    p.records = arrayOf<T>(j, u"records");
    p.size = whole(j, u"size");
    return p;
}

template <typename T>
QJsonObject SizedPage<T>::toJson() const
{
    QJsonObject o;
    put(o, k("pages"), pages);
    put(o, k("total"), total);
    put(o, k("current"), current);
    // put reaches each record's own toJson through jsonOf, so T needs that method as well.
    put(o, k("records"), records);
    put(o, k("size"), size);
    return o;
}

// The template's methods are defined in this source file, so other sources can link only against
// the types instantiated here. A page of another record type needs its own line, placed after the
// method definitions above.
template struct SizedPage<UserAvatarConversationResponse>;
template struct SizedPage<UserAvatarDetailResponse>;

QJsonObject UserAvatarConversationPageRequest::toJson() const
{
    QJsonObject o;
    // Unset filters are sent as null instead of being left out, while the paging values are plain
    // members and go out in every request.
    put(o, k("avatarName"), avatarName);
    put(o, k("conversationType"), conversationType);
    o.insert(k("currentPage"), currentPage);
    o.insert(k("pageSize"), pageSize);
    return o;
}

QJsonObject UserAvatarConversationPinRequest::toJson() const
{
    QJsonObject o;
    // Only the target that is set is named in the body: with just a groupId, there is no
    // avatarCode key at all. Nothing here checks that one of them is set, so that is up to the
    // caller.
    putSet(o, k("avatarCode"), avatarCode);
    putSet(o, k("groupId"), groupId);
    o.insert(k("isPinned"), isPinned);
    return o;
}

QJsonObject PopularUserAvatarPageRequest::toJson() const
{
    QJsonObject o;
    // A search without a name still carries the key, as null.
    put(o, k("name"), name);
    o.insert(k("currentPage"), currentPage);
    o.insert(k("pageSize"), pageSize);
    return o;
}

}  // namespace app
