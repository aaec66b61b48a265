/*
 * Shows what a link points at and lets the user download, share, copy or open it in a browser. The
 * buttons call the cubit or the service, and every cubit change comes back through render(), which
 * sets all widgets from the whole state. Beyond that state the screen remembers the last error
 * shown and whether sharing was already offered, so repeated states do not repeat a toast or a
 * dialog. The url opener and the share offer are process-wide hooks that replace the default
 * behaviour for all instances.
 */
#include "app/presentation/knowledge/link_preview_screen.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/clipboard_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/di/service_locator.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/login/login_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace app {

namespace {

// A function-local static, created on first use and returned by reference so that setUrlOpener()
// can replace it. The default hands the url to the desktop.
LinkPreviewScreen::UrlOpener &urlOpener()
{
    static LinkPreviewScreen::UrlOpener open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return open;
}

// Empty by default, which makes offerShare() build its own dialog.
std::function<void(LinkPreviewScreen *)> &shareOffer()
{
    static std::function<void(LinkPreviewScreen *)> offer;
    return offer;
}

// `icon` is the middle part of an image name: "pdf" becomes resource_pdf_icon.png in
// LinkFileTile::paintEvent(). The colour is used there at low opacity behind it.
struct LinkKindLook {
    const char *icon;
    QRgb colour;
};

// No type, as before the metadata arrives, looks the same as an unknown one. Listing every
// enumerator without a default lets the compiler warn when a new type is added.
LinkKindLook linkKindLook(std::optional<download::FileType> type)
{
    switch (type.value_or(download::FileType::unknown)) {
    case download::FileType::image:
        return {"pic", 0xFF2196F3};
    case download::FileType::video:
        return {"vedio", 0xFF7A5AF8};
    case download::FileType::audio:
        return {"voice", 0xFFF79009};
    case download::FileType::pdf:
        return {"pdf", 0xFFF04438};
    case download::FileType::document:
        return {"txt", 0xFF667085};
    case download::FileType::archive:
        return {"default", 0xFF8D6E63};
    case download::FileType::unknown:
        break;
    }
    return {"default", 0xFFBDBDBD};
}

// A cubit registered with the locator takes precedence; otherwise the screen gets one with a
// download service of its own.
std::unique_ptr<LinkPreviewCubit> previewHolder()
{
    if (serviceLocator().isRegistered<LinkPreviewCubit>())
        return serviceLocator().make<LinkPreviewCubit>();
    return std::make_unique<LinkPreviewCubit>(std::make_shared<DownloadService>());
}

// `main` picks the filled look with white text; the other buttons are white with dark text.
BusyButton *previewButton(const QString &text, bool main)
{
    auto *button = new BusyButton(text);
    button->setFixedHeight(48);
    button->setIconSize(QSize(18, 18));
    if (main)
        button->setPrimary(true);
    button->setColours(QColor::fromRgba(main ? ui::palette::gradientEnd : ui::palette::white),
                       QColor::fromRgba(main ? ui::palette::white : ui::palette::ink));
    return button;
}

}  // namespace

// ---- LinkFileTile ----

LinkFileTile::LinkFileTile(QWidget *parent) : QWidget(parent) { setFixedSize(72, 72); }

// Just stores the type and asks for a repaint; the icon and colour are looked up while painting.
void LinkFileTile::setType(std::optional<download::FileType> type)
{
    m_type = type;
    update();
}

void LinkFileTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const LinkKindLook look = linkKindLook(m_type);
    QColor back = QColor::fromRgba(look.colour);
    // The tile is filled with a tenth of the kind's colour so that the icon stands out on it.
    back.setAlphaF(0.1f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(path, back);
    // 32 by 36 at (20, 18) is centred in the fixed 72 by 72 tile, so the numbers have to change
    // together with that size.
    ui::KitIcons::paint(p, QRectF(20, 18, 32, 36),
                        QStringLiteral("assets/images/resource/resource_%1_icon.png").arg(QLatin1String(look.icon)));
}

// ---- LinkAddressRow ----

LinkAddressRow::LinkAddressRow(QString url, QWidget *parent) : QWidget(parent), m_url(std::move(url))
{
    // Strong focus makes the row reachable by Tab as well as by click, which keyPressEvent()
    // relies on.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    setAccessibleName(QStringLiteral("复制链接"));
    // The painted address may be cut short, so the tooltip carries it in full.
    setToolTip(m_url);
    // The ring's radius of 10 is the same as that of the background drawn in paintEvent().
    ui::addFocusRingLayer(this, 10);
}

void LinkAddressRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, QColor::fromRgba(ui::palette::fieldFill));
    const QColor symbol = QColor::fromRgba(ui::palette::textGrey);
    ui::KitIcons::paint(p, QRectF(12, 13, 18, 18), QStringLiteral("knowledge_link"), symbol);
    ui::KitIcons::paint(p, QRectF(width() - 30, 13, 18, 18), QStringLiteral("knowledge_copy"), symbol);
    const QFont font = ui::AppFonts::font(13);
    p.setFont(font);
    p.setPen(QColor::fromRgba(ui::palette::secondaryText));
    // Leaves 40 px on each side for the icons. At a width of 300 the text runs from 40 to 260, and
    // the copy icon starts at 270.
    const QRectF text(40, 0, width() - 80, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(m_url, Qt::ElideRight, text.width()));
}

// Dragging off the row before letting go does not count as a click.
void LinkAddressRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// Return, the keypad's Enter and Space act like a click; other keys go on to the default handling.
void LinkAddressRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- LinkProgressBar ----

LinkProgressBar::LinkProgressBar(QWidget *parent) : QWidget(parent) { setFixedHeight(6); }

// Values outside 0 to 1 are clamped, for example when more bytes arrive than the announced total.
// An unchanged fraction returns early and saves a repaint, since render() calls this on every
// state.
void LinkProgressBar::setFraction(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    update();
}

void LinkProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ui::palette::progressTrack));
    p.drawRoundedRect(QRectF(rect()), 3, 3);
    if (m_fraction > 0) {
        p.setBrush(QColor::fromRgba(ui::palette::primary));
        // The filled part is at least 6 px wide, twice the corner radius, so its ends stay round:
        // 1% of 300 px would be 3 and is drawn as 6. At 0 nothing is drawn.
        p.drawRoundedRect(QRectF(0, 0, std::max(6.0, width() * m_fraction), height()), 3, 3);
    }
}

// ---- LinkPreviewScreen ----

