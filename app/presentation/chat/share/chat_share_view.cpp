/*
 * Shows a bottom panel with a copy and an export button while the cubit is in share mode, and
 * carries out both actions. Copying runs at once on the UI thread. Exporting goes through
 * coroutines: the format sheet calls back with a choice, a background job writes the file, and the
 * download service passes it on. The view can be destroyed during any of these waits, so each
 * coroutine takes a guard from m_scope at its start and checks it before touching members again.
 */
#include "app/presentation/chat/share/chat_share_view.h"

#include "app/core/services/download/download_service.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/background.h"
#include "app/core/utils/clipboard_util.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/chat/share/export_menu_view.h"
#include "app/presentation/chat/share/share_painted_button.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/kit_icons.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>

#include <exception>

namespace app {

namespace {

using ui::AppFonts;
namespace palette = ui::palette;

constexpr int kShadowHeight = 8;
constexpr int kItemIcon = 48;
constexpr int kItemLabelGap = 8;
constexpr int kItemLabelHeight = 17;
// 48 for the icon, 8 for the gap and 17 for the label make an item 64 by 73.
constexpr QSize kItemSize{64, kItemIcon + kItemLabelGap + kItemLabelHeight};

// Texts of the export coroutine, built outside it (g++ 12 and literals in coroutines).
QString shareNothingSelectedText() { return QStringLiteral("请先选择消息"); }
QString shareExportedText() { return QStringLiteral("导出成功"); }
QString shareExportFailedText(const QString &why) { return QStringLiteral("导出失败: ") + why; }

// The icon is centred, so 8 pixels stay free on each side, and a label too wide for the item is
// elided. The label is only painted, so it is also set as the accessible name for screen readers.
SharePaintedButton *shareMenuItem(const QString &label, const QString &icon, QWidget *parent)
{
    auto *item = new SharePaintedButton(kItemSize, [label, icon](QPainter &p, const QRect &r, bool down) {
        p.setOpacity(down ? 0.7 : 1.0);
        ui::KitIcons::paint(p, QRectF((r.width() - kItemIcon) / 2.0, 0, kItemIcon, kItemIcon), icon);
        p.setPen(QColor::fromRgba(palette::onSurface));
        p.setFont(AppFonts::font(12));
        p.drawText(QRectF(0, kItemIcon + kItemLabelGap, r.width(), kItemLabelHeight), Qt::AlignCenter,
                   p.fontMetrics().elidedText(label, Qt::ElideRight, r.width()));
    }, parent);
    item->setAccessibleName(label);
    return item;
}

}  // namespace

ChatShareView::ChatShareView(ChatShareCubit *cubit, QWidget *parent) : QWidget(parent), m_cubit(cubit)
{
    setObjectName(QStringLiteral("chatShareView"));
    setAttribute(Qt::WA_TranslucentBackground);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("chatSharePanel"));
    // The view itself is translucent, so the panel has to fill its own background.
    m_panel->setAutoFillBackground(true);
    QPalette panelPalette = m_panel->palette();
    panelPalette.setColor(QPalette::Window, QColor::fromRgba(palette::white));
    m_panel->setPalette(panelPalette);
    auto *row = new QHBoxLayout(m_panel);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(24);
    m_copy = shareMenuItem(QStringLiteral("复制文本"), QStringLiteral("assets/images/chat/chat_share_copy.png"), m_panel);
    m_copy->setObjectName(QStringLiteral("shareCopy"));
    m_export = shareMenuItem(QStringLiteral("导出文本"), QStringLiteral("assets/images/chat/chat_share_export.png"),
                             m_panel);
    m_export->setObjectName(QStringLiteral("shareExport"));
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
    row->addWidget(m_export, 0, Qt::AlignVCenter);
    row->addStretch(1);
    connect(m_copy, &QAbstractButton::clicked, this, &ChatShareView::handleCopy);
    connect(m_export, &QAbstractButton::clicked, this, &ChatShareView::handleExport);

    // Without a cubit the view stays hidden, as sync() shows it only for a live cubit in share
    // mode.
    if (cubit)
        connect(cubit, &StateHolder::changed, this, &ChatShareView::sync);
    placePanel();
    sync();
}

// Sits at the bottom edge: a view 600 high gives top 484 and height 116. A view lower than 116 is
// filled whole, from top 0.
QRect ChatShareView::panelRect() const
{
    return QRect(0, std::max(0, height() - kPanelHeight), width(), std::min(height(), kPanelHeight));
}

