#include "app/ui/kit/loading_dialog.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/window_focus.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace app::ui {

namespace {

QLabel *label(const QString &text, qreal size, int weight, QRgb color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setFont(AppFonts::font(size, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(p);
    return l;
}

// The symbol that closes the dialog while it loads.
class CloseSymbol : public IconView {
public:
    CloseSymbol(std::function<void()> onTap, QWidget *parent)
        : IconView(QStringLiteral("close"), 20, QColor::fromRgba(palette::onSurface), parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("closeButton"));
        setAccessibleName(QStringLiteral("关闭"));
        // The card's one control while it waits: the keyboard is there, with its ring.
        setFocusPolicy(Qt::StrongFocus);
        addFocusRingLayer(this, 4);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isActivationKey(event) && m_onTap) {
            m_onTap();
            return;
        }
        IconView::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// The simple dialog: only the code that opened it closes it.
class SimpleLoadingDialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

void paintWhite(QWidget *w)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor::fromRgba(palette::white));
    w->setPalette(p);
}

// The dialogs are cards like every other dialog of the app: rounded, without a window
// frame (the mask keeps the corners round also where nothing composes windows), with a
// thin edge that sets them off the white pages beneath (a window of their own casts no
// shadow where nothing composes windows).
class RoundedCorners : public QObject {
public:
    static constexpr int kRadius = 12;
    explicit RoundedCorners(QWidget *dialog) : QObject(dialog)
    {
        dialog->setWindowFlag(Qt::FramelessWindowHint);
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            auto *dialog = static_cast<QWidget *>(watched);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(dialog->rect()), kRadius, kRadius);
            dialog->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        } else if (event->type() == QEvent::Paint) {
            auto *dialog = static_cast<QWidget *>(watched);
            QPainter p(dialog);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor::fromRgba(palette::dialogEdge), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(dialog->rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
        }
        return QObject::eventFilter(watched, event);
    }
};

// Keeps a card centred over its window as it changes size (a failure grows it).
class CentredOver : public QObject {
public:
    CentredOver(QWidget *dialog, QWidget *window) : QObject(dialog), m_dialog(dialog), m_window(window)
    {
        dialog->installEventFilter(this);
        centre();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Resize)
            centre();
        return QObject::eventFilter(watched, event);
    }

private:
    void centre()
    {
        if (!m_window)
            return;
        const QPoint centre = m_window->mapToGlobal(m_window->rect().center());
        m_dialog->move(centre - QPoint(m_dialog->width() / 2, m_dialog->height() / 2));
    }

    QWidget *m_dialog;
    QPointer<QWidget> m_window;
};

void placeOver(QDialog *dialog, QWidget *context)
{
    returnKeyboardOnHide(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->adjustSize();
    if (QWidget *window = context ? context->window() : nullptr)
        new CentredOver(dialog, window);
    dialog->show();
    // It opens with the keyboard on its default, which Enter and Space press: the ring shows
    // there from the start, however it was opened (set once shown: showing a window clears
    // the mark).
    dialog->setAttribute(Qt::WA_KeyboardFocusChange);
}

bool isAbove(QWidget *widget, QWidget *window)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (w == window)
            return true;
    return false;
}

}  // namespace

LoadingDialogState LoadingDialogState::loading()
{
    return {.isLoading = true,
            .title = QStringLiteral("正在保存分身"),
            .message = QStringLiteral("正在执行后台处理，请稍候...")};
}

LoadingDialogState LoadingDialogState::success()
{
    return {.isSuccess = true,
            .title = QStringLiteral("保存成功"),
            .message = QStringLiteral("请稍候..."),
            .successMessage = QStringLiteral("分身信息已成功保存！")};
}

LoadingDialogState LoadingDialogState::error(const QString &message)
{
    return {.errorMessage = message, .title = QStringLiteral("保存失败"), .message = QStringLiteral("请稍候...")};
}

LoadingDialogStateValue::LoadingDialogStateValue(LoadingDialogState initial, QObject *parent)
    : QObject(parent)
    , m_value(std::move(initial))
{
}

void LoadingDialogStateValue::setValue(LoadingDialogState value)
{
    if (value == m_value)
        return;
    m_value = std::move(value);
    Q_EMIT changed();
}

ProgressDialog::ProgressDialog(std::function<void()> onClose, std::function<void()> onRetry,
                               LoadingDialogStateValue *state, QWidget *parent)
    : QDialog(parent)
    , m_onClose(std::move(onClose))
    , m_onRetry(std::move(onRetry))
    , m_state(state)
{
    paintWhite(this);
    new RoundedCorners(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(0);
    setMaximumWidth(400 + 40);
    setMinimumWidth(280);
    if (m_state)
        connect(m_state, &LoadingDialogStateValue::changed, this, &ProgressDialog::rebuild);
    rebuild();
}

void ProgressDialog::clearContent()
{
    // Detached at once so lookups see only the new content; deleted later because a
    // button of the old content may be the one whose click led here.
    const auto drop = [](QLayoutItem *item) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
    };
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        drop(item);
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                drop(inner);
                delete inner;
            }
        }
        delete item;
    }
}

