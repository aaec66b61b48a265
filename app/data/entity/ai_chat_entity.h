/*
 * Value types that carry chat data between JSON and the rest of the program. Service records go
 * both ways through fromJson and toJson, while request bodies are filled in by the caller and only
 * go out through toJson. The history records nest: a response holds turns, a turn holds messages,
 * and a message holds its contents, agent trace and metadata. Most record fields are optionals, so
 * an unset field stays distinct from an empty text, a zero or a false. Records compare member by
 * member; request bodies have no comparison.
 */
#pragma once
// Records of one-to-one chat with an avatar: sessions and their pages, session search,
// the stored dialogue history, file uploads, and the request bodies of the chat calls.
// Readers (fromJson) are lenient about absent members and strict about kinds (they throw
// json::JsonTypeError); writers (toJson) write every key, null for an unset field, except
// the keys marked "only when set".

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/core/network/cancel_token.h"
#include "app/data/entity/i_page.h"

namespace app {

struct ReferenceInfo {
    std::optional<QString> name, type, url, oid, content;

    static ReferenceInfo fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    // Two unset fields are equal, but an unset name and a name set to an empty text are not, so a
    // record that went from absent to empty counts as changed.
    bool operator==(const ReferenceInfo &) const = default;
};

struct SessionSummaryContentDTO {
    std::optional<QString> content, type, url;

    static SessionSummaryContentDTO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const SessionSummaryContentDTO &) const = default;
};

// Carries what SessionCreateResponse carries plus the summary, completion and type fields, and
// types the order and the references that the other keeps raw.
struct AiChatSession {
    std::optional<QString> id;
    std::optional<QString> avatarCode;
    std::optional<QString> title;
    std::optional<qint64> order;
    std::optional<qint64> userId;
    // No list and an empty list are different states: they compare unequal, and only the unset one
    // is written as null.
    std::optional<QList<ReferenceInfo>> referenceInfos;
    // Times stay as the text that was received; no format is enforced by the type, so parse before
    // doing date arithmetic.
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<bool> deleted;
    std::optional<QString> summaryTitle;
    std::optional<SessionSummaryContentDTO> summaryContent;
    std::optional<QString> summaryTime;
    std::optional<bool> completed;
    std::optional<qint64> dialogueType;
    std::optional<qint64> businessType;  // 2: the avatar is still being completed
    std::optional<QString> lastAssistantMessage;

    static AiChatSession fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;

    // Where a tap on the session leads: the completion chat while the avatar is being
    // completed, else the chat page. Query values are percent-encoded.
    QString detailLocation(const std::optional<QString> &code = std::nullopt,
                           const std::optional<QString> &avatarName = std::nullopt,
                           const std::optional<QString> &avatarUrl = std::nullopt,
                           std::optional<bool> isFavorited = std::nullopt) const;

    // Covers every field, updateTime included, so a session whose only change is its update time
    // is no longer equal to the earlier copy.
    bool operator==(const AiChatSession &) const = default;
};

using IPageAiChatSession = IPage<AiChatSession>;

// Keeps order and referenceInfos as raw JSON where AiChatSession has typed fields, so code using
// them must check the kind first. QJsonValue also tells a null from an undefined value, and the
// two do not compare equal.
struct SessionCreateResponse {
    std::optional<QString> id;
    std::optional<QString> avatarCode;
    std::optional<QString> title;
    QJsonValue order;           // as sent
    std::optional<qint64> userId;
    QJsonValue referenceInfos;  // as sent
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<bool> deleted;

    static SessionCreateResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SessionCreateResponse &) const = default;
};

struct MatchedMessage {
    std::optional<QString> id, content;

    static MatchedMessage fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const MatchedMessage &) const = default;
};

// One search hit: a session beside the messages matched in it. Either part may be unset on its
// own, so test both before use.
struct AiChatSessionSearchResponse {
    std::optional<AiChatSession> session;
    std::optional<QList<MatchedMessage>> messages;

    static AiChatSessionSearchResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const AiChatSessionSearchResponse &) const = default;
};

// Stored dialogue history.
struct StreamingTaskInfo {
    // Rule out both an unset and an empty taskId before copying it into ResumeStreamRequest, whose
    // plain QString cannot tell the two apart.
    std::optional<QString> taskId, requestId;

    static StreamingTaskInfo fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const StreamingTaskInfo &) const = default;
};

struct SAAMultiModalContent {
    std::optional<QString> type, text, url, name;
    // Left as a raw object because no type here describes its members; a reader of it has to look
    // up keys and check kinds itself.
    std::optional<QJsonObject> extra;

    static SAAMultiModalContent fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SAAMultiModalContent &) const = default;
};

struct SAAAgentEvent {
    std::optional<QString> type, content;
    std::optional<QJsonObject> meta;

    static SAAAgentEvent fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SAAAgentEvent &) const = default;
};

// The switch and the event list are independent optionals, so enabled being true does not promise
// that events is set.
struct SAAAgentTrace {
    std::optional<bool> enabled;
    std::optional<QList<SAAAgentEvent>> events;
    std::optional<QJsonObject> metadata;

    static SAAAgentTrace fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SAAAgentTrace &) const = default;
};

struct SAADialogueMessageMetadata {
    // Unset means the figure was not given, which is not the same as a count or latency of 0; keep
    // that difference when adding figures up.
    std::optional<qint64> modelId, tokenCount, latencyMs;
    std::optional<QString> contentType, requestId;
    std::optional<QString> createdAt, updatedAt;

