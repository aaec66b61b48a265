#pragma once
// One message of a chat list: the question or the answer, with its actions.
#include "app/data/entity/chat_message.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace app {

class ChatShareCubit;

struct ChatBubbleData {
    ChatMessage message;
    std::optional<QString> avatarUrl;
    bool isShareMode = false;
    QList<QString> selectedMessageIds;
};

class ChatBubble : public QWidget {
public:
    explicit ChatBubble(ChatShareCubit *share, QWidget *parent = nullptr);
    void setData(const ChatBubbleData &data);
    const ChatBubbleData &data() const;
    std::function<void(const ChatMessage &)> onAudioTap;
    std::function<void(const QString &messageId, MessageRatingStatus rating)> onRating;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChatShareCubit *m_share;
    ChatBubbleData m_data;
};

}  // namespace app
