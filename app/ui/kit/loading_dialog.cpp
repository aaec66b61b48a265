#include "app/ui/kit/loading_dialog.h"

#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/icon_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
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

// The simple dialog's card: only the code that opened it closes it.
class SimpleLoadingDialog : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

void paintWhite(QWidget *w)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor::fromRgba(palette::white));
    w->setPalette(p);
}

// Over the routed pages, as the app's other dialogs, when the context is in their window.
QWidget *hostOf(QWidget *context)
{
    QWidget *root = PlatformUtils::rootWidget();
    if (context)
        return root && root->window() == context->window() ? root : context->window();
    return root ? root : QApplication::activeWindow();
}

// The card in the middle of the host at its own size, rounded with a thin edge that sets
// it off the pages beneath. Neither a press on the barrier nor Esc closes it by itself.
PageDialog *openOver(QWidget *context, QWidget *card)
{
    QWidget *host = hostOf(context);
    if (!host) {
        qWarning() << "[LoadingDialog] no window to show a dialog in";
        delete card;
        return nullptr;
    }
    auto *panel = new PageDialog(host, card, QSize(0, 0));  // sized to the card below
    panel->setDismissible(false);
    panel->setSizedToPage(true);
    panel->setCornerRadius(12);
    panel->setEdgeColor(QColor::fromRgba(palette::dialogEdge));
    panel->show();
    panel->raise();
    panel->focusFirst();
    return panel;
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
    : QWidget(parent)
    , m_onClose(std::move(onClose))
    , m_onRetry(std::move(onRetry))
    , m_state(state)
{
    paintWhite(this);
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
    if (!m_content)
        return;
    m_content->hide();
    m_content->setParent(nullptr);
    m_content->deleteLater();
    m_content = nullptr;
}

void ProgressDialog::rebuild()
{
    if (m_finished || !m_state)
        return;
    clearContent();
    const LoadingDialogState &s = m_state->value();
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_layout->addWidget(m_content);
    QWidget *start = nullptr;  // where the keyboard goes

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *title = label(s.title, 18, 600, palette::ink, m_content);
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title, 1);
    CloseSymbol *close = s.isLoading ? new CloseSymbol([this] { finish(); }, m_content) : nullptr;
    if (close)
        header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addSpacing(16);

    if (s.isLoading) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new CircularProgress(20, 2, m_content));
        auto *message = label(s.message, 14, 400, palette::onSurface, m_content);
        message->setObjectName(QStringLiteral("message"));
        row->addWidget(message, 1);
        column->addLayout(row);
        column->addSpacing(12);
        column->addWidget(label(QStringLiteral("此操作可能需要较长时间。您可以关闭此窗口继续其他操作，系统会在后台完成保存。"),
                                  12, 400, palette::dialogNote, m_content));
        column->addSpacing(16);
        auto *bar = new QProgressBar(m_content);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        column->addWidget(bar);
        start = close;
    } else if (s.isSuccess) {
        column->addWidget(new IconView(QStringLiteral("check_circle"), 48, QColor::fromRgba(palette::successGreen), m_content),
                            0, Qt::AlignHCenter);
        column->addSpacing(16);
        auto *message = label(s.successMessage.value_or(QStringLiteral("操作完成！")), 14, 400, palette::onSurface, m_content);
        message->setObjectName(QStringLiteral("message"));
        message->setAlignment(Qt::AlignHCenter);
        column->addWidget(message);
        // The guard is this dialog: one the user closed meanwhile is never touched.
        QTimer::singleShot(autoCloseDelayMs, this, [this] {
            if (!m_finished && isVisible())
                finish();
        });
    } else if (s.errorMessage) {
        column->addWidget(new IconView(QStringLiteral("error_outline"), 48, QColor::fromRgba(palette::errorSymbol), m_content),
                            0, Qt::AlignHCenter);
        column->addSpacing(16);
        auto *message = label(*s.errorMessage, 14, 400, palette::errorText, m_content);
        message->setObjectName(QStringLiteral("message"));
        message->setAlignment(Qt::AlignHCenter);
        column->addWidget(message);

        column->addSpacing(20);
        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(0, 0, 0, 0);
        actions->addStretch(1);
        auto *retry = new QPushButton(QStringLiteral("重试"), m_content);
        retry->setObjectName(QStringLiteral("retryButton"));
        retry->setFlat(true);
        retry->setEnabled(bool(m_onRetry));
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_onRetry)
                m_onRetry();
        });
        auto *close = new QPushButton(QStringLiteral("关闭"), m_content);
        close->setObjectName(QStringLiteral("dismissButton"));
        close->setFlat(true);
        connect(close, &QPushButton::clicked, this, [this] { finish(); });
        actions->addWidget(retry);
        actions->addWidget(close);
        column->addLayout(actions);
        // The keyboard starts on the default: another try while there is one.
        for (QPushButton *b : {retry, close})
            addFocusRingLayer(b, 4);
        start = retry->isEnabled() ? retry : close;
    }
    // Shown now, not when the layout gets to it: the keyboard can go to its controls at once.
    m_content->show();
    if (start) {
        startFocusOn(start);
        start->setFocus(Qt::OtherFocusReason);
    }
}

bool ProgressDialog::closesByItself() const
{
    return !m_finished && m_state && m_state->value().isSuccess;
}

bool ProgressDialog::markFinished()
{
    if (m_finished)
        return false;
    m_finished = true;
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    return true;
}

void ProgressDialog::closePanel()
{
    if (!PageDialog::pop(this))
        hide();
}

void ProgressDialog::finish()
{
    if (!markFinished())
        return;
    auto onClose = m_onClose;
    closePanel();
    if (onClose)
        onClose();
}

void ProgressDialog::reject()
{
    if (markFinished()) {
        auto onClose = m_onClose;
        if (onClose)
            onClose();
    }
    closePanel();
}

void ProgressDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    reject();
}

QWidget *LoadingDialog::showLoading(QWidget *context, const QString &message)
{
    auto *dialog = new SimpleLoadingDialog;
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
    return openOver(context, dialog) ? dialog : nullptr;
}

void LoadingDialog::dismiss(QWidget *context)
{
    QWidget *host = context ? hostOf(context) : nullptr;
    if (!host)
        return;
    // Children lie in their stacking order: the last is on top.
    const QObjectList &children = host->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto *panel = qobject_cast<PageDialog *>(*it);
        if (!panel || panel->isHidden())
            continue;
        if (auto *progress = qobject_cast<ProgressDialog *>(panel->page())) {
            progress->reject();
            return;
        }
        if (dynamic_cast<SimpleLoadingDialog *>(panel->page())) {
            panel->finish(std::nullopt);
            return;
        }
    }
}

ProgressDialog *LoadingDialog::showProgress(QWidget *context, std::function<void()> onClose,
                                            std::function<void()> onRetry, LoadingDialogStateValue *state)
{
    auto *dialog = new ProgressDialog(std::move(onClose), std::move(onRetry), state);
    PageDialog *panel = openOver(context, dialog);
    if (!panel)
        return nullptr;
    // Every way back leaves it through its own close; a press beside it does nothing.
    panel->setOnEscape([dialog] { dialog->reject(); });
    // It opens with the keyboard on its default, which Enter and Space press: the ring shows
    // there from the start, however it was opened.
    showRingOnFocus(panel);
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
