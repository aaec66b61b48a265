#pragma once
// The phone layout's chat input: feature toggles, the attachment strip and the capsule
// with its field or hold-to-talk button and one right-hand button. It draws everything
// from its `ChatInputCubit` and `ChatUploadCubit` and sends nothing itself: the screen's
// callbacks do. While a hold runs the hold button alone stays, grown into the recording
// overlay, so the press that started the hold keeps its mouse grab until the release.
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLineEdit;
class QVariantAnimation;

namespace app {

class AuthCubit;
class ChatInputCubit;
class ChatUploadCubit;
struct ChatInputState;
struct UploadTask;

struct ChatInputArgs {
    std::function<void()> onSend;
    std::function<void()> onStop;
    std::function<void()> onAddAttachment;
    bool isStreaming = false;
    // The login state; null takes the app's one.
    std::shared_ptr<AuthCubit> auth;
};

// The breathing glow under the recording overlay, for a breathing value t in 0..1.
class RecordingBackgroundPainter {
public:
    explicit RecordingBackgroundPainter(qreal t) : m_t(t) {}
    qreal t() const { return m_t; }
    void paint(QPainter &painter, const QSizeF &size) const;
    bool shouldRepaint(const RecordingBackgroundPainter &old) const { return old.m_t != m_t; }
    // The glow's oval for a box of this size.
    static QRectF glowOval(const QSizeF &size, qreal t);

private:
    qreal m_t;
};

// The right-hand button of the capsule, the first that applies.
enum class ChatInputAction { none, stop, keyboard, send, voice };
ChatInputAction chatInputAction(const ChatInputState &state, bool isStreaming, bool signedIn);

// The heights of the 30 level bars for a level history, oldest first: the newest level
// stands in the last slot, empty slots at the minimum.
QList<qreal> recordingBarHeights(const QList<double> &levels);
// Whether a point of a hold, in the hold button's own coordinates, arms the cancel.
bool isOutsideHold(QPointF position, QSizeF size, qreal bottomInset);

// The file view's symbol for an attachment's kind.
QString attachmentFileIcon(const QString &fileKind);
// Whether an attachment shows a picture (by its name's ending).
bool isPreviewFileName(const QString &fileName);

class ChatInputContent;
class ChatInputFileTile;

class ChatInput : public QWidget {
    Q_OBJECT
public:
    ChatInput(ChatInputCubit *input, ChatUploadCubit *upload, ChatInputArgs args, QWidget *parent = nullptr);
    ~ChatInput() override;

    void setStreaming(bool streaming);
    ChatInputContent *content() const { return m_content; }

private:
    ChatInputContent *m_content;
};

class ChatInputContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPillHeight = 28;
    static constexpr int kPillGap = 12;
    static constexpr int kTileWidth = 104;
    static constexpr int kTileHeight = 74;
    static constexpr int kActionSize = 30;
    static constexpr int kHoldHeight = 48;
    static constexpr int kOverlayHeight = 100;
    static constexpr int kBreathingMs = 1500;
    static constexpr int kEntranceMs = 300;
    static constexpr int kBarAnimationMs = 80;
    static constexpr int kCancelAbovePx = 24;

    ChatInputContent(ChatInputCubit *input, ChatUploadCubit *upload, ChatInputArgs args, QWidget *parent = nullptr);
    ~ChatInputContent() override;

    void setStreaming(bool streaming);
    // The window's bottom inset: above 0 the on-screen keyboard is up (never on the desktop).
    void setBottomInset(int inset);

    ChatInputAction action() const { return m_action; }
    QWidget *toggleRow() const { return m_toggleRow; }
    QWidget *pill(int index) const;
    QWidget *attachButton() const { return m_attach; }
    QWidget *actionButton() const { return m_actionButton; }
    QLineEdit *field() const { return m_field; }
    QWidget *holdButton() const { return m_hold; }
    QWidget *fileStrip() const { return m_strip; }
    QList<ChatInputFileTile *> tiles() const { return m_tiles; }
    // The bars as they stand now (they move to their targets over 80 ms).
    QList<qreal> shownBarHeights() const;
    qreal breathing() const { return m_breathing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyInput();
    void applyUploads();
    void applyChrome();
    void onActionTap();
    void submit();
    bool signedIn() const;
    void beginHold();
    void moveHold(QPointF globalPosition);
    QCoro::Task<> endHold();
    void paintHold(QPainter &p);
    void paintOverlay(QPainter &p, const QRectF &box);
    void repaintHold();
    void placeGlow();
    void setBarTargets(const QList<qreal> &targets);

    QPointer<ChatInputCubit> m_input;
    QPointer<ChatUploadCubit> m_upload;
    ChatInputArgs m_args;
    std::shared_ptr<AuthCubit> m_auth;
    bool m_keyboardUp = false;
    bool m_recording = false;
    bool m_outside = false;
    bool m_applyingText = false;
    bool m_holding = false;
    bool m_shownOnce = false;
    ChatInputAction m_action = ChatInputAction::none;
    qreal m_breathing = 0;
    qreal m_entrance = 1;
    std::array<qreal, 30> m_barFrom{};
    std::array<qreal, 30> m_barTo{};
    qreal m_barProgress = 1;

    QWidget *m_toggleRow = nullptr;
    QList<QWidget *> m_pills;
    QWidget *m_strip = nullptr;
    QWidget *m_stripRow = nullptr;
    QHBoxLayout *m_stripLayout = nullptr;
    QList<ChatInputFileTile *> m_tiles;
    QWidget *m_capsule = nullptr;
    QWidget *m_attach = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_hold = nullptr;
    QWidget *m_actionButton = nullptr;
    QPointer<QWidget> m_glow;
    QVariantAnimation *m_breathingAnimation = nullptr;
    QVariantAnimation *m_entranceAnimation = nullptr;
    QVariantAnimation *m_barAnimation = nullptr;
};

// One attachment: a picture or the file view, the upload's bar, the failed veil with
// its retry, and the remove badge.
class ChatInputFileTile : public QWidget {
    Q_OBJECT
public:
    ChatInputFileTile(std::function<void(QString)> onRetry, std::function<void(QString)> onRemove,
                      QWidget *parent = nullptr);
    ~ChatInputFileTile() override;
    void setTask(const UploadTask &task);
    QString taskId() const;
    bool showsPreview() const { return !m_preview.isNull(); }
    QWidget *removeBadge() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void loadPreview();

    std::unique_ptr<UploadTask> m_task;
    QImage m_preview;
    quint64 m_previewRun = 0;
    std::function<void(QString)> m_onRetry;
    QWidget *m_remove = nullptr;
};

}  // namespace app
