#pragma once
// One-to-one conversations with an avatar: sessions, the streamed dialogue and its
// resumption, the stored history, attachments, ratings, suggested questions and stopping
// the service's speech. Every operation completes with a Result; none throws.
//
// Only pageSessionList and deleteSessionById carry the repository's cancel token: dispose()
// stops those; the others run to completion. A dialogue stream lives as long as its holder
// keeps the DialogueEventStream.

#include <QString>
#include <QStringList>

#include <memory>

#include "app/data/entity/ai_chat_entity.h"
#include "app/data/repositories/base_repository.h"
#include "app/data/repositories/dialogue_stream.h"

namespace app {

class AiChatRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    virtual QCoro::Task<Result<SessionCreateResponse>> createSession(SessionCreateQuery query) = 0;
    virtual QCoro::Task<Result<IPageAiChatSession>> pageSessionList(QString code, SessionPageQuery query) = 0;
    virtual QCoro::Task<Result<IPageAiChatSession>> findPageByParam(QString code, SearchSessionQuery query) = 0;
    virtual QCoro::Task<Result<QList<AiChatSessionSearchResponse>>> searchContent(QString code, AiChatSessionSearchQuery query) = 0;
    virtual QCoro::Task<Result<bool>> deleteSessionById(QString code, AssistantMessageQuery query) = 0;
    virtual QCoro::Task<Result<DialogueEventStream>> dialogueStream(AIDialogueQuery query, bool isLoggedIn) = 0;
    virtual QCoro::Task<Result<DialogueEventStream>> resumeStream(QString code, ResumeStreamRequest request) = 0;
    virtual QCoro::Task<Result<SAADialogueHistoryResponse>> getSAAHistory(QString code, SAADialogueHistoryQuery query) = 0;
    // onSendProgress(sent, total) drives the attachment's progress bar.
    virtual QCoro::Task<Result<FileUploadData>> uploadFileWithProgress(FileUploadRequest request,
                                                                       ProgressCallback onSendProgress) = 0;
    virtual QCoro::Task<Result<bool>> rateMessage(QString code, MessageRateRequest request) = 0;
    virtual QCoro::Task<Result<QStringList>> generatePresetQuestionsByQuestion(PresetQuestionsRequest request) = 0;
    virtual QCoro::Task<Result<void>> stopTextToVoice(QString code, StopTextToVoiceRequest request) = 0;
    virtual QCoro::Task<Result<QString>> stopGroupVoiceStream(StopVoiceStreamReq request) = 0;
};

class AiChatRepositoryImpl : public AiChatRepository {
public:
    using AiChatRepository::AiChatRepository;

    QCoro::Task<Result<SessionCreateResponse>> createSession(SessionCreateQuery query) override;
    QCoro::Task<Result<IPageAiChatSession>> pageSessionList(QString code, SessionPageQuery query) override;
    QCoro::Task<Result<IPageAiChatSession>> findPageByParam(QString code, SearchSessionQuery query) override;
    QCoro::Task<Result<QList<AiChatSessionSearchResponse>>> searchContent(QString code, AiChatSessionSearchQuery query) override;
    QCoro::Task<Result<bool>> deleteSessionById(QString code, AssistantMessageQuery query) override;
    QCoro::Task<Result<DialogueEventStream>> dialogueStream(AIDialogueQuery query, bool isLoggedIn) override;
    QCoro::Task<Result<DialogueEventStream>> resumeStream(QString code, ResumeStreamRequest request) override;
    QCoro::Task<Result<SAADialogueHistoryResponse>> getSAAHistory(QString code, SAADialogueHistoryQuery query) override;
    QCoro::Task<Result<FileUploadData>> uploadFileWithProgress(FileUploadRequest request, ProgressCallback onSendProgress) override;
    QCoro::Task<Result<bool>> rateMessage(QString code, MessageRateRequest request) override;
    QCoro::Task<Result<QStringList>> generatePresetQuestionsByQuestion(PresetQuestionsRequest request) override;
    QCoro::Task<Result<void>> stopTextToVoice(QString code, StopTextToVoiceRequest request) override;
    QCoro::Task<Result<QString>> stopGroupVoiceStream(StopVoiceStreamReq request) override;
};

}  // namespace app
