/*
 * Builds the update notice and decides what a press of its buttons leads to.
 * showVersionUpdateDialog() creates the widget, hands it to PlatformUtils::showPage() and waits
 * there until the page is closed. The constructor lays out a fixed header, a scrolling body and a
 * button row, all from the version data it was given. A press on the update button goes through
 * onUpdate(), which checks the address with isLaunchable() before the replaceable opener gets it.
 * That opener is one shared value for the whole process, not one per dialog.
 */
#include "app/presentation/frame/version_update_dialog.h"

#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/frame/main_page_cubit.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include "app/ui/kit/focus_ring.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace app {
namespace {

// Returns a reference to a function-local static, so setUrlOpener() can assign through it and
// onUpdate() sees the new function at its next press, even in a dialog already open.
VersionUpdateDialog::UrlOpener &opener()
{
    static VersionUpdateDialog::UrlOpener open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return open;
}

// An 8 by 8 bullet, painted by hand as a filled circle in the primary colour. Antialiasing matters
// at this size, as the edge would look jagged without it.
class BulletDot : public QWidget {
public:
    explicit BulletDot(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ui::palette::primary));
        p.drawEllipse(rect());
    }
};

}  // namespace

void VersionUpdateDialog::setUrlOpener(UrlOpener open) { opener() = std::move(open); }

bool VersionUpdateDialog::isLaunchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

VersionUpdateDialog::VersionUpdateDialog(PcVersionResponse latestVersion, QString currentVersion, QWidget *parent)
    : QWidget(parent), m_version(std::move(latestVersion)), m_current(std::move(currentVersion))
{
    setObjectName(QStringLiteral("versionUpdateDialog"));
    fillBackground(this, ui::palette::white);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel *header = frameLabel(QStringLiteral("检测到新版本"), 16, 700, ui::palette::onSurface);
    header->setAlignment(Qt::AlignCenter);
    header->setContentsMargins(24, 24, 24, 24);
    column->addWidget(header);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(24, 0, 24, 0);
    body->setSpacing(0);
    QLabel *line = frameLabel(versionLine(), 12, 400, ui::palette::textGrey, true);
    line->setObjectName(QStringLiteral("versionLine"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    body->addWidget(line);
    body->addSpacing(16);
    // Each release note becomes one row. The 12 below each row is the gap between notes, which is
    // why the column's own spacing is 0.
    for (const QString &note : releaseNoteLines(m_version.updateContent)) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 12);
        row->setSpacing(8);
        auto *dotBox = new QVBoxLayout;
        // Lowers the dot to sit beside the first line of text: 5 above plus half of its 8 puts its
        // centre 9 pixels below the row's top. The stretch under it keeps it there when the note
        // wraps onto more lines.
        dotBox->setContentsMargins(0, 5, 0, 0);
        dotBox->addWidget(new BulletDot);
        dotBox->addStretch();
        row->addLayout(dotBox);
        QLabel *text = frameLabel(note, 12, 400, ui::palette::onSurface, true);
        text->setObjectName(QStringLiteral("releaseNote"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(text, 1);
        body->addLayout(row);
    }
    // Takes up the spare height, so that a few short notes stay at the top instead of spreading
    // out.
    body->addStretch();

    m_body = new QScrollArea;
    m_body->setWidget(content);
    // The content follows the viewport's width, which lets the labels wrap; that is why no
    // horizontal scroll bar is needed.
    m_body->setWidgetResizable(true);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->viewport()->setAutoFillBackground(false);
    // Long notes scroll by keys, so the notes show the ring while they have them.
    ui::addFocusRingLayer(m_body, 8);
    column->addWidget(m_body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 24, 24, 24);
    buttons->setSpacing(0);
    buttons->addStretch();
    // A missing forceUpdate counts as false and gives a cancel button. For a forced update
    // m_cancel stays null, so callers of cancelButton() must check it.
    if (!m_version.forceUpdate.value_or(false)) {
        m_cancel = new FrameButton(QStringLiteral("取消"),
                                   {.fill = QColor::fromRgba(ui::palette::closeButtonFill),
                                    .text = QColor::fromRgba(ui::palette::onSurface)});
        m_cancel->setFixedSize(88, 36);
        connect(m_cancel, &QPushButton::clicked, this, [this] { PageDialog::pop(this); });
        buttons->addWidget(m_cancel);
        buttons->addSpacing(16);
    }
    m_update = new FrameButton(QStringLiteral("立即更新"),
                               {.fill = QColor::fromRgba(ui::palette::primary), .text = QColor::fromRgba(ui::palette::white)});
    m_update->setObjectName(QStringLiteral("updateButton"));
    m_update->setFixedSize(88, 36);
    connect(m_update, &QPushButton::clicked, this, [this] { onUpdate(); });
    buttons->addWidget(m_update);
    column->addLayout(buttons);
}

QString VersionUpdateDialog::versionLine() const
{
    // Gives for example "1.2.0 → 1.3.0"; when the response has no version, the text ends after the
    // arrow.
    return m_current + QStringLiteral(" → ") + m_version.version.value_or(QString());
}

// An empty address does nothing and leaves the dialog open. An address that is not launchable, or
// that the opener reports as not opened, closes it.
void VersionUpdateDialog::onUpdate()
{
    const QString address = m_version.downloadUrl.value_or(QString());
    if (address.isEmpty())
        return;
    const QUrl url(address);
    if (isLaunchable(url) && opener()(url))
        return;  // stays open: a forced update must not go away
    PageDialog::pop(this);
}

// The barrier flag is passed on as given and is not derived from forceUpdate, so a caller showing
// a forced update has to pass false itself.
QCoro::Task<> showVersionUpdateDialog(bool barrierDismissible, PcVersionResponse latestVersion)
{
    auto *dialog = new VersionUpdateDialog(std::move(latestVersion), currentVersionText());
    co_await PlatformUtils::showPage(dialog, VersionUpdateDialog::kWidth, VersionUpdateDialog::kHeight,
                                     barrierDismissible);
}

}  // namespace app