    static SAADialogueMessageMetadata fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SAADialogueMessageMetadata &) const = default;
};

// One message inside a turn. Its body is a list of contents, each with its own type, so a message
// can mix texts and files and has no single text field.
struct SAADialogueMessageView {
    std::optional<QString> messageId, avatarCode, avatarName, avatarUrl, role, status;
    std::optional<QList<SAAMultiModalContent>> contents;
    std::optional<SAAAgentTrace> agent;
    std::optional<SAADialogueMessageMetadata> metadata;
    // Test for the values 1 and -1 rather than for presence: unset, 0 and 2 all mean not rated.
    std::optional<qint64> ratingType;  // 1 liked, -1 disliked, anything else not rated

    static SAADialogueMessageView fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SAADialogueMessageView &) const = default;
};

// Groups one question with the messages that belong to it; the question text sits on the turn
// itself as well as the list below it.
struct SAADialogueTurn {
    std::optional<QString> requestId, question;
    std::optional<QList<SAADialogueMessageView>> messages;
    std::optional<QString> startedAt, finishedAt;

    static SAADialogueTurn fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SAADialogueTurn &) const = default;
};

struct SAADialogueHistoryResponse {
    std::optional<QString> sessionId;
    std::optional<QList<SAADialogueTurn>> turns;
    std::optional<StreamingTaskInfo> streamingTask;  // a non-empty taskId: an answer can be resumed

    static SAADialogueHistoryResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SAADialogueHistoryResponse &) const = default;
};

// File uploads.
struct FileUploadData {
    std::optional<QString> id, sessionId, fileUrl, fileKey, fileSuffix;
    std::optional<qint64> userId;
    std::optional<QString> fileName;
    // Convert to a number before comparing or adding: as texts, "10000" sorts before "2048".
    std::optional<QString> fileSize;  // bytes, as a text of digits
    std::optional<QString> createTime, updateTime;
    std::optional<bool> deleted;

    static FileUploadData fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const FileUploadData &) const = default;
};

// Envelope around the upload record. A set code says nothing about data, which must be tested
// separately before it is read.
struct FileUploadResponse {
    std::optional<qint64> code;
    std::optional<FileUploadData> data;
    std::optional<QString> msg;

    static FileUploadResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const FileUploadResponse &) const = default;
};

// Request bodies.
struct AIDialogueQuery {
    // The defaults here and in the bodies below let a caller use designated initializers and name
    // just the fields it needs. Such initializers must follow declaration order, so reordering
    // fields can break callers.
    QString avatarCode{};
    QString sessionId{};
    QString question{};
    bool webSearch = false;
    bool enableThinking = false;
    bool enableAgent = false;
    std::optional<QStringList> fileIds{};          // files uploaded for this question
    std::optional<QStringList> resourceFilelds{};  // chosen knowledge resources (the service spells it so)

    QJsonObject toJson() const;
};

struct SessionCreateQuery {
    std::optional<QString> title{};
    std::optional<qint64> userId{};
    QString avatarCode{};
    // Supplied by the caller; left at its default it is an invalid QDateTime, not the current
    // time.
    QDateTime now{};

    QJsonObject toJson() const;
};

struct SessionPageQuery {
    QString avatarCode{};
    // Paging always has a value here, by default page 1 with 20 entries, unlike
    // SearchSessionQuery, where both paging fields may be unset.
    qint64 currentPage = 1;
    qint64 pageSize = 20;
    std::optional<QString> query{};  // search keyword, only when set

    QJsonObject toJson() const;
};

struct SearchSessionQuery {
    std::optional<QString> id{};
    std::optional<qint64> userId{};
    std::optional<QString> avatarCode{};
    std::optional<QString> title{};
    std::optional<qint64> currentPage{};
    std::optional<qint64> pageSize{};

    QJsonObject toJson() const;
};

// Narrower than SearchSessionQuery: the avatar is a plain field the caller should fill, and the
// keyword is the one optional part.
struct AiChatSessionSearchQuery {
    QString avatarCode{};
    std::optional<QString> keyword{};

    QJsonObject toJson() const;
};

struct AssistantMessageQuery {
    std::optional<QString> id{};

    QJsonObject toJson() const;
};

struct ResumeStreamRequest {
    QString taskId{};
    QJsonObject toJson() const;
};

struct SAADialogueHistoryQuery {
    QString sessionId{};
    QJsonObject toJson() const;
};

struct FileUploadRequest {
    QString filePath{};
    QString avatarCode{};
    std::optional<QString> sessionId{};
    std::optional<QString> fileName{};
    std::optional<CancelToken> cancelToken{};  // aborts this upload alone; never sent

    QJsonObject toJson() const;
};

enum class MessageAction { like, dislike };
QString actionText(MessageAction action);

struct MessageRateRequest {
    QString messageId{};
    // Forgetting to set this asks for a withdrawal, not for "no change", so a caller must choose
    // it on purpose.
    std::optional<MessageAction> action;  // none: the rating is withdrawn

    QJsonObject toJson() const;
};

struct PresetQuestionsRequest {
    QString avatarCode{};
    QString question{};
    QJsonObject toJson() const;
};

struct StopTextToVoiceRequest {
    QString sessionId{};
    QJsonObject toJson() const;
};

// The group is the main key and the session may be unset, whereas StopTextToVoiceRequest knows its
// target by session alone.
struct StopVoiceStreamReq {
    QString groupId{};
    std::optional<QString> sessionId{};
    QJsonObject toJson() const;
};

}  // namespace app
