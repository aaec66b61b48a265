#pragma once
// One message of the phone group chat: the sender's picture (an avatar's opens its
// one-to-one chat), the avatar's name over a reply, the text as markdown in a frosted
// bubble, the failure line, and a finished reply's actions. In share mode the row is a
// selection target. Laid out by hand and recycled through setData.
#include "app/data/entity/chat_message.h"
#include "app/presentation/chat/bubble/bubble_parts.h"
#include "app/ui/kit/safe_gesture_detector.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

namespace app {

class ActionButton;
class ChatShareCubit;
class GroupChatCubit;
namespace ui {
class CustomAvatarImage;
class MarkdownContentWidget;
}  // namespace ui

struct GroupChatBubbleData {
    ChatMessage message;
    bool isShare = false;
    QList<QString> selectedMessageIds;
    // The sender's picture when the message carries none (a member of the group's detail).
    std::optional<QString> fallbackPicture;
};

class GroupChatBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPicture = 40;
    static constexpr int kPictureGap = 8;
    static constexpr int kCircle = 24;
    static constexpr int kCircleGap = 8;
    static constexpr int kRadius = 24;
    static constexpr int kPadH = 16;
    static constexpr int kPadV = 12;
    static constexpr int kNameGap = 4;
    static constexpr int kActionGap = 8;

    enum class Action { speech, copy, like, dislike, share };

    GroupChatBubble(GroupChatCubit *chat, ChatShareCubit *share, QWidget *parent = nullptr);
    ~GroupChatBubble() override;

    void setData(const GroupChatBubbleData &data);
    const GroupChatBubbleData &data() const { return m_data; }

    // Which actions a message gets: only a reply completed, cancelled or failed.
    static QList<Action> actionsFor(const ChatMessage &message);
    // The "/chat" location a sender's picture opens; empty without an avatar code.
    static QString senderChatLocation(const ChatMessage &message, const std::optional<QString> &picture);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    QList<Action> visibleActions() const;
    ActionButton *actionButton(Action action) const { return m_actions[size_t(action)]; }
    QRect bubbleRect() const { return m_bubbleRect; }
    QRect pictureRect() const;
    QString nameText() const;
    bool showsError() const { return !m_errorRect.isNull(); }
    QRect errorRect() const { return m_errorRect; }
    bool isSelected() const { return m_data.selectedMessageIds.contains(m_data.message.id); }
    ui::MarkdownContentWidget *textView() const { return m_text; }
    void setTapClock(ui::GestureThrottle::Clock clock);
    // A tap on the row in share mode, or on the sender's picture.
    void tapShareRow();
    void tapPicture();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<QString> picture() const;
    int layoutRow(int width, bool apply) const;
    void buildActions();
    void refreshActions();
    void handleSpeech();
    void handleCopy();
    void handleRating(MessageRatingStatus rating);
    void handleShare();

    GroupChatCubit *m_chat;
    ChatShareCubit *m_share;
    GroupChatBubbleData m_data;
    ui::CustomAvatarImage *m_picture = nullptr;
    ui::MarkdownContentWidget *m_text = nullptr;
    QWidget *m_shareLayer = nullptr;
    std::array<ActionButton *, 5> m_actions{};
    ui::GestureThrottle::Clock m_clock;
    std::optional<QString> m_shownPicture;
    bool m_hasPicture = false;
    bool m_whiteText = false;
    mutable bool m_measuring = false;

    mutable QRect m_bubbleRect;
    mutable int m_shownWidth = 0;  // of the text's width, what lies inside the bubble
    mutable QRect m_nameRect;
    mutable QRect m_errorRect;
    mutable QRect m_dividerRect;
    mutable QRect m_circleRect;
    mutable HeightsByWidth m_heights;
};

}  // namespace app
