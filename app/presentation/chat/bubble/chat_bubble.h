#pragma once
// One message of the desktop chat page: the user's on the right in a dark bubble, an
// avatar's answer on the left beside its picture. The content follows the message's
// status (thinking, arriving, finished); a finished message carries its action row; in
// share mode the whole row is a selection target.
//
// A list recycles bubbles through setData. Another message rebuilds only the parts whose
// kind changed; the same message with more content (an answer arriving) updates only the
// parts that changed, in practice the last one. Heights are exact and cached per width.

#include "app/data/entity/chat_message.h"
#include "app/presentation/chat/bubble/tool_content_widget.h"
#include "app/ui/kit/safe_gesture_detector.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace app {

class ActionButton;
class AnimatedDots;
class ChatShareCubit;
class ThinkingIndicator;
namespace ui {
class CustomAvatarImage;
}

struct ChatBubbleData {
    ChatMessage message;
    std::optional<QString> avatarUrl;
    bool isShareMode = false;
    QList<QString> selectedMessageIds;
};

class ChatBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBubbleWidth = 870;
    static constexpr int kAvatarSize = 30;

    explicit ChatBubble(ChatShareCubit *share, QWidget *parent = nullptr);
    ~ChatBubble() override;

    void setData(const ChatBubbleData &data);
    const ChatBubbleData &data() const { return m_data; }

    std::function<void(const ChatMessage &)> onAudioTap;
    std::function<void(const QString &messageId, MessageRatingStatus rating)> onRating;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The clock the action buttons' tap guard reads (tests).
    void setTapClock(ui::GestureThrottle::Clock clock);

    // What is on screen, for tests and the gallery.
    enum class Action { speech, copy, like, dislike, share };
    QList<Action> visibleActions() const;
    ActionButton *actionButton(Action action) const;
    QRect bubbleRect() const;
    QList<QWidget *> contentWidgets() const;
    bool showsThinking() const;
    bool showsStreamingDot() const;
    bool showsError() const { return m_showError; }
    bool isSelected() const;
    QString emptyText() const;  // "暂无内容" when shown, else empty
    // Taps the row in share mode (the covering tap area does this on a click).
    void tapShareRow();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class SlotKind { plainText, markdown, thinking, tool, image, file, nothing };
    struct SlotPlan {
        SlotKind kind = SlotKind::nothing;
        QString text;
        ToolContentValues tool;
        UploadedFileInfo file;
        int imageSide = 0;
    };
    struct Slot {
        SlotKind kind = SlotKind::nothing;
        QWidget *widget = nullptr;
        int imageSide = 0;
        mutable int measuredWidth = -1;
        mutable int measuredHeight = 0;
        mutable int naturalWidth = 0;
    };

    std::vector<SlotPlan> slotsFor(const ChatMessage &message) const;
    void reconcile(const std::vector<SlotPlan> &plans, bool sameMessage);
    QWidget *makeSlotWidget(const SlotPlan &plan);
    bool updateSlot(Slot &slot, const SlotPlan &plan);
    void measure(const Slot &slot, int contentMax) const;
    int layoutRow(int width, bool apply) const;
    int contentMaxFor(int width) const;
    void buildActions();
    void refreshActions();
    void invalidateHeights();
    // A part grew or shrank outside setData (a tool card folded, a picture arrived).
    void partHeightChanged(QWidget *part);
    // Places the parts at the row's size and repaints what moved since the last placing.
    void place();

    void _handleAudioPlayback();
    void _handleCopy();
    void _handleRating(MessageRatingStatus rating);
    void _handleShare();

    ChatShareCubit *m_share;
    ChatBubbleData m_data;
    bool m_hasData = false;
    std::vector<Slot> m_slots;
    ui::CustomAvatarImage *m_avatar = nullptr;
    ui::CustomAvatarImage *m_userAvatar = nullptr;
    ThinkingIndicator *m_thinking = nullptr;
    AnimatedDots *m_dots = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_shareArea = nullptr;
    std::array<ActionButton *, 5> m_actions{};
    ui::GestureThrottle::Clock m_clock;
    bool m_showError = false;
    bool m_showActions = false;

    // Results of the last layout, in this widget's coordinates.
    mutable QRect m_bubbleRect;
    mutable QRect m_dividerRect;
    mutable QRect m_errorRect;
    mutable QRect m_circleRect;
    mutable int m_rectsFor = -1;
    mutable bool m_placed = false;
    // The bubble, divider, error line and circle as last placed and painted.
    std::array<QRect, 4> m_shown;
    bool m_shownValid = false;
    mutable QList<QPair<int, int>> m_heightCache;  // width, height; most recent first
};

}  // namespace app
