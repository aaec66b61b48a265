/*
 * Sends the conversation operations to their service paths and turns each answer into a Result.
 * Most calls go through handleResponse or inlineStyle, the latter with its failure message and
 * data requirement given by rules(). Uploads and suggested questions are read by two local
 * coroutines that examine the body themselves, because their answers are judged differently. The
 * two dialogue calls hand a streaming request to openDialogueStream, and the history call adds a
 * second stage that parses on a worker.
 */
#include "app/data/repositories/ai_chat_repository.h"

#include <QJsonArray>

#include "app/core/utils/background.h"
#include "app/core/utils/json_text.h"

namespace app {
namespace {

// The avatar code leads every path; it is one encoded segment, never a path of its own.
QString under(const QString &code, const char *rest) { return QLatin1Char('/') + pathSegment(code) + QLatin1String(rest); }

// Bundles the settings of one inlineStyle call. The message is decoded as UTF-8 because the
// literals hold Chinese text, which a Latin-1 conversion would garble. Calls pass false for
// needsData where the reader copes without data, as in searchContent, or ignores it, as in
// rateMessage.
InlineRules rules(const char *defaultMessage, bool needsData = true)
{
    InlineRules r;
    r.defaultMessage = QString::fromUtf8(defaultMessage);
    r.needsData = needsData;
    return r;
}

// Takes the request as a task and awaits it inside the try, so a transport error and an unreadable
// body both end as Failure 500 instead of escaping to the caller.
QCoro::Task<Result<FileUploadData>> readUpload(QCoro::Task<HttpResponse> request)
{
    try {
        const HttpResponse response = co_await std::move(request);
        const FileUploadResponse body = FileUploadResponse::fromJson(json::asObject(response.data));
        // An absent code does not compare equal to 0, so an answer without one is no success and
        // fails below with -1. A code such as 7 is passed on as it is.
        if (body.code == 0 && body.data) co_return Success<FileUploadData>{*body.data};
        co_return Failure(body.code.value_or(-1), body.msg.value_or(QStringLiteral("文件上传失败")));
    } catch (...) {
        co_return Failure(500, errorText(std::current_exception()));
    }
}

QStringList texts(const QJsonArray &array)
{
    QStringList out;
    // Each element yields exactly one entry; one without a text form becomes the word null.
    for (const QJsonValue &v : array) out << jsonTextForm(v).value_or(QStringLiteral("null"));
    return out;
}

QString questionsFailed() { return QStringLiteral("请求失败"); }

// Whatever list the answer carries is the result, unless its code says the call failed.
QCoro::Task<Result<QStringList>> readQuestions(QCoro::Task<HttpResponse> request)
{
    try {
        const HttpResponse response = co_await std::move(request);
        const QJsonObject body = json::asObject(response.data);
        const std::optional<qint64> code = json::optInt(body, u"code");
        // Only a code that is present and not 0 fails the call. An absent code is tolerated here,
        // unlike in readUpload.
        if (code && *code != 0)
            co_return Failure(*code, json::optString(body, u"msg").value_or(questionsFailed()));
        const QJsonValue data = body.value(QLatin1String("data"));
        // The list may be data itself or sit one level down: both ["a","b"] and
        // {"questions":["a","b"]} give the two entries a and b.
        if (data.isArray()) co_return Success<QStringList>{texts(data.toArray())};
        if (data.isObject()) {
            const QJsonObject o = data.toObject();
            QJsonValue list = o.value(QLatin1String("recommendations"));
            // questions is consulted only when recommendations is absent or null. An empty
            // recommendations array is taken as the answer, even if questions holds entries.
            if (list.isNull() || list.isUndefined()) list = o.value(QLatin1String("questions"));
            if (list.isArray()) co_return Success<QStringList>{texts(list.toArray())};
        }
        // Data that is missing or of another shape is a success with no questions, so the caller
        // has no error to handle.
        co_return Success<QStringList>{};
    } catch (...) {
        co_return Failure(500, errorText(std::current_exception()));
    }
}

}  // namespace

QCoro::Task<Result<SessionCreateResponse>> AiChatRepositoryImpl::createSession(SessionCreateQuery query)
{
    QJsonObject body;
    // An unset title is left out of the body, whereas findPageByParam sends null for its unset
    // members.
    if (query.title) body.insert(u"title", *query.title);
    body.insert(u"avatarCode", query.avatarCode);
    // Milliseconds since the epoch, which do not depend on the local time zone.
    body.insert(u"now", query.now.toMSecsSinceEpoch());
    return inlineStyle<SessionCreateResponse>(client().post(under(query.avatarCode, "/ai/session/create"), {.data = body}),
                                              rules("创建会话失败"), json::objectReader(&SessionCreateResponse::fromJson));
}

QCoro::Task<Result<IPageAiChatSession>> AiChatRepositoryImpl::pageSessionList(QString code, SessionPageQuery query)
{
    return handleResponse<IPageAiChatSession>(
        under(code, "/ai/session/page-list"),
        [](const QJsonValue &data) { return IPageAiChatSession::fromJson(json::asObject(data), &AiChatSession::fromJson); },
        {.method = HttpMethod::post, .data = query.toJson()});
}

QCoro::Task<Result<IPageAiChatSession>> AiChatRepositoryImpl::findPageByParam(QString code, SearchSessionQuery query)
{
    // Both optional members are always present in the body, as JSON null when unset, and the page
    // size is fixed at 10.
    const QJsonObject body{{"avatarCode", query.avatarCode ? QJsonValue(*query.avatarCode) : QJsonValue()},
                           {"currentPage", query.currentPage ? QJsonValue(*query.currentPage) : QJsonValue()},
                           {"pageSize", 10}};
    return inlineStyle<IPageAiChatSession>(
        client().post(under(code, "/ai/session/find-page-by-param"), {.data = body}), rules("查询失败"),
        [](const QJsonValue &data) { return IPageAiChatSession::fromJson(json::asObject(data), &AiChatSession::fromJson); });
}

QCoro::Task<Result<QList<AiChatSessionSearchResponse>>> AiChatRepositoryImpl::searchContent(QString code,
                                                                                           AiChatSessionSearchQuery query)
{
    return inlineStyle<QList<AiChatSessionSearchResponse>>(
        client().post(under(code, "/ai/session/search-content"), {.data = query.toJson()}), rules("搜索失败", false),
        [](const QJsonValue &data) {
            QList<AiChatSessionSearchResponse> out;
            // The rules do not demand data, so null can arrive here; it means no hits and must be
            // answered before asArray sees it.
            if (data.isNull() || data.isUndefined()) return out;
            for (const QJsonValue &v : json::asArray(data)) out << AiChatSessionSearchResponse::fromJson(json::asObject(v));
            return out;
        });
}

QCoro::Task<Result<bool>> AiChatRepositoryImpl::deleteSessionById(QString code, AssistantMessageQuery query)
{
    return handleResponse<bool>(under(code, "/ai/session/delete-by-id"), nullptr,
                                {.method = HttpMethod::post, .data = query.toJson()});
}

QCoro::Task<Result<DialogueEventStream>> AiChatRepositoryImpl::dialogueStream(AIDialogueQuery query, bool isLoggedIn)
{
    // Guests have a path of their own: for the avatar code abc a guest posts to
    // /abc/saa/chat/dialogue/guest, a signed-in user to /abc/saa/chat/dialogue. The body is the
    // same for both.
    const char *path = isLoggedIn ? "/saa/chat/dialogue" : "/saa/chat/dialogue/guest";
    return openDialogueStream(client().postStream(under(query.avatarCode, path), query.toJson()));
}

QCoro::Task<Result<DialogueEventStream>> AiChatRepositoryImpl::resumeStream(QString code, ResumeStreamRequest request)
{
    // Resuming is a GET that names the running task by taskId, where dialogueStream posts a new
    // query. Both end in openDialogueStream, so the caller reads either result in the same way.
    return openDialogueStream(
        client().getStream(under(code, "/saa/chat/dialogue/stream/resume"), {{QStringLiteral("taskId"), request.taskId}}));
}

QCoro::Task<Result<SAADialogueHistoryResponse>> AiChatRepositoryImpl::getSAAHistory(QString code, SAADialogueHistoryQuery query)
{
    RequestArgs args;
    // An empty session id is left out of the query string, not sent as an empty parameter.
    if (!query.sessionId.isEmpty()) args.queryParameters.insert(QStringLiteral("sessionId"), query.sessionId);
    // A long conversation's records are read on a worker; the envelope is tested here.
    Result<QJsonValue> data = co_await inlineStyle<QJsonValue>(client().get(under(code, "/saa/chat/history"), std::move(args)),
                                                               rules("查询失败"), [](const QJsonValue &value) { return value; });
    // A failed envelope keeps its own error and returns before any worker is started.
    if (data.isFailure())
        co_return Failure(data.error());
    // The JSON value is moved into the lambda, so the worker owns what it reads and does not reach
    // into this coroutine's frame. An exception from the reader comes back through the future and
    // is thrown again at the co_await.
    QFuture<SAADialogueHistoryResponse> reading = runInBackground([value = std::move(data.data())] {
        return json::objectReader(&SAADialogueHistoryResponse::fromJson)(value);
    });
    // Carries what the await threw out of the catch block. If it is still null afterwards, history
    // has been filled.
    std::exception_ptr failed;
    SAADialogueHistoryResponse history;
    try {
        history = co_await reading;
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed)
        co_return Failure(500, errorText(failed));
    co_return Success<SAADialogueHistoryResponse>{std::move(history)};
}

QCoro::Task<Result<FileUploadData>> AiChatRepositoryImpl::uploadFileWithProgress(FileUploadRequest request,
                                                                                ProgressCallback onSendProgress)
{
    MultipartForm form;
    // The part is declared as plain bytes whatever the file's extension is.
    form.files.append({QStringLiteral("file"), request.filePath, QStringLiteral("application/octet-stream")});
    // The cancel token is the request's own, so the caller can stop this upload. The unfinished
    // post goes to readUpload, which awaits it and judges the body.
    return readUpload(client().post(under(request.avatarCode, "/ai/chat/dialogue/uploadFile"),
                                    {.data = form, .cancelToken = request.cancelToken, .onSendProgress = std::move(onSendProgress)}));
}

QCoro::Task<Result<bool>> AiChatRepositoryImpl::rateMessage(QString code, MessageRateRequest request)
{
    QJsonObject body{{"messageId", request.messageId}};
    // Without an action the body carries only the message id.
    if (request.action) body.insert(u"action", actionText(*request.action));
    // The answer's data is ignored and the value is always true on success; a refusal shows as a
    // failed Result, never as false.
    return inlineStyle<bool>(client().post(under(code, "/ai/chat/message/rate"), {.data = body}), rules("评分失败", false),
                             [](const QJsonValue &) { return true; });
}

QCoro::Task<Result<QStringList>> AiChatRepositoryImpl::generatePresetQuestionsByQuestion(PresetQuestionsRequest request)
{
    // The answer's list can come in several shapes, which readQuestions sorts out; an answer
    // without a list gives an empty one.
    return readQuestions(
        client().post(under(request.avatarCode, "/ai/chat/dialogue/recommend/byQuestion"), {.data = request.toJson()}));
}

QCoro::Task<Result<void>> AiChatRepositoryImpl::stopTextToVoice(QString code, StopTextToVoiceRequest request)
{
    return inlineStyle<void>(client().post(under(code, "/ai/chat/text-to-voice/stop"), {.data = request.toJson()}),
                             rules("操作失败", false));
}

QCoro::Task<Result<QString>> AiChatRepositoryImpl::stopGroupVoiceStream(StopVoiceStreamReq request)
{
    // Kept in a local variable because accept200 has to be set on top of what rules() fills in; no
    // other call here sets it.
    InlineRules r = rules("请求失败", false);
    r.accept200 = true;
    // This path is fixed and has no avatar segment. Data without a text form gives an empty
    // string, which still counts as success.
    return inlineStyle<QString>(client().post(QStringLiteral("/zego/group-chat/group/voice-stream/stop"), {.data = request.toJson()}),
                                r, [](const QJsonValue &data) { return jsonTextForm(data).value_or(QString()); });
}

}  // namespace app