LinkPreviewScreen::LinkPreviewScreen(QString url, std::unique_ptr<LinkPreviewCubit> cubit, QWidget *parent)
    : QWidget(parent), m_url(std::move(url)), m_cubit(cubit ? std::move(cubit) : previewHolder())
{
    // Builds the whole page once; later changes go through render(). Without a cubit passed in,
    // previewHolder() supplies one.
    setObjectName(QStringLiteral("linkPreviewScreen"));
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ui::CustomBgView(page, QStringLiteral("assets/images/page_bg.png"),
                                          QColor::fromRgba(ui::palette::pageBackgroundLight)));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ui::CustomNavigationBar::Options bar;
    bar.title = QStringLiteral("链接预览");
    bar.backButtonType = ui::BackButtonType::circle;
    auto *navigation = new ui::CustomNavigationBar(bar);
    column->addWidget(navigation);
    // The back key runs the same goBack() as the navigation bar.
    ui::takeBackKey(this, [navigation] { navigation->goBack(); });

    // The order of adding matters: render() selects the waiting page as index 0 and the content as
    // index 1.
    m_stack = new QStackedLayout;
    auto *waiting = new QWidget;
    auto *waitingColumn = new QVBoxLayout(waiting);
    m_spinner = new ui::CircularProgress(36, 3);
    waitingColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    useThinScrollBars(scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(20, 12, 20, 24);
    body->setSpacing(16);

    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("linkFileCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the white background and rounded corners to the card itself, so its
    // child widgets do not inherit them.
    card->setStyleSheet(QStringLiteral("#linkFileCard { background: white; border-radius: 16px; }"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 24, 20, 20);
    cardColumn->setSpacing(12);
    m_tile = new LinkFileTile;
    cardColumn->addWidget(m_tile, 0, Qt::AlignHCenter);
    m_name = frameLabel(QString(), 18, 600, ui::palette::ink, true);
    m_name->setAlignment(Qt::AlignCenter);
    // The name comes from the link's metadata; plain text stops QLabel from interpreting any
    // markup in it.
    m_name->setTextFormat(Qt::PlainText);
    cardColumn->addWidget(m_name);
    m_meta = frameLabel(QString(), 14, 400, ui::palette::textGrey);
    m_meta->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(m_meta);
    auto *address = new LinkAddressRow(m_url);
    // The toast confirms the copy only when the clipboard call reports success.
    connect(address, &LinkAddressRow::clicked, this, [this] {
        if (ClipboardUtil::copyToClipboard(m_url))
            ToastUtil::showSuccess(QStringLiteral("链接已复制"));
    });
    cardColumn->addWidget(address);
    body->addWidget(card);

    // The progress block is built up front, and render() shows it only during a download.
    m_progress = new QWidget;
    m_progress->setObjectName(QStringLiteral("linkProgress"));
    m_progress->setAttribute(Qt::WA_StyledBackground);
    m_progress->setStyleSheet(QStringLiteral("#linkProgress { background: white; border-radius: 16px; }"));
    auto *progressColumn = new QVBoxLayout(m_progress);
    progressColumn->setContentsMargins(20, 16, 20, 16);
    progressColumn->setSpacing(10);
    auto *progressHead = new QHBoxLayout;
    progressHead->addWidget(frameLabel(QStringLiteral("正在下载..."), 14, 500, ui::palette::ink));
    progressHead->addStretch();
    m_percent = frameLabel(QString(), 14, 600, ui::palette::primary);
    progressHead->addWidget(m_percent);
    progressColumn->addLayout(progressHead);
    m_bar = new LinkProgressBar;
    progressColumn->addWidget(m_bar);
    m_cancel = new TextLink(QStringLiteral("取消下载"), QColor::fromRgba(ui::palette::textGrey), 13);
    progressColumn->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &TextLink::clicked, this, [this] { m_cubit->cancelDownload(); });
    body->addWidget(m_progress);

    m_download = previewButton(QStringLiteral("下载文件"), true);
    m_download->setIcon(QIcon(ui::KitIcons::pixmap(QStringLiteral("knowledge_download"), QSizeF(18, 18), 2, Qt::white)));
    m_download->setSpinnerColour(Qt::white);
    m_share = previewButton(QStringLiteral("分享文件"), false);
    m_share->setIcon(QIcon(ui::KitIcons::pixmap(QStringLiteral("knowledge_share"), QSizeF(18, 18), 2,
                                                QColor::fromRgba(ui::palette::ink))));
    m_copy = previewButton(QStringLiteral("复制链接"), false);
    m_copy->setIcon(QIcon(ui::KitIcons::pixmap(QStringLiteral("knowledge_copy"), QSizeF(18, 18), 2,
                                               QColor::fromRgba(ui::palette::ink))));
    m_browser = previewButton(QStringLiteral("在浏览器打开"), false);
    m_browser->setIcon(QIcon(ui::KitIcons::pixmap(QStringLiteral("knowledge_browser"), QSizeF(18, 18), 2,
                                                  QColor::fromRgba(ui::palette::ink))));
    for (BusyButton *button : {m_download, m_share, m_copy, m_browser})
        body->addWidget(button);
    body->addStretch(1);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_download, &QAbstractButton::clicked, this, [this] { m_cubit->downloadFile(m_url); });
    // The button's rectangle on the screen is the anchor for sharing; the middle of the screen
    // stands in when the button has no valid size.
    connect(m_share, &QAbstractButton::clicked, this, [this] {
        const QRect anchor(m_share->mapToGlobal(QPoint(0, 0)), m_share->size());
        offerShare(anchor.isValid() ? anchor : screenMiddle());
    });
    connect(m_copy, &QAbstractButton::clicked, this, [this] { DownloadService::copyLink(m_url); });
    connect(m_browser, &QAbstractButton::clicked, this, [this] { openInBrowser(); });
    m_stack->addWidget(scroll);
    column->addLayout(m_stack, 1);

    // Connected before loading starts, because loadLinkMetadata() changes the state before its
    // first await and that change has to reach render(). The direct render() call fills the
    // widgets from the initial state.
    connect(m_cubit.get(), &StateHolder::changed, this, &LinkPreviewScreen::render);
    render();
    m_cubit->loadLinkMetadata(m_url);
}

// The screen owns the cubit and closes it here, before the members are destroyed.
LinkPreviewScreen::~LinkPreviewScreen() { m_cubit->close(); }

void LinkPreviewScreen::setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

void LinkPreviewScreen::setShareOffer(std::function<void(LinkPreviewScreen *)> offer) { shareOffer() = std::move(offer); }

