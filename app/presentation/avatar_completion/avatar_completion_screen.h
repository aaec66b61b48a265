#pragma once
// The avatar completion chat at "/avatar_completion": the page's own holder streams the
// service's questions, the user answers through the phone chat input, and the list
// follows the end unless the user has scrolled away from it. The screen owns its holders
// and closes them when it goes.
#include "app/presentation/avatar_completion/avatar_completion_cubit.h"
#include "app/presentation/chat/bubble/bubble_parts.h"
#include "app/presentation/chat/message_list_view.h"
#include "app/routes/app_router.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace app {

class AuthCubit;
class ChatInput;
class ChatInputCubit;
class ChatUploadCubit;
namespace ui {
class MarkdownContentWidget;
}

// Holders handed in (tests, gallery); missing ones are made by the screen.
struct AvatarCompletionHolders {
    std::unique_ptr<AvatarCompletionCubit> completion;
    std::unique_ptr<ChatInputCubit> input;
    std::unique_ptr<ChatUploadCubit> upload;
    // The login state the input follows; null takes the app's one.
    std::shared_ptr<AuthCubit> auth;
    // False leaves the holder as handed in (the gallery shows set states).
    bool initialize = true;
};

// One message: the user's on the right in blue, the avatar's on the left in grey with
// "思考中..." while it thinks and a blinking dot while it streams. Recycled through setMessage.
class AvatarCompletionBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 20;
    static constexpr int kPadH = 16;
    static constexpr int kPadV = 12;
    static constexpr int kDot = 4;
    static constexpr int kDotGap = 8;
    static constexpr int kSpinner = 14;

    explicit AvatarCompletionBubble(QWidget *parent = nullptr);
    ~AvatarCompletionBubble() override;

    void setMessage(const AvatarCompletionMessage &message);
    const AvatarCompletionMessage &message() const { return m_message; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    QRect bubbleRect() const { return m_bubbleRect; }
    ui::MarkdownContentWidget *markdown() const { return m_markdown; }
    QWidget *streamingDot() const { return m_dot; }
    bool showsThinking() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int layoutRow(int width, bool apply) const;
    void updateSpinner();

    AvatarCompletionMessage m_message;
    ui::MarkdownContentWidget *m_markdown;
    QWidget *m_dot;
    class QVariantAnimation *m_spin;
    mutable HeightsByWidth m_heights;
    mutable QRect m_bubbleRect;
    mutable QRect m_userRect;
    mutable bool m_measuring = false;
};

class AvatarCompletionScreen : public QWidget, private MessageListDelegate {
    Q_OBJECT
public:
    static constexpr int kListSide = 16;
    static constexpr int kInputClearance = 54;
    static constexpr int kFollowZonePx = 50;

    AvatarCompletionScreen(QString avatarCode, QString userIntent, AvatarCompletionHolders holders = {},
                           QWidget *parent = nullptr);
    ~AvatarCompletionScreen() override;

    AvatarCompletionCubit *cubit() const { return m_completion.get(); }
    ChatInputCubit *input() const { return m_input.get(); }
    MessageListView *list() const { return m_list; }
    ChatInput *chatInput() const { return m_chatInput; }
    QWidget *navigationBar() const { return m_bar; }

    // The input's text, trimmed, as the next reply; nothing while a turn runs (the text stays).
    void handleSend();
    // Stops the running turn; nothing between turns.
    void handleStop();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // MessageListDelegate
    int rowCount() const override;
    QString rowKey(int row) const override;
    int rowKind(int row) const override;
    QWidget *createWidget(int kind, QWidget *parent) override;
    void bindWidget(QWidget *widget, int row) override;
    int estimateHeight(int row, int width) const override;

    void onChanged();
    void placeInput();

    std::unique_ptr<AvatarCompletionCubit> m_completion;
    std::unique_ptr<ChatInputCubit> m_input;
    std::unique_ptr<ChatUploadCubit> m_upload;
    QList<AvatarCompletionMessage> m_messages;
    int m_revision = -1;
    bool m_listPlaced = false;

    QWidget *m_page = nullptr;
    QWidget *m_bar = nullptr;
    MessageListView *m_list = nullptr;
    ChatInput *m_chatInput = nullptr;
};

// Installs "/avatar_completion" through `replace` (path, builder).
void addAvatarCompletionRoute(const std::function<void(const QString &, AppRouter::Builder)> &replace);

}  // namespace app
