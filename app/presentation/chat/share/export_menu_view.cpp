/*
 * Builds the whole sheet once in the constructor; afterwards only the chosen option changes. A
 * tile click goes through select(), which requests a repaint, and each tile's paint function
 * compares its option with m_selected at that moment, so no tile stores a chosen flag. The close
 * mark and the export button both end in dismiss(), but only confirm() goes on to call the
 * callback. Tiles carry object names derived from their option, which is how tile() finds them
 * again.
 */
#include "app/presentation/chat/share/export_menu_view.h"

#include "app/core/utils/page_dialog.h"
#include "app/presentation/chat/share/share_painted_button.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/kit_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace app {

namespace {

using ui::AppFonts;
namespace palette = ui::palette;

// Three tiles and two gaps take 3 * 106 + 2 * 12 = 342 of the 358 that the padding leaves in a 390
// wide sheet, so the row fits without scrolling. In height the parts add up to 20 + 32 + 16 + 100
// + 24 + 46 + 24 = 262 of 266.
constexpr QSize kTileSize{106, 100};
constexpr int kTileGap = 12;
constexpr int kTileRadius = 12;
constexpr int kTileIcon = 36;
constexpr int kSheetPadding = 16;
constexpr int kCloseSize = 28;
constexpr int kConfirmHeight = 46;

struct TileInfo {
    ExportOption option;
    QString label;
    QString icon;
};

QList<TileInfo> exportTiles()
{
    return {{ExportOption::word, QStringLiteral("Word文档"), QStringLiteral("assets/images/resource/resource_word_icon.png")},
            {ExportOption::pdf, QStringLiteral("PDF文件"), QStringLiteral("assets/images/resource/resource_pdf_icon.png")},
            {ExportOption::txt, QStringLiteral("TXT文件"), QStringLiteral("assets/images/resource/resource_txt_icon.png")}};
}

// The constructor sets this name and tile() searches for it, so both must use this function, and
// two options must not share an extension.
QString exportTileName(ExportOption option) { return QStringLiteral("exportTile_") + exportExtension(option); }

}  // namespace