// For a view of 400 by 600 the square starts at (150, 250). A view without a size yet gets it at
// the origin, which avoids negative coordinates.
QRect ChatShareView::shareOrigin() const
{
    const QSize size(100, 100);
    if (width() <= 0 || height() <= 0)
        return QRect(QPoint(0, 0), size);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void ChatShareView::sync()
{
    setVisible(m_cubit && m_cubit->state().isShare);
}

void ChatShareView::placePanel()
{
    // The mask does not follow the size by itself, so this must run again on each resize, or
    // clicks would be taken at the old place.
    const QRect panel = panelRect();
    m_panel->setGeometry(panel);
    // Only the panel and its shadow are ours; the rest of the page stays clickable.
    setMask(QRegion(panel.adjusted(0, -kShadowHeight, 0, 0)));
}

void ChatShareView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

// Draws only the shadow, a strip 8 high fading upwards from the panel's top edge; the panel is a
// child and paints itself.
void ChatShareView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect panel = panelRect();
    QLinearGradient shadow(0, panel.top() - kShadowHeight, 0, panel.top());
    shadow.setColorAt(0, QColor::fromRgba(palette::transparent));
    shadow.setColorAt(1, ui::AppColors::black05());
    painter.fillRect(QRect(0, panel.top() - kShadowHeight, width(), kShadowHeight), shadow);
}

void ChatShareView::handleCopy()
{
    if (!m_cubit)
        return;
    // Share mode ends whether or not the clipboard took the text; the toast appears only on
    // success.
    const bool copied = ClipboardUtil::copyToClipboard(ChatExporter::plainText(m_cubit->getSelectedMessages()));
    m_cubit->closeShare();
    if (copied)
        ToastUtil::showInfo(QStringLiteral("复制成功"));
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle.
void ChatShareView::handleExport() { openExportSheet(); }

QCoro::Task<> ChatShareView::openExportSheet()
{
    const LifetimeScope::Guard guard = m_scope.guard();
    // The callback holds its own copy of the guard, since the sheet may report a choice after this
    // view is gone.
    auto *menu = new ExportMenuView([this, guard](ExportOption option) {
        if (guard)
            executeExport(option);
    });
    const QSize size = ExportMenuView::kSheetSize;
    co_await PlatformUtils::showPage(menu, size.width(), size.height());
}

QCoro::Task<> ChatShareView::executeExport(ExportOption option)
{
    const LifetimeScope::Guard guard = m_scope.guard();
    // Selection, folder and time are taken before the first wait, so the export works on what was
    // ticked at this moment.
    const QList<ChatMessage> messages = m_cubit ? m_cubit->getSelectedMessages() : QList<ChatMessage>();
    if (messages.isEmpty()) {
        ToastUtil::showInfo(shareNothingSelectedText());
        Q_EMIT exportFinished(false, QString());
        co_return;
    }
    const QString folder = m_exportFolder.isEmpty() ? QDir::tempPath() : m_exportFolder;
    const qint64 nowMs = m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();

    QString path;
    QString failure;
    try {
        // Captures values only, never this, so the job can finish even if the view is destroyed
        // meanwhile.
        QFuture<QString> writing = runInBackground([folder, nowMs, option, messages] {
            return ChatExporter::exportTo(folder, nowMs, option, messages);
        });
        path = co_await writing;
    } catch (const std::exception &error) {
        // Only the reason is kept here; the toast waits until the guard has been checked.
        failure = QString::fromUtf8(error.what());
    }
    if (!guard)
        co_return;
    // exportTo returns a path or throws, so an empty path means the export failed.
    if (path.isEmpty()) {
        ToastUtil::showInfo(shareExportFailedText(failure));
        Q_EMIT exportFinished(false, QString());
        co_return;
    }

    // Lives in the coroutine's frame and so lasts through the wait below.
    DownloadService downloads;
    const QRect origin = shareOrigin();
    // A failed hand-over has shown its own toast, a dismissed one shows nothing; either way
    // share mode stays on for another try.
    const ShareOutcome outcome = co_await downloads.shareFileChecked(path, origin);
    // Stands before the guard check because the unwanted file should go even when the view no
    // longer exists; the job needs only its copy of the path.
    if (outcome == ShareOutcome::dismissed)  // nobody took it
        runInBackground([path] { return QFile::remove(path); });
    if (!guard)
        co_return;
    const bool shared = outcome == ShareOutcome::shared;
    if (shared) {
        if (m_cubit)
            m_cubit->closeShare();
        ToastUtil::showInfo(shareExportedText());
    }
    // Unlike the failures above, this can report false together with a path: the file was written
    // but not shared.
    Q_EMIT exportFinished(shared, path);
}

}  // namespace app