void ProgressDialog::rebuild()
{
    if (m_finished || !m_state)
        return;
    clearContent();
    const LoadingDialogState &s = m_state->value();

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *title = label(s.title, 18, 600, palette::ink, this);
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title, 1);
    CloseSymbol *close = s.isLoading ? new CloseSymbol([this] { finish(); }, this) : nullptr;
    if (close)
        header->addWidget(close, 0, Qt::AlignTop);
    m_layout->addLayout(header);
    m_layout->addSpacing(16);

    if (s.isLoading) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new CircularProgress(20, 2, this));
        auto *message = label(s.message, 14, 400, palette::onSurface, this);
        message->setObjectName(QStringLiteral("message"));
        row->addWidget(message, 1);
        m_layout->addLayout(row);
        m_layout->addSpacing(12);
        m_layout->addWidget(label(QStringLiteral("此操作可能需要较长时间。您可以关闭此窗口继续其他操作，系统会在后台完成保存。"),
                                  12, 400, palette::dialogNote, this));
        m_layout->addSpacing(16);
        auto *bar = new QProgressBar(this);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        m_layout->addWidget(bar);
        close->setFocus(Qt::OtherFocusReason);
    } else if (s.isSuccess) {
        m_layout->addWidget(new IconView(QStringLiteral("check_circle"), 48, QColor::fromRgba(palette::successGreen), this),
                            0, Qt::AlignHCenter);
        m_layout->addSpacing(16);
        auto *message = label(s.successMessage.value_or(QStringLiteral("操作完成！")), 14, 400, palette::onSurface, this);
        message->setObjectName(QStringLiteral("message"));
        message->setAlignment(Qt::AlignHCenter);
        m_layout->addWidget(message);
        // The guard is this dialog: one the user closed meanwhile is never touched.
        QTimer::singleShot(autoCloseDelayMs, this, [this] {
            if (!m_finished && isVisible())
                finish();
        });
    } else if (s.errorMessage) {
        m_layout->addWidget(new IconView(QStringLiteral("error_outline"), 48, QColor::fromRgba(palette::errorSymbol), this),
                            0, Qt::AlignHCenter);
        m_layout->addSpacing(16);
        auto *message = label(*s.errorMessage, 14, 400, palette::errorText, this);
        message->setObjectName(QStringLiteral("message"));
        message->setAlignment(Qt::AlignHCenter);
        m_layout->addWidget(message);

        m_layout->addSpacing(20);
        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(0, 0, 0, 0);
        actions->addStretch(1);
        auto *retry = new QPushButton(QStringLiteral("重试"), this);
        retry->setObjectName(QStringLiteral("retryButton"));
        retry->setFlat(true);
        retry->setEnabled(bool(m_onRetry));
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_onRetry)
                m_onRetry();
        });
        auto *close = new QPushButton(QStringLiteral("关闭"), this);
        close->setObjectName(QStringLiteral("dismissButton"));
        close->setFlat(true);
        connect(close, &QPushButton::clicked, this, [this] { finish(); });
        actions->addWidget(retry);
        actions->addWidget(close);
        m_layout->addLayout(actions);
        // The keyboard starts on the default: another try while there is one.
        for (QPushButton *b : {retry, close})
            addFocusRingLayer(b, 4);
        (retry->isEnabled() ? retry : close)->setFocus(Qt::OtherFocusReason);
    }
    adjustSize();
}

void ProgressDialog::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    auto onClose = m_onClose;
    done(QDialog::Rejected);
    if (onClose)
        onClose();
}

void ProgressDialog::reject()
{
    if (m_finished) {
        QDialog::reject();
        return;
    }
    m_finished = true;
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    auto onClose = m_onClose;
    if (onClose)
        onClose();
    QDialog::reject();
}

QDialog *LoadingDialog::showLoading(QWidget *context, const QString &message)
{
    auto *dialog = new SimpleLoadingDialog(context ? context->window() : nullptr);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new CircularProgress(36, 4, dialog), 0, Qt::AlignHCenter);
    auto *text = label(message, 14, 400, palette::onSurface, dialog);
    text->setAlignment(Qt::AlignHCenter);
    text->setObjectName(QStringLiteral("message"));
    column->addWidget(text);
    dialog->setMaximumWidth(400);
    paintWhite(dialog);
    new RoundedCorners(dialog);
    placeOver(dialog, context);
    return dialog;
}

void LoadingDialog::dismiss(QWidget *context)
{
    QWidget *top = QApplication::activeModalWidget();
    auto *dialog = qobject_cast<QDialog *>(top);
    if (!dialog || !context || !isAbove(dialog, context->window()))
        return;
    if (auto *progress = qobject_cast<ProgressDialog *>(dialog))
        progress->reject();
    else
        dialog->done(QDialog::Rejected);
}

ProgressDialog *LoadingDialog::showProgress(QWidget *context, std::function<void()> onClose,
                                            std::function<void()> onRetry, LoadingDialogStateValue *state)
{
    auto *dialog = new ProgressDialog(std::move(onClose), std::move(onRetry), state,
                                      context ? context->window() : nullptr);
    placeOver(dialog, context);
    return dialog;
}

ProgressDialog *LoadingDialog::showRestartableProgress(QWidget *context, std::function<void()> onClose,
                                                       std::function<void()> onRestart, LoadingDialogStateValue *state)
{
    auto dialog = std::make_shared<QPointer<ProgressDialog>>();
    *dialog = showProgress(
        context, std::move(onClose),
        [dialog, onRestart = std::move(onRestart)] {
            // The failed dialog goes first (its close callback runs); the new run opens its own.
            if (*dialog)
                (*dialog)->reject();
            if (onRestart)
                onRestart();
        },
        state);
    return *dialog;
}

}  // namespace app::ui