ExportMenuView::ExportMenuView(std::function<void(ExportOption)> onExport, QWidget *parent)
    : QWidget(parent), m_onExport(std::move(onExport))
{
    setObjectName(QStringLiteral("exportMenuView"));
    // Qt no longer clears the background before painting, so paintEvent() has to cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSheetPadding, 20, kSheetPadding, 24);
    column->setSpacing(0);

    // Header: the title centred over the full width, the close mark at the right.
    auto *header = new QWidget(this);
    header->setFixedHeight(32);
    auto *title = new QLabel(QStringLiteral("导出为"), header);
    title->setFont(AppFonts::font(16, 600));
    title->setAlignment(Qt::AlignCenter);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, QColor::fromRgba(palette::titleText));
    title->setPalette(titlePalette);
    auto *headerRow = new QHBoxLayout(header);
    // The left margin equals the close button's width and so balances it: in a 358 wide header the
    // title spans 28 to 330, whose centre, 179, is that of the header.
    headerRow->setContentsMargins(kCloseSize, 0, 0, 0);
    headerRow->setSpacing(0);
    headerRow->addWidget(title, 1);
    auto *close = new SharePaintedButton(QSize(kCloseSize, kCloseSize), [](QPainter &p, const QRect &r, bool down) {
        p.setPen(Qt::NoPen);
        QColor fill = QColor::fromRgba(palette::closeButtonFill);
        p.setBrush(down ? fill.darker(110) : fill);
        p.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
        // An inset of 7 on each side leaves a 14 pixel symbol in the 28 pixel circle.
        ui::KitIcons::paint(p, QRectF(r).adjusted(7, 7, -7, -7), QStringLiteral("close"),
                            QColor::fromRgba(palette::closeSymbol));
    }, header);
    // A radius of half the side turns the focus ring into a circle around the round button.
    close->setRingShape(kCloseSize / 2.0);
    close->setObjectName(QStringLiteral("exportClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    connect(close, &QAbstractButton::clicked, this, &ExportMenuView::dismiss);
    headerRow->addWidget(close, 0, Qt::AlignVCenter);
    m_close = close;
    column->addWidget(header);
    column->addSpacing(16);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Only its tiles are stops; it brings the one Tab reaches into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFixedHeight(kTileSize.height());
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // QScrollArea::setWidget() switches on the row's background fill, and the row inherits this
    // palette, so white here keeps it the same colour as the sheet.
    QPalette sheetPalette = scroll->palette();
    sheetPalette.setColor(QPalette::Window, QColor::fromRgba(palette::white));
    sheetPalette.setColor(QPalette::Base, QColor::fromRgba(palette::white));
    scroll->setPalette(sheetPalette);
    // Created without a parent because setWidget() below takes ownership.
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(kTileGap);
    for (const TileInfo &info : exportTiles()) {
        const ExportOption option = info.option;
        // The info is captured by value: the list it comes from ends with the loop, while the
        // paint function lives as long as the tile.
        auto *tile = new SharePaintedButton(kTileSize, [this, info](QPainter &p, const QRect &r, bool) {
            const bool chosen = m_selected == info.option;
            // The 2 pixel pen is centred on the box's edge, so an inset of 1 keeps the whole
            // border inside the widget.
            const QRectF box = QRectF(r).adjusted(1, 1, -1, -1);
            p.setPen(chosen ? QPen(QColor::fromRgba(palette::exportTileBorder), 2) : QPen(Qt::NoPen));
            p.setBrush(QColor::fromRgba(chosen ? palette::exportTileSelected : palette::barBackground));
            p.drawRoundedRect(box, kTileRadius, kTileRadius);
            // Centres the icon, a gap of 8 and a label 18 high as one block: (100 - 36 - 8 - 18) /
            // 2 = 19, which puts the icon at 19 to 55 and the label at 63 to 81.
            const qreal top = (r.height() - kTileIcon - 8 - 18) / 2.0;
            ui::KitIcons::paint(p, QRectF((r.width() - kTileIcon) / 2.0, top, kTileIcon, kTileIcon), info.icon);
            p.setPen(QColor::fromRgba(palette::onSurface));
            p.setFont(AppFonts::font(13));
            p.drawText(QRectF(4, top + kTileIcon + 8, r.width() - 8, 18), Qt::AlignCenter,
                       p.fontMetrics().elidedText(info.label, Qt::ElideRight, r.width() - 8));
        }, row);
        // Inside the chosen tile's border, which would hide a ring on its edge.
        tile->setRingShape(kTileRadius - 3, 3);
        tile->setObjectName(exportTileName(option));
        tile->setAccessibleName(info.label);
        connect(tile, &QAbstractButton::clicked, this, [this, option] { select(option); });
        rowLayout->addWidget(tile);
        m_tiles.append(tile);
    }
    rowLayout->addStretch(1);
    scroll->setWidget(row);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll);
    column->addSpacing(24);

    auto *confirm = new ui::PrimaryButton(QStringLiteral("导出"), this);
    confirm->setFont(AppFonts::font(16, 600));
    confirm->setFixedHeight(kConfirmHeight);
    confirm->setObjectName(QStringLiteral("exportConfirm"));
    confirm->setAccessibleName(QStringLiteral("导出"));
    confirm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(confirm, &QAbstractButton::clicked, this, &ExportMenuView::confirm);
    m_export = confirm;
    column->addWidget(confirm);
    column->addStretch(1);
}

// Repaints all tiles, since the old choice must lose its border as well as the new one gain it.
// Choosing the current option again does nothing, and the callback is not involved until
// confirm().
void ExportMenuView::select(ExportOption option)
{
    if (m_selected == option)
        return;
    m_selected = option;
    for (QWidget *tile : m_tiles)
        tile->update();
}

// The tiles sit several levels down inside the scroll area; findChild() searches recursively and
// gives null when no tile has the name.
QWidget *ExportMenuView::tile(ExportOption option) const
{
    return findChild<QWidget *>(exportTileName(option));
}

// When no dialog is popped for this view, it closes itself as a plain widget.
void ExportMenuView::dismiss()
{
    if (!PageDialog::pop(this))
        close();
}

void ExportMenuView::confirm()
{
    // Popping may take this view down with its dialog: keep what the call needs.
    const std::function<void(ExportOption)> onExport = m_onExport;
    const ExportOption option = m_selected;
    dismiss();
    // From dismiss() onwards only the local copies are used. An empty callback is skipped because
    // calling an empty std::function throws.
    if (onExport)
        onExport(option);
}

void ExportMenuView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A dialog on this desktop: no grab bar, which belongs to a sheet dragged by touch.
    painter.fillRect(rect(), QColor::fromRgba(palette::white));
}

}  // namespace app