// Returns whether the opener accepted the address. A refused address, an opener set to empty and
// an opener that fails all give the same toast and false.
bool LinkPreviewScreen::openInBrowser()
{
    // Strict parsing makes a malformed address invalid instead of having Qt repair it.
    const QUrl url(m_url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web addresses leave for the browser: a file: or custom scheme would run locally.
    const bool web = url.isValid() && !url.host().isEmpty() &&
                     (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (!web || !urlOpener() || !urlOpener()(url)) {
        ToastUtil::showError(QStringLiteral("无法打开链接"));
        return false;
    }
    return true;
}

// A tiny anchor for when no button was pressed. On a 1920 by 1080 screen at the origin the centre
// is (959, 539), which gives a 2 by 2 rectangle at (958, 538).
QRect LinkPreviewScreen::screenMiddle() const
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a 1 by 1 rectangle still gives callers a valid anchor.
    if (!screen)
        return QRect(0, 0, 1, 1);
    const QPoint middle = screen->geometry().center();
    return QRect(middle.x() - 1, middle.y() - 1, 2, 2);
}

// Used both by the share button and by render() after a download. The count goes up on each call,
// even when nothing is shown.
void LinkPreviewScreen::offerShare(QRect anchor)
{
    ++m_shareOffers;
    // A hook set from outside takes over completely, before the result is even looked at.
    if (shareOffer()) {
        shareOffer()(this);
        return;
    }
    // Copied out of the state, which may change while the dialog is open. Without a saved file
    // there is nothing to share, and no dialog appears.
    const std::optional<DownloadResult> result = m_cubit->state().downloadResult;
    if (!result || result->filePath.isEmpty())
        return;
    auto *dialog = new QWidget;
    fillBackground(dialog, ui::palette::white);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    auto *tick = new QLabel;
    tick->setPixmap(ui::KitIcons::pixmap(QStringLiteral("check_circle"), QSizeF(22, 22), devicePixelRatioF(),
                                         QColor::fromRgba(ui::palette::successGreen)));
    head->addWidget(tick);
    head->addWidget(frameLabel(QStringLiteral("下载完成"), 16, 600, ui::palette::titleText), 1);
    column->addLayout(head);
    column->addWidget(frameLabel(QStringLiteral("文件下载成功，是否立即分享？"), 14, 400, ui::palette::textGrey, true), 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new BusyButton(QStringLiteral("取消"));
    auto *share = new BusyButton(QStringLiteral("分享"));
    cancel->setColours(Qt::transparent, QColor::fromRgba(ui::palette::onSurface));
    share->setColours(Qt::transparent, QColor::fromRgba(ui::palette::primary));
    for (BusyButton *b : {cancel, share}) {
        b->setFixedSize(72, 36);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // The dialog can outlast this screen, so the share handler checks this guarded pointer before
    // it uses the cubit.
    QPointer<LinkPreviewScreen> self(this);
    connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { PageDialog::pop(dialog); });
    // The path and anchor are captured by value, so a later download does not change what this
    // dialog shares. The dialog is closed first, and then sharing starts.
    connect(share, &QAbstractButton::clicked, dialog, [dialog, self, anchor, path = result->filePath] {
        PageDialog::pop(dialog);
        if (self)
            self->m_cubit->service()->shareFile(path, anchor);
    });
    // Nothing awaits the task, because the two button handlers already do all that follows from
    // the answer.
    [[maybe_unused]] QCoro::Task<std::optional<QVariant>> shown = PlatformUtils::showPage(dialog, 320, 170);
}

// Sets every widget from the current state, so it can run any number of times and in any order of
// changes. Only the error toast and the share offer at the end depend on what was shown before.
void LinkPreviewScreen::render()
{
    const LinkPreviewState &s = m_cubit->state();
    // The spinner covers the content only while metadata loads. After a failed load the content
    // appears with placeholder texts, and the download button still works.
    m_stack->setCurrentIndex(s.isLoading ? 0 : 1);
    m_tile->setType(s.metadata ? std::optional(s.metadata->fileType) : std::nullopt);
    const QString name = s.metadata ? s.metadata->fileName : QString();
    m_name->setText(name.isEmpty() ? QStringLiteral("未知文件") : name);
    m_meta->setText((s.metadata ? s.metadata->formattedFileSize() : QStringLiteral("未知大小")) + QStringLiteral(" • ") +
                    linkKindName(s.metadata ? s.metadata->fileType : download::FileType::unknown));
    const bool downloading = s.isDownloading();
    m_progress->setVisible(downloading);
    m_percent->setText(linkPercentText(s));
    // percent() runs from 0 to 100 while the bar takes 0 to 1, so 75 becomes 0.75.
    m_bar->setFraction(s.percent() / 100.0);
    m_download->setText(downloading ? QStringLiteral("下载中...") : QStringLiteral("下载文件"));
    m_download->setBusy(downloading, true);
    m_download->setEnabled(!downloading);
    // Sharing needs both a completed status and a result, since the path to share comes from the
    // result.
    m_share->setVisible(s.isCompleted() && s.downloadResult.has_value());
    m_copy->setEnabled(!downloading);
    m_browser->setEnabled(!downloading);

    // Each message once, however many states carry it.
    if (s.errorMessage != m_shownError) {
        // A cleared error is remembered too. Starting a new download clears it, so the same
        // failure on a retry is shown again.
        m_shownError = s.errorMessage;
        if (s.errorMessage && !s.errorMessage->isEmpty())
            ToastUtil::showError(*s.errorMessage);
    }
    // A new download makes the offer available again for its own result.
    if (downloading)
        m_offered = false;
    if (s.isCompleted() && s.autoShare && !m_offered) {
        // Set before the offer is made, so another state that arrives while the dialog opens does
        // not open a second one. The state keeps its completed status and autoShare afterwards,
        // and this flag alone stops the repeat.
        m_offered = true;
        offerShare(screenMiddle());
    }
}

}  // namespace app
