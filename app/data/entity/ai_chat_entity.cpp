/*
 * Turns the chat, dialogue history and file upload records into JSON objects and back, builds the
 * JSON for the requests about them, and makes the in-app location that opens a session. Response
 * records are filled by a static fromJson and written again by toJson, and the two agree through
 * literal key names, so a renamed key must change in both. Query and request types have toJson
 * alone. The field readers and writers come from the record and json namespaces, and nested
 * records are read through them by type. No state is shared and no order of calls is needed: each
 * conversion works from its argument or its own members.
 */
#include "app/data/entity/ai_chat_entity.h"

#include <QUrl>

#include "app/data/entity/record_json.h"

namespace app {

using namespace record;

// The text follows `order`, not the object, because QJsonObject keeps its keys sorted and would
// lose the order of the fields. A key in `fields` but not in `order` is left out without notice.
// With an empty `order` and the name T the result is T{}.
QString record::describe(const char *name, const QJsonObject &fields, const QStringList &order)
{
    QStringList parts;
    // A field for which jsonTextForm gives nothing still shows up, as the word null, so the list
    // of names in the text does not depend on the data.
    for (const QString &key : order) parts << key + QStringLiteral(": ") + jsonTextForm(fields.value(key)).value_or(QStringLiteral("null"));
    return QLatin1String(name) + QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The braces fill the members by position, so this order has to match the order of the members in
// the struct. All five values come from the same reader: two swapped members would still compile
// and would put, say, the url into oid.
ReferenceInfo ReferenceInfo::fromJson(const QJsonObject &j)
{
    return {text(j, u"name"), text(j, u"type"), text(j, u"url"), text(j, u"oid"), text(j, u"content")};
}

QJsonObject ReferenceInfo::toJson() const
{
    return {{"name", value(name)}, {"type", value(type)}, {"url", value(url)}, {"oid", value(oid)}, {"content", value(content)}};
}

QString ReferenceInfo::toString() const { return describe("ReferenceInfo", toJson(), {"name", "type", "url", "oid", "content"}); }

// Filled by position as in ReferenceInfo, but here content comes before type and url. The two
// orders are not interchangeable.
SessionSummaryContentDTO SessionSummaryContentDTO::fromJson(const QJsonObject &j)
{
    return {text(j, u"content"), text(j, u"type"), text(j, u"url")};
}

QJsonObject SessionSummaryContentDTO::toJson() const
{
    return {{"content", value(content)}, {"type", value(type)}, {"url", value(url)}};
}

QString SessionSummaryContentDTO::toString() const
{
    return describe("SessionSummaryContentDTO", toJson(), {"content", "type", "url"});
}

// Members are set by name here, so their order in the struct does not matter. The three times go
// through textForm while the other strings go through text; a new field needs the reader that fits
// how its value arrives. A field added here also needs its line in toJson, or it is lost when the
// session is written again.
AiChatSession AiChatSession::fromJson(const QJsonObject &j)
{
    AiChatSession s;
    s.id = text(j, u"id");
    s.avatarCode = text(j, u"avatarCode");
    s.title = text(j, u"title");
    s.order = whole(j, u"order");
    s.userId = whole(j, u"userId");
    s.referenceInfos = arrayOf<ReferenceInfo>(j, u"referenceInfos");
    s.createTime = textForm(j, u"createTime");
    s.updateTime = textForm(j, u"updateTime");
    s.deleted = truth(j, u"deleted");
    s.summaryTitle = text(j, u"summaryTitle");
    s.summaryContent = objectOf<SessionSummaryContentDTO>(j, u"summaryContent");
    s.summaryTime = textForm(j, u"summaryTime");
    s.completed = truth(j, u"completed");
    s.dialogueType = whole(j, u"dialogueType");
    s.businessType = whole(j, u"businessType");
    s.lastAssistantMessage = text(j, u"lastAssistantMessage");
    return s;
}

QJsonObject AiChatSession::toJson() const
{
    return {{"id", value(id)},
            {"avatarCode", value(avatarCode)},
            {"title", value(title)},
            {"order", value(order)},
            {"userId", value(userId)},
            {"referenceInfos", value(referenceInfos)},
            {"createTime", value(createTime)},
            {"updateTime", value(updateTime)},
            {"deleted", value(deleted)},
            {"summaryTitle", value(summaryTitle)},
            {"summaryContent", value(summaryContent)},
            {"summaryTime", value(summaryTime)},
            {"completed", value(completed)},
            {"dialogueType", value(dialogueType)},
            {"businessType", value(businessType)},
            {"lastAssistantMessage", value(lastAssistantMessage)}};
}

// The text is built from toJson, so a key listed here but not written there has no value to show.
// lastAssistantMessage is written by toJson but is not in this list, so the text carries 15 of the
// 16 fields.
QString AiChatSession::toString() const
{
    return describe("AiChatSession", toJson(),
                    {"id", "avatarCode", "title", "order", "userId", "referenceInfos", "createTime", "updateTime", "deleted",
                     "summaryTitle", "summaryContent", "summaryTime", "completed", "dialogueType", "businessType"});
}

// Only businessType 2 leads to the completion page, and that location carries the session's own
// avatarCode alone: all four arguments are ignored. Any other value leads to the chat page with
// six parameters, the session's id among them.
QString AiChatSession::detailLocation(const std::optional<QString> &code, const std::optional<QString> &avatarName,
                                      const std::optional<QString> &avatarUrl, std::optional<bool> isFavorited) const
{
    QStringList q;
    // Encoding the value keeps its & and = from being read as separators: an avatarName of A&B
    // becomes avatarName=A%26B. The encoded bytes are plain ASCII, with other characters as the
    // percent codes of their UTF-8 bytes, so fromLatin1 loses nothing. Keys are not encoded and
    // must stay simple literals.
    auto add = [&q](const char *key, const QString &v) {
        q << QLatin1String(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(v));
    };
    if (businessType == 2) {
        add("avatarCode", avatarCode.value_or(QString()));
        return QStringLiteral("/avatar_completion?") + q.join(QLatin1Char('&'));
    }
    // A given code wins even when it is an empty string; the session's avatarCode is used only
    // when no code was passed at all. Parameters without a value stay in the location with nothing
    // after the equals sign, as in sessionId=, and an unknown isFavorited is written as false.
    add("avatarCode", code ? *code : avatarCode.value_or(QString()));
    add("avatarName", avatarName.value_or(QString()));
    add("avatarUrl", avatarUrl.value_or(QString()));
    add("sessionId", id.value_or(QString()));
    add("isFavorited", isFavorited.value_or(false) ? QStringLiteral("true") : QStringLiteral("false"));
    add("isSolo", QStringLiteral("true"));
    return QStringLiteral("/chat?") + q.join(QLatin1Char('&'));
}

// order and referenceInfos are kept as raw JSON values, whatever type they arrive with, unlike in
// AiChatSession, where order is read by whole and referenceInfos as a list of ReferenceInfo. A
// missing key leaves them undefined, which toJson has to handle.
SessionCreateResponse SessionCreateResponse::fromJson(const QJsonObject &j)
{
    SessionCreateResponse r;
    r.id = text(j, u"id");
    r.avatarCode = text(j, u"avatarCode");
    r.title = text(j, u"title");
    r.order = j.value(u"order");
    r.userId = whole(j, u"userId");
    r.referenceInfos = j.value(u"referenceInfos");
    r.createTime = text(j, u"createTime");
    r.updateTime = text(j, u"updateTime");
    r.deleted = truth(j, u"deleted");
    return r;
}

QJsonObject SessionCreateResponse::toJson() const
{
    // QJsonObject does not store an undefined value: the key would vanish. Turning it into null
    // keeps order and referenceInfos in the output, so a missing key and an explicit null are both
    // written as null.
    auto asSent = [](const QJsonValue &v) { return v.isUndefined() ? QJsonValue() : v; };
    return {{"id", value(id)},           {"avatarCode", value(avatarCode)},
            {"title", value(title)},     {"order", asSent(order)},
            {"userId", value(userId)},   {"referenceInfos", asSent(referenceInfos)},
            {"createTime", value(createTime)}, {"updateTime", value(updateTime)},
            {"deleted", value(deleted)}};
}

MatchedMessage MatchedMessage::fromJson(const QJsonObject &j) { return {text(j, u"id"), text(j, u"content")}; }
QJsonObject MatchedMessage::toJson() const { return {{"id", value(id)}, {"content", value(content)}}; }

// Pairs one session with a list of matched messages, each cut down to its id and content. The full
// message record is SAADialogueMessageView.
AiChatSessionSearchResponse AiChatSessionSearchResponse::fromJson(const QJsonObject &j)
{
    return {objectOf<AiChatSession>(j, u"session"), arrayOf<MatchedMessage>(j, u"messages")};
}

QJsonObject AiChatSessionSearchResponse::toJson() const
{
    return {{"session", value(session)}, {"messages", value(messages)}};
}

// The taskId read here uses the same key that ResumeStreamRequest sends.
StreamingTaskInfo StreamingTaskInfo::fromJson(const QJsonObject &j) { return {text(j, u"taskId"), text(j, u"requestId")}; }
QJsonObject StreamingTaskInfo::toJson() const { return {{"taskId", value(taskId)}, {"requestId", value(requestId)}}; }

// The member named text hides the function of that name inside this class, since class scope is
// searched before the using directive. Without record:: in front, the calls would name the member
// and not compile.
SAAMultiModalContent SAAMultiModalContent::fromJson(const QJsonObject &j)
{
    return {record::text(j, u"type"), record::text(j, u"text"), record::text(j, u"url"), record::text(j, u"name"), json::optObject(j, u"extra")};
}

QJsonObject SAAMultiModalContent::toJson() const
{
    return {{"type", value(type)}, {"text", record::value(text)}, {"url", value(url)}, {"name", value(name)}, {"extra", value(extra)}};
}

SAAAgentEvent SAAAgentEvent::fromJson(const QJsonObject &j)
{
    return {text(j, u"type"), text(j, u"content"), json::optObject(j, u"meta")};
}

QJsonObject SAAAgentEvent::toJson() const
{
    return {{"type", value(type)}, {"content", value(content)}, {"meta", value(meta)}};
}

// events holds typed records in the order of arrayOf, while metadata is read with optObject, so no
// key inside it is named in this code. Do not confuse it with the metadata of a message, which has
// its own type with fixed fields.
SAAAgentTrace SAAAgentTrace::fromJson(const QJsonObject &j)
{
    return {truth(j, u"enabled"), arrayOf<SAAAgentEvent>(j, u"events"), json::optObject(j, u"metadata")};
}

QJsonObject SAAAgentTrace::toJson() const
{
    return {{"enabled", value(enabled)}, {"events", value(events)}, {"metadata", value(metadata)}};
}

SAADialogueMessageMetadata SAADialogueMessageMetadata::fromJson(const QJsonObject &j)
{
    SAADialogueMessageMetadata m;
    m.modelId = whole(j, u"modelId");
    m.tokenCount = whole(j, u"tokenCount");
    m.latencyMs = whole(j, u"latencyMs");
    m.contentType = text(j, u"contentType");
    m.requestId = text(j, u"requestId");
    m.createdAt = textForm(j, u"createdAt");
    m.updatedAt = textForm(j, u"updatedAt");
    return m;
}

QJsonObject SAADialogueMessageMetadata::toJson() const
{
    return {{"modelId", value(modelId)},         {"tokenCount", value(tokenCount)}, {"latencyMs", value(latencyMs)},
            {"contentType", value(contentType)}, {"requestId", value(requestId)},   {"createdAt", value(createdAt)},
            {"updatedAt", value(updatedAt)}};
}

// The middle level of the history: a turn holds messages, and a message holds its contents, an
// agent trace and its metadata. A field added to one of those inner records needs no change here.
SAADialogueMessageView SAADialogueMessageView::fromJson(const QJsonObject &j)
{
    SAADialogueMessageView m;
    m.messageId = text(j, u"messageId");
    m.avatarCode = text(j, u"avatarCode");
    m.avatarName = text(j, u"avatarName");
    m.avatarUrl = text(j, u"avatarUrl");
    m.role = text(j, u"role");
    m.status = text(j, u"status");
    m.contents = arrayOf<SAAMultiModalContent>(j, u"contents");
    m.agent = objectOf<SAAAgentTrace>(j, u"agent");
    m.metadata = objectOf<SAADialogueMessageMetadata>(j, u"metadata");
    m.ratingType = whole(j, u"ratingType");
    return m;
}

QJsonObject SAADialogueMessageView::toJson() const
{
    return {{"messageId", value(messageId)}, {"avatarCode", value(avatarCode)}, {"avatarName", value(avatarName)},
            {"avatarUrl", value(avatarUrl)}, {"role", value(role)},             {"status", value(status)},
            {"contents", value(contents)},   {"agent", value(agent)},           {"metadata", value(metadata)},
            {"ratingType", value(ratingType)}};
}

// By position again, and with mixed readers: the two times at the end share a type, so swapping
// them would compile and turn the turn's start into its finish.
SAADialogueTurn SAADialogueTurn::fromJson(const QJsonObject &j)
{
    return {text(j, u"requestId"), text(j, u"question"), arrayOf<SAADialogueMessageView>(j, u"messages"),
            textForm(j, u"startedAt"), textForm(j, u"finishedAt")};
}

QJsonObject SAADialogueTurn::toJson() const
{
    return {{"requestId", value(requestId)}, {"question", value(question)},     {"messages", value(messages)},
            {"startedAt", value(startedAt)}, {"finishedAt", value(finishedAt)}};
}

// turns is read with optListInParts, which is handed SAADialogueTurn::fromJson as the reader for
// one element, where shorter lists in these records use arrayOf.
SAADialogueHistoryResponse SAADialogueHistoryResponse::fromJson(const QJsonObject &j)
{
    // A long conversation has tens of thousands of turns.
    return {text(j, u"sessionId"), json::optListInParts<SAADialogueTurn>(j, u"turns", json::objectReader(&SAADialogueTurn::fromJson)),
            objectOf<StreamingTaskInfo>(j, u"streamingTask")};
}

QJsonObject SAADialogueHistoryResponse::toJson() const
{
    return {{"sessionId", value(sessionId)}, {"turns", value(turns)}, {"streamingTask", value(streamingTask)}};
}

// fileSize is read as text, not as a number, so code that adds or compares sizes has to convert it
// first.
FileUploadData FileUploadData::fromJson(const QJsonObject &j)
{
    FileUploadData d;
    d.id = text(j, u"id");
    d.sessionId = text(j, u"sessionId");
    d.fileUrl = text(j, u"fileUrl");
    d.fileKey = text(j, u"fileKey");
    d.fileSuffix = text(j, u"fileSuffix");
    d.userId = whole(j, u"userId");
    d.fileName = text(j, u"fileName");
    d.fileSize = text(j, u"fileSize");
    d.createTime = text(j, u"createTime");
    d.updateTime = text(j, u"updateTime");
    d.deleted = truth(j, u"deleted");
    return d;
}

QJsonObject FileUploadData::toJson() const
{
    return {{"id", value(id)},           {"sessionId", value(sessionId)},   {"fileUrl", value(fileUrl)},
            {"fileKey", value(fileKey)}, {"fileSuffix", value(fileSuffix)}, {"userId", value(userId)},
            {"fileName", value(fileName)}, {"fileSize", value(fileSize)},   {"createTime", value(createTime)},
            {"updateTime", value(updateTime)}, {"deleted", value(deleted)}};
}

FileUploadResponse FileUploadResponse::fromJson(const QJsonObject &j)
{
    return {whole(j, u"code"), objectOf<FileUploadData>(j, u"data"), text(j, u"msg")};
}

QJsonObject FileUploadResponse::toJson() const
{
    return {{"code", value(code)}, {"data", value(data)}, {"msg", value(msg)}};
}

// The first six keys are written in any case. The two lists are added only when set, and a list
// that is set but empty is still sent, as [], which differs from leaving the key out.
QJsonObject AIDialogueQuery::toJson() const
{
    QJsonObject o{{"avatarCode", avatarCode}, {"sessionId", sessionId},       {"question", question},
                  {"webSearch", webSearch},   {"enableThinking", enableThinking}, {"enableAgent", enableAgent}};
    if (fileIds) o.insert(u"fileIds", QJsonArray::fromStringList(*fileIds));
    if (resourceFilelds) o.insert(u"resourceFilelds", QJsonArray::fromStringList(*resourceFilelds));
    return o;
}

// The time is written as ISO text with milliseconds. It names an offset only when the time itself
// carries one: a UTC time ends in Z, a plain local time has no suffix.
QJsonObject SessionCreateQuery::toJson() const
{
    return {{"title", value(title)},
            {"userId", value(userId)},
            {"avatarCode", avatarCode},
            {"now", now.toString(Qt::ISODateWithMs)}};
}

QJsonObject SessionPageQuery::toJson() const
{
    QJsonObject o{{"avatarCode", avatarCode}, {"currentPage", currentPage}, {"pageSize", pageSize}};
    if (query) o.insert(u"query", *query);
    return o;
}

QJsonObject SearchSessionQuery::toJson() const
{
    return {{"id", value(id)},
            {"userId", value(userId)},
            {"avatarCode", value(avatarCode)},
            {"title", value(title)},
            {"currentPage", value(currentPage)},
            {"pageSize", value(pageSize)}};
}

// Without a keyword the key is absent; a keyword that is set but empty goes out as an empty
// string. SessionPageQuery treats its query the same way.
QJsonObject AiChatSessionSearchQuery::toJson() const
{
    QJsonObject o{{"avatarCode", avatarCode}};
    if (keyword) o.insert(u"keyword", *keyword);
    return o;
}

// Without an id this is an empty object, {}, not an object with a null id.
QJsonObject AssistantMessageQuery::toJson() const
{
    QJsonObject o;
    if (id) o.insert(u"id", *id);
    return o;
}

QJsonObject ResumeStreamRequest::toJson() const { return {{"taskId", taskId}}; }
QJsonObject SAADialogueHistoryQuery::toJson() const { return {{"sessionId", sessionId}}; }

// Only the path goes into the JSON; the file is neither opened nor checked here.
QJsonObject FileUploadRequest::toJson() const
{
    return {{"filePath", filePath}, {"avatarCode", avatarCode}, {"sessionId", value(sessionId)}, {"fileName", value(fileName)}};
}

// Anything other than like becomes dislike, so a new action added to the enum needs its own branch
// here, or it would be sent as a dislike.
QString actionText(MessageAction action)
{
    return action == MessageAction::like ? QStringLiteral("like") : QStringLiteral("dislike");
}

// An unset action keeps its key with an explicit null, unlike the optional fields of the queries
// above that are left out when unset.
QJsonObject MessageRateRequest::toJson() const
{
    return {{"messageId", messageId}, {"action", action ? QJsonValue(actionText(*action)) : QJsonValue()}};
}

QJsonObject PresetQuestionsRequest::toJson() const { return {{"avatarCode", avatarCode}, {"question", question}}; }
QJsonObject StopTextToVoiceRequest::toJson() const { return {{"sessionId", sessionId}}; }
QJsonObject StopVoiceStreamReq::toJson() const { return {{"groupId", groupId}, {"sessionId", value(sessionId)}}; }

}  // namespace app
