#pragma once
// The first conversation with a new avatar, in which the service asks about it and shapes
// it from the answers. Each turn is one streamed request carrying the user's reply and the
// turn's number; a stopped or failed turn gives its number back, so the next reply is sent
// with it again. Nothing is stored: the dialogue lives as long as the holder.
#include "app/core/cubit/base_cubit.h"
#include "app/core/services/sse/dialogue_sse_processor.h"
#include "app/data/entity/chat_message.h"
#include "app/data/repositories/personality_user_avatar_repository.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

struct AvatarCompletionMessage {
    QString id;
    QString content;  // markdown; pictures as "[IMAGE]" + address + "[/IMAGE]"
    bool isUser = false;
    ChatMessageStatus status = ChatMessageStatus::completed;

    AvatarCompletionMessage copyWith(ChatMessageStatus newStatus, std::optional<QString> newContent = std::nullopt) const;
    bool operator==(const AvatarCompletionMessage &) const = default;
};

// Every copy is a new state: `revision` goes up by one, so no two copies are equal.
struct AvatarCompletionState {
    std::optional<QString> avatarCode;
    std::optional<QString> userIntent;
    bool isStreaming = false;
    int revision = 0;
    QList<AvatarCompletionMessage> messages;
    int currentStep = 0;

    struct Changes {
        std::optional<QString> avatarCode{};
        std::optional<QString> userIntent{};
        std::optional<bool> isStreaming{};
        std::optional<QList<AvatarCompletionMessage>> messages{};
        std::optional<int> currentStep{};
    };
    AvatarCompletionState copyWith(Changes changes) const;
    bool operator==(const AvatarCompletionState &) const = default;
};

class AvatarCompletionCubit : public BaseCubit<AvatarCompletionState> {
public:
    explicit AvatarCompletionCubit(std::shared_ptr<PersonalityUserAvatarRepository> repository, QObject *parent = nullptr);
    ~AvatarCompletionCubit() override;

    // Keeps both values (sent with every turn) and starts turn 1 with an empty reply.
    QCoro::Task<> initialize(QString avatarCode, QString userIntent);
    QCoro::Task<> startQuestionnaire(QString reply = QString());
    // A reply whose trimmed text is empty does nothing; otherwise it is sent as typed.
    QCoro::Task<> sendReply(QString text);
    // Ends the running turn: "已暂停" in its bubble, its number given back.
    void stopStreaming();

    void close() override;

private:
    using Subscription = std::shared_ptr<DialogueSSEProcessor>;

    QString nextMessageId();
    void startDialogueProcessing(const ByteStream &body, quint64 turn);
    void handleDialogueEvent(const DialogueSSEEvent &event);
    void handleDialogueComplete();
    void handleError(const QString &text);
    // Appends the closing text of an ended turn to its answer, after a blank line.
    void endTurn(const QString &text, ChatMessageStatus status);
    void updateMessage(const QString &id, ChatMessageStatus status, std::optional<QString> content = std::nullopt);
    // The answer so far into the streamed bubble, if there is one.
    void showBuffer(ChatMessageStatus status);

    std::shared_ptr<PersonalityUserAvatarRepository> m_repository;
    Subscription m_subscription;
    std::optional<QString> m_streamingId;
    std::optional<QString> m_buffer;
    int m_counter = 0;
    // Moves on with every turn and every stop: an answer to a turn no longer running is
    // dropped unread, so it can never write into a later turn's bubble.
    quint64 m_turn = 0;
};

}  // namespace app
