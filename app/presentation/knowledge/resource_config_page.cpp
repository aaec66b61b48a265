/*
 * Builds the page where a user adds material to a knowledge store by file, text, link or voice and
 * sees what was uploaded before. Input from the custom-painted widgets goes to two state holders,
 * m_cubit for the page and m_voice for the recorder, and their changed signals call render(),
 * which brings the widgets back in line with the state. The kind table, the row of buttons and the
 * stacked pages share one order, so a single index selects in all three. Work that waits, such as
 * stopping a recording or sending an import, runs in coroutines that check whether the page still
 * exists before touching it again.
 */
#include "app/presentation/knowledge/resource_config_page.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/di/service_locator.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr int kGridColumns = 6;
constexpr qreal kGridGap = 8;
// Width divided by height: a cell 120 wide is 100 high.
constexpr qreal kCellRatio = 1.2;

// The strings are UTF-8 literals, so they have to pass through QString::fromUtf8 before use.
struct KindInfo {
    ResourceType kind;
    const char *text;
    const char *icon;
};

// The position in this table is also the index of the button in m_kinds and of the page in
// m_pages. Reordering or inserting a row means changing the order in which the page constructor
// adds its pages.
const KindInfo kKinds[] = {
    {ResourceType::file, "上传文件", "assets/images/desktop/avatar/import_file.png"},
    {ResourceType::text, "粘贴文本", "assets/images/desktop/avatar/import_text.png"},
    {ResourceType::url, "输入网址", "assets/images/desktop/avatar/import_url.png"},
    {ResourceType::voice, "录制语音", "assets/images/desktop/avatar/import_mic.png"},
};

// A kind that is not in the table gives 0, the file entry, so the result is a valid index in every
// case. The bound of 4 has to follow the length of kKinds.
int kindIndex(ResourceType kind)
{
    for (int i = 0; i < 4; ++i) {
        if (kKinds[i].kind == kind)
            return i;
    }
    return 0;
}

// A kind of the selector: icon and text in a rounded outline, filled dark when selected.
class KindButton : public KeyButton {
public:
    KindButton(const KindInfo &info, QWidget *parent) : KeyButton(parent), m_icon(QString::fromUtf8(info.icon))
    {
        setText(QString::fromUtf8(info.text));
        setCheckable(true);
        setFont(ui::AppFonts::font(14, 500));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Measured last, once text and font are set. The 64 extra pixels are 16 of padding, the 20
        // pixel icon, a gap of 8, and 20 after the text, of which paintEvent gives 12 to the text
        // box as slack.
        setFixedSize(QFontMetrics(font()).horizontalAdvance(text()) + 64, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half pixel inset centres the 1 pixel outline on the outermost pixels, which would
        // otherwise be half cut off by the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QColor ink = isChecked() ? QColor(Qt::white) : QColor::fromRgba(ui::palette::textGrey);
        if (isChecked()) {
            p.fillPath(path, QColor::fromRgba(ui::palette::ink));
        } else {
            // Hover shows on an unselected button alone; the dark fill of a selected one leaves no
            // place for it.
            if (underMouse())
                p.fillPath(path, QColor::fromRgba(ui::palette::fieldFill));
            p.setPen(QPen(QColor::fromRgba(ui::palette::barBorder), 1));
            p.drawPath(path);
        }
        ui::KitIcons::paint(p, QRectF(16, (height() - 20) / 2.0, 20, 20), m_icon, ink);
        p.setPen(ink);
        p.drawText(QRectF(44, 0, width() - 52, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()), 8);
    }

private:
    QString m_icon;
};

// The empty file box: a click or Enter opens the picker.
class PickArea : public KeyButton {
public:
    explicit PickArea(QWidget *parent) : KeyButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("拖拽文件到此处或点击选择"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal top = (height() - 36 - 8 - 20 - 4 - 16) / 2.0;
        ui::KitIcons::paint(p, QRectF((width() - 36) / 2.0, top, 36, 36), QStringLiteral("assets/images/desktop/avatar/import_add.png"),
                            QColor::fromRgba(ui::palette::textGrey));
        p.setFont(ui::AppFonts::font(14));
        p.setPen(QColor::fromRgba(ui::palette::ink));
        p.drawText(QRectF(0, top + 44, width(), 20), Qt::AlignCenter, QStringLiteral("拖拽文件到此处或点击选择"));
        p.setFont(ui::AppFonts::font(12));
        p.setPen(QColor::fromRgba(ui::palette::symbolGrey));
        p.drawText(QRectF(0, top + 68, width(), 16), Qt::AlignCenter, QStringLiteral("单文件≤64MB，总计≤256MB"));
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 12);
    }
};

// The file icons carry their colours; the link symbol is drawn in grey.
void paintUploadIcon(QPainter &p, const QRectF &box, const QString &icon)
{
    // The folder in the path decides the style: icons from desktop/avatar are tinted and inset by
    // 4 on each side, so a box of 36 holds a symbol of 28. Other icons fill the box and keep their
    // own colours.
    if (icon.contains(QLatin1String("desktop/avatar")))
        ui::KitIcons::paint(p, box.adjusted(4, 4, -4, -4), icon, QColor::fromRgba(ui::palette::textGrey));
    else
        ui::KitIcons::paint(p, box, icon);
}

QLabel *sectionTitle(const QString &text) { return frameLabel(text, 16, 600, ui::palette::ink); }

// Supplies the state holder when the page is constructed without one. A registered repository is
// preferred; otherwise a new one is made with an HttpClient of its own.
std::unique_ptr<ResourceConfigPageCubit> configHolder()
{
    ServiceLocator &locator = serviceLocator();
    std::shared_ptr<MemoryRepository> repository =
        locator.isRegistered<MemoryRepository>() ? std::shared_ptr<MemoryRepository>(locator.make<MemoryRepository>())
                                                 : std::make_shared<MemoryRepositoryImpl>(std::make_shared<HttpClient>());
    return std::make_unique<ResourceConfigPageCubit>(repository, locator.find<AuthCubit>());
}

// Up to `lines` centred lines, the last cut with an ellipsis.
void paintCentredLines(QPainter &p, const QRectF &box, const QString &text, int lines)
{
    // Measures with the painter's current font, so the caller sets the font before calling.
    const QFontMetricsF metrics(p.font());
    QTextLayout layout(text, p.font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The layout serves just to find the line breaks; the text itself is drawn with drawText,
    // which lets the last line be replaced by an elided one.
    layout.beginLayout();
    qreal y = box.top();
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        // createLine() gives an invalid line once the text is used up, so a short or empty text
        // ends the loop early.
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        // True on the last permitted line if text is left over after it. With two lines and 30
        // characters breaking at 12 and 24, the second line ends at 24 < 30, so everything from
        // character 12 on is elided into the box width.
        const bool last = n == lines - 1 && line.textStart() + line.textLength() < text.size();
        const QString part = last ? metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width())
                                  : text.mid(line.textStart(), line.textLength());
        p.drawText(QRectF(box.left(), y, box.width(), metrics.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop, part);
        y += metrics.lineSpacing();
    }
    layout.endLayout();
}

}  // namespace

void paintDashedOutline(QPainter &p, const QRectF &rect, QColor colour, qreal width, qreal radius, qreal dash)
{
    QPen pen(colour, width);
    // Qt counts dashes in pen widths.
    pen.setDashPattern({dash / width, dash / width});
    // The default square cap would lengthen each dash by half the pen width at both ends and
    // shrink the gaps: with width 2 and dash 5 the gaps would come out as 3.
    pen.setCapStyle(Qt::FlatCap);
    // The caller gets its own pen, brush and render hints back at restore().
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so moving the path in by half the width keeps the whole
    // line inside rect.
    const qreal inset = width / 2;
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    p.restore();
}

// ---- ImportBox ----

ImportBox::ImportBox(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(120);
    setAcceptDrops(true);
}

void ImportBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath inner;
    // The white fill starts where the 2 pixel outline ends, and its radius is smaller by the same
    // 2 (14 against 16), so the two curves stay parallel. The gaps between the dashes therefore
    // show what lies behind the box.
    inner.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 14, 14);
    p.fillPath(inner, Qt::white);
    QColor outline = QColor::fromRgba(ui::palette::ink);
    outline.setAlphaF(0.4f);
    paintDashedOutline(p, QRectF(rect()), outline, 2, 16, 5);
}

// Qt passes a press on to the parent when a child does not accept it, so this also hears presses
// on the bare parts of the pages inside. The page uses the signal to focus the text or link field.
void ImportBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        Q_EMIT pressed();
        return;
    }
    QWidget::mousePressEvent(event);
}

namespace {
// Keeps the URLs that name local files and drops the rest, such as a link dragged from a browser.
// Missing data, or data without a local file, gives an empty list, which the drag handlers treat
// as a refusal.
QStringList localFiles(const QMimeData *mime)
{
    QStringList paths;
    if (!mime)
        return paths;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}
}  // namespace

void ImportBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_acceptsFiles && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ImportBox::dragMoveEvent(QDragMoveEvent *event)
{
    // Repeats the test made on entry, so the answer follows m_acceptsFiles if that changes while
    // the drag is over the box.
    if (m_acceptsFiles && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ImportBox::dropEvent(QDropEvent *event)
{
    const QStringList paths = localFiles(event->mimeData());
    // A mixed drop is taken if at least one local file is in it, and just the local paths are
    // passed on.
    if (!m_acceptsFiles || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    Q_EMIT filesDropped(paths);
}

// ---- PendingFilesGrid ----

PendingFilesGrid::PendingFilesGrid(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("待上传文件"));
    // The height follows from the width, because the cells keep their ratio. Without the flag in
    // the policy the scroll area would not ask heightForWidth() and could not tell how far to
    // scroll.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
}

void PendingFilesGrid::setItems(const QList<UploadItem> &items)
{
    // The page's render() calls this on each state change, so an equal list must cost nothing.
    if (items == m_items)
        return;
    // Compares row counts, each including the add tile and rounded up: 5 files give (5 + 1 + 5) /
    // 6 = 1 row, 6 files give 12 / 6 = 2. A new layout is needed just when the count of rows
    // differs.
    const bool rowsChanged = (items.size() + 1 + kGridColumns - 1) / kGridColumns !=
                             (m_items.size() + 1 + kGridColumns - 1) / kGridColumns;
    m_items = items;
    // The current cell is kept by position, so after a removal the next cell takes its place. The
    // clamp matters when the list shrinks below it, since keys and painting use it as an index.
    m_current = std::clamp(m_current, 0, cellCount() - 1);
    if (rowsChanged)
        updateGeometry();
    update();
}

// Arrows move through the cells in reading order, so Right at the end of a row goes on to the next
// one. Delete and Backspace remove the current file, while Enter and Space work on the add tile
// alone.
void PendingFilesGrid::keyPressEvent(QKeyEvent *event)
{
    int next = m_current;
    switch (event->key()) {
    case Qt::Key_Left:
        next = m_current - 1;
        break;
    case Qt::Key_Right:
        next = m_current + 1;
        break;
    case Qt::Key_Up:
        next = m_current - kGridColumns;
        break;
    case Qt::Key_Down:
        next = m_current + kGridColumns;
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // The first test excludes the add tile, whose index is m_items.size() and has no item
        // behind it. A file that is being uploaded cannot be removed, which matches the mouse and
        // the missing close button.
        if (m_current < m_items.size() && m_items.at(m_current).status != resource::UploadStatus::uploading)
            Q_EMIT removeClicked(m_items.at(m_current).id);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_current == m_items.size())
            Q_EMIT addClicked();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // A move that leaves the grid is dropped, not clamped: Up from cell 4 gives -2 and the current
    // cell stays where it is.
    if (next >= 0 && next < cellCount() && next != m_current) {
        m_current = next;
        update();
    }
}

// Has to use the same arithmetic as cellRect(), or the last row is cut off or followed by a gap.
// At width 640 a cell is (640 - 40) / 6 = 100 wide and 83.3 high, so 7 files plus the add tile
// make 2 rows: 166.7 + 8, rounded up to 175.
int PendingFilesGrid::heightForWidth(int width) const
{
    const qreal cell = (width - kGridGap * (kGridColumns - 1)) / kGridColumns;
    const int rows = (cellCount() + kGridColumns - 1) / kGridColumns;
    return int(std::ceil(rows * cell / kCellRatio + (rows - 1) * kGridGap));
}

// Painting and mouse hits both go through this, so they cannot drift apart. At width 640, index 7
// is column 1 of row 1 and lies at x = 108, y = 91.3.
QRectF PendingFilesGrid::cellRect(int index) const
{
    const qreal cell = (width() - kGridGap * (kGridColumns - 1)) / kGridColumns;
    const qreal height = cell / kCellRatio;
    return {(index % kGridColumns) * (cell + kGridGap), (index / kGridColumns) * (height + kGridGap), cell, height};
}

// A square of 16, set 4 pixels in from the top and right edges of the cell.
QRectF PendingFilesGrid::closeRect(int index) const
{
    const QRectF cell = cellRect(index);
    return {cell.right() - 20, cell.top() + 4, 16, 16};
}

void PendingFilesGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor cellFill = QColor::fromRgba(ui::palette::bannerGrey);
    for (int i = 0; i < cellCount(); ++i) {
        const QRectF cell = cellRect(i);
        QPainterPath path;
        path.addRoundedRect(cell, 8, 8);
        p.fillPath(path, cellFill);
        // The cell after the last file is the add tile. It has to be finished here, because
        // m_items.at(i) below would be out of range for it.
        if (i == m_items.size()) {
            if (i == m_current && ui::showsFocusRing(this))
                ui::paintFocusRing(p, cell, 8);
            ui::KitIcons::paint(p, QRectF(cell.center().x() - 12, cell.center().y() - 12, 24, 24),
                                QStringLiteral("assets/images/desktop/avatar/import_add.png"),
                                QColor::fromRgba(ui::palette::textGrey));
            continue;
        }
        const UploadItem &item = m_items.at(i);
        const QRectF mark(cell.center().x() - 12, cell.top() + 10, 24, 24);
        switch (item.status) {
        case resource::UploadStatus::uploading: {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor::fromRgba(ui::palette::progressTrack), 3));
            p.drawEllipse(mark.adjusted(2, 2, -2, -2));
            p.setPen(QPen(QColor::fromRgba(ui::palette::primary), 3, Qt::SolidLine, Qt::RoundCap));
            // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
            // Starting at 90 * 16 puts the start at the top, and the negative span runs clockwise:
            // a progress of 0.25 gives -1440, a quarter turn. The clamp keeps odd progress values
            // within one turn.
            p.drawArc(mark.adjusted(2, 2, -2, -2), 90 * 16, -int(std::clamp(item.progress, 0.0, 1.0) * 360 * 16));
            break;
        }
        case resource::UploadStatus::success:
            ui::KitIcons::paint(p, mark, QStringLiteral("knowledge_check"));
            break;
        case resource::UploadStatus::failed:
            ui::KitIcons::paint(p, mark, QStringLiteral("knowledge_error"));
            break;
        case resource::UploadStatus::waiting:
            paintUploadIcon(p, mark, item.iconPath());
            break;
        }
        p.setFont(ui::AppFonts::font(10));
        p.setPen(QColor::fromRgba(item.status == resource::UploadStatus::failed ? ui::palette::error : ui::palette::textGrey));
        paintCentredLines(p, QRectF(cell.left() + 4, mark.bottom() + 4, cell.width() - 8, cell.bottom() - mark.bottom() - 4),
                          item.name, 2);
        if (i == m_current && ui::showsFocusRing(this))
            ui::paintFocusRing(p, cell, 8);
        // Drawn after the focus ring so that the button lies on top of it.
        if (item.status != resource::UploadStatus::uploading) {
            const QRectF close = closeRect(i);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(ui::palette::iconDark));
            p.drawEllipse(close);
            ui::KitIcons::paint(p, close.adjusted(4, 4, -4, -4), QStringLiteral("knowledge_close"), Qt::white);
        }
    }
}

// The close button reacts in an area 4 pixels larger on each side, 24 by 24, because the drawn
// circle is a small target. A release elsewhere on a file cell does nothing.
void PendingFilesGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    for (int i = 0; i < cellCount(); ++i) {
        if (i < m_items.size() && m_items.at(i).status != resource::UploadStatus::uploading &&
            closeRect(i).adjusted(-4, -4, 4, 4).contains(at)) {
            Q_EMIT removeClicked(m_items.at(i).id);
            // Leaves at once: a listener may remove the file and call setItems() during the
            // signal, after which the indices of this loop no longer hold.
            return;
        }
        if (i == m_items.size() && cellRect(i).contains(at))
            Q_EMIT addClicked();
    }
}

// ---- UploadsList ----

UploadsList::UploadsList(QWidget *parent) : QWidget(parent)
{
    // Without tracking, move events would arrive just while a button is held, and the cursor in
    // mouseMoveEvent would not change on hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("我上传的"));
}

void UploadsList::keyPressEvent(QKeyEvent *event)
{
    // With no rows the clamp below would get an upper bound of -1 and at(m_current) would have
    // nothing to return, so the key goes to the base class.
    if (m_items.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Stops at the first and last row and does not wrap around.
        const int next = std::clamp(m_current + (event->key() == Qt::Key_Up ? -1 : 1), 0, int(m_items.size()) - 1);
        if (next != m_current) {
            m_current = next;
            update();
        }
        return;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        Q_EMIT deleteClicked(m_items.at(m_current).id);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Unlike the grid of pending files, this list keeps its current row by id, so the selection stays
// with the same upload when rows are added or reordered above it.
void UploadsList::setItems(const QList<UploadItem> &items)
{
    if (items == m_items)
        return;
    // Set by any change of the row count, shrinking included, since sizeHint() depends on that
    // count.
    const bool grew = items.size() != m_items.size();
    const QString currentId = m_current < m_items.size() ? m_items.at(m_current).id : QString();
    m_items = items;
    const auto kept = std::find_if(m_items.cbegin(), m_items.cend(), [&](const UploadItem &i) { return i.id == currentId; });
    const bool gone = !currentId.isEmpty() && kept == m_items.cend();
    // If the current upload has gone, its position is kept and the row that moved up becomes
    // current. Removing the last of three rows turns index 2 into 1, and the inner max keeps the
    // range valid for an empty list, giving 0.
    m_current = kept != m_items.cend() ? int(kept - m_items.cbegin())
                                       : std::clamp(m_current, 0, std::max(0, int(m_items.size()) - 1));
    if (grew)
        updateGeometry();
    // Applies when the current row itself has vanished, the list has the focus and a row is left
    // to take over.
    if (gone && hasFocus() && !m_items.isEmpty())
        ui::showRingOnFocus(this);
    update();
}

// The 16 is a margin of 8 above the first row and 8 below the last, the same 8 that painting and
// deleteRect() start from.
QSize UploadsList::sizeHint() const { return {400, int(m_items.size()) * kRowHeight + 16}; }

// Shared by painting, hover and click, so the bin is hit where it is drawn. Rows start at 8 + row
// * kRowHeight; the bin sits 20 below that and 16 from the right edge.
QRectF UploadsList::deleteRect(int row) const { return {width() - 16.0 - 20, 8 + row * kRowHeight + 20.0, 20, 20}; }

void UploadsList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(back, Qt::white);
    const QFont nameFont = ui::AppFonts::font(14, 500);
    const QFont metaFont = ui::AppFonts::font(12);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF metaMetrics(metaFont);
    // Draws just the rows that touch the exposed area, which keeps scrolling a long list cheap. An
    // empty list makes last -1, so the loop does not run.
    const int first = std::max(0, (event->rect().top() - 8) / kRowHeight);
    const int last = std::min(int(m_items.size()) - 1, (event->rect().bottom() - 8) / kRowHeight);
    for (int row = first; row <= last; ++row) {
        const UploadItem &item = m_items.at(row);
        const qreal top = 8 + row * kRowHeight;
        paintUploadIcon(p, QRectF(16, top + 12, 36, 36), item.iconPath());
        const qreal left = 64;
        // The 56 reserves the bin's 20 pixels, the 16 to its right and a gap of 20 to its left.
        // This local hides the method of the same name, hence this->width() further down.
        const qreal width = this->width() - left - 56;
        p.setFont(nameFont);
        p.setPen(QColor::fromRgba(ui::palette::ink));
        // Drawing at a point places the baseline there, not the top of the text, so the ascent is
        // added.
        p.drawText(QPointF(left, top + 10 + nameMetrics.ascent()), nameMetrics.elidedText(item.name, Qt::ElideRight, width));
        QStringList meta{item.size, item.formattedDate(), resourceStatusText(item.resourceStatus)};
        // Missing parts are taken out before joining, otherwise the line would show doubled or
        // leading separators.
        meta.removeAll(QString());
        p.setFont(metaFont);
        p.setPen(QColor::fromRgba(ui::palette::symbolGrey));
        p.drawText(QPointF(left, top + 14 + nameMetrics.height() + metaMetrics.ascent()),
                   metaMetrics.elidedText(meta.join(QStringLiteral("   ")), Qt::ElideRight, width));
        ui::KitIcons::paint(p, deleteRect(row), QStringLiteral("knowledge_bin"), QColor::fromRgba(ui::palette::textGrey));
        if (row == m_current && ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(8, top + 2, this->width() - 16, kRowHeight - 4), 10);
    }
}

void UploadsList::mouseMoveEvent(QMouseEvent *event)
{
    bool overBin = false;
    // The same margin of 6 as in mouseReleaseEvent, so the hand cursor appears exactly where a
    // click deletes.
    for (int row = 0; row < m_items.size() && !overBin; ++row)
        overBin = deleteRect(row).adjusted(-6, -6, 6, 6).contains(event->position());
    setCursor(overBin ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void UploadsList::mouseReleaseEvent(QMouseEvent *event)
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (deleteRect(row).adjusted(-6, -6, 6, 6).contains(event->position())) {
            // The keyboard acts on the row clicked, and on what takes its place once it goes.
            m_current = row;
            update();
            Q_EMIT deleteClicked(m_items.at(row).id);
            // The signal may lead to setItems() and a different list, so the loop must not go on.
            return;
        }
    }
}

// ---- ResourceVoiceWidget ----

ResourceVoiceWidget::ResourceVoiceWidget(ResourceVoiceCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_again(new BusyButton(QStringLiteral("重新录制"), this)),
      m_done(new BusyButton(QStringLiteral("录音完成"), this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_again->setColours(QColor::fromRgba(ui::palette::closeButtonFill), QColor::fromRgba(ui::palette::ink));
    m_done->setColours(QColor::fromRgba(ui::palette::ink), Qt::white);
    for (BusyButton *b : {m_again, m_done})
        b->setFixedSize(96, 30);
    connect(m_again, &QAbstractButton::clicked, this, [this] { m_cubit->resetRecording(); });
    connect(m_done, &QAbstractButton::clicked, this, [this] { m_cubit->stopRecording(); });
    // The cubit is borrowed: the page owns it in m_voice and hands in a plain pointer.
    connect(m_cubit, &StateHolder::changed, this, &ResourceVoiceWidget::render);
    render();
}

// Brings buttons and accessible name in line with the recorder's state. No layout manages the two
// buttons, so they are placed by hand: at width 600 they cover 192 to 288 and 312 to 408, with a
// gap of 24 around the centre.
void ResourceVoiceWidget::render()
{
    const ResourceVoiceState &s = m_cubit->state();
    const bool active = s.isRecording || s.isRecorded;
    m_again->setVisible(active);
    m_done->setVisible(active);
    setAccessibleName(s.isRecording ? QStringLiteral("停止录音") : s.isRecorded ? QStringLiteral("录音已完成") : QStringLiteral("开始录音"));
    const int y = height() - 30 - 10;
    m_again->move(width() / 2 - 96 - 12, y);
    m_done->move(width() / 2 + 12, y);
    update();
}

void ResourceVoiceWidget::paintEvent(QPaintEvent *)
{
    // The buttons hang from the bottom edge, so a changed height leaves them in the old place
    // until a paint notices it. render() puts them at height() - 40, which makes this test false
    // afterwards, so the update() it queues does not repeat itself.
    if (m_again->y() != height() - 40)
        render();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ResourceVoiceState &s = m_cubit->state();
    if (!s.isRecording && !s.isRecorded) {
        // Centres icon, gap and line, 53 together, plus 32 for the error banner and the space
        // under it. At height 108 the block starts at 27.5, or at 11.5 with a banner.
        qreal top = (height() - 25 - 8 - 20 - (s.errorMessage ? 32 : 0)) / 2.0;
        if (s.errorMessage) {
            const QFont font = ui::AppFonts::font(12);
            const qreal w = QFontMetricsF(font).horizontalAdvance(*s.errorMessage) + 24;
            const QRectF box((width() - w) / 2, top, w, 24);
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            p.fillPath(path, QColor::fromRgba(ui::palette::bannerRed));
            p.setFont(font);
            p.setPen(QColor::fromRgba(ui::palette::errorText));
            p.drawText(box, Qt::AlignCenter, *s.errorMessage);
            top += 32;
        }
        ui::KitIcons::paint(p, QRectF((width() - 25) / 2.0, top, 25, 25), QStringLiteral("assets/images/desktop/avatar/import_mic.png"),
                            QColor::fromRgba(ui::palette::textGrey));
        p.setFont(ui::AppFonts::font(14));
        p.setPen(QColor::fromRgba(ui::palette::textGrey));
        p.drawText(QRectF(0, top + 33, width(), 20), Qt::AlignCenter,
                   s.errorMessage ? QStringLiteral("请在移动端使用语音录制功能") : QStringLiteral("点击录制您的语音想法"));
    } else {
        p.setFont(ui::AppFonts::font(16, 600));
        p.setPen(QColor::fromRgba(ui::palette::ink));
        p.drawText(QRectF(0, 8, width(), 22), Qt::AlignCenter, formatRecordDuration(s.recordDuration));
        const qreal barsWidth = s.waveSamples.size() * 14.0;
        // Each sample has a slot of 14: a bar of 4 with 5 on either side. Starting 5 into the
        // first slot keeps the group centred.
        qreal x = (width() - barsWidth) / 2 + 5;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ui::palette::primary));
        for (double sample : s.waveSamples) {
            // Silence still shows a stub of 3 and full level reaches 30; 0.5 gives 16.5. The bars
            // are centred in the band from 34 to 64, and the clamp keeps them inside it.
            const qreal h = std::clamp(sample, 0.0, 1.0) * 27 + 3;
            p.drawRoundedRect(QRectF(x, 34 + (30 - h) / 2, 4, h), 2, 2);
            x += 14;
        }
    }
    if (ui::showsFocusRing(this))
        ui::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 12);
}

void ResourceVoiceWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the widget does not count, so a press can be cancelled by dragging away.
    if (rect().contains(event->position().toPoint()))
        tap();
}

void ResourceVoiceWidget::keyPressEvent(QKeyEvent *event)
{
    if (ui::isActivationKey(event)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ResourceVoiceWidget::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The ring is drawn in paintEvent, so gaining focus needs a repaint to show it; focusOutEvent
    // does the same to remove it.
    update();
}

void ResourceVoiceWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// Starts or stops depending on the state. A finished recording ignores the tap, so it cannot be
// overwritten by accident; recording again goes through the m_again button, which resets first.
void ResourceVoiceWidget::tap()
{
    const ResourceVoiceState &s = m_cubit->state();
    if (s.isRecording)
        m_cubit->stopRecording();
    else if (!s.isRecorded)
        m_cubit->startRecording();
}

// ---- ResourceConfigPage ----

ResourceConfigPage::ResourceConfigPage(std::optional<QString> selectedAvatarCode,
                                       std::unique_ptr<ResourceConfigPageCubit> cubit,
                                       std::unique_ptr<ResourceVoiceCubit> voice, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? std::move(cubit) : configHolder()),
      m_voice(voice ? std::move(voice) : std::make_unique<ResourceVoiceCubit>())
{
    setObjectName(QStringLiteral("resourceConfigPage"));
    m_cubit->setAvatarCode(selectedAvatarCode);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 30, 16, 0);
    column->setSpacing(12);

    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(12);
    for (const KindInfo &info : kKinds) {
        auto *button = new KindButton(info, this);
        m_kinds.append(button);
        kinds->addWidget(button);
        const ResourceType kind = info.kind;
        // The task returned by chooseKind() is not awaited. A QCoro task starts at the call and
        // goes on without an awaiter, so the click handler returns at the first wait.
        connect(button, &QAbstractButton::clicked, this, [this, kind] { chooseKind(kind); });
    }
    kinds->addStretch(1);
    column->addLayout(kinds);

    auto *scroll = new QScrollArea(this);
    // The controls inside take the keyboard; the areas follow the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    useThinScrollBars(scroll);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("resourcePanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#resourcePanel { background: #F7F8FA; border: 1px solid #E8E8E8; border-radius: 8px; }"));
    auto *holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 30);
    holderColumn->addWidget(panel);
    // Takes up the spare height, so the panel stays at the top with its natural size.
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);

    auto *body = new QVBoxLayout(panel);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);
    body->addWidget(sectionTitle(QStringLiteral("资源导入")));
    m_box = new ImportBox;
    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(6, 6, 6, 6);
    // Pages are added in the order of kKinds, because render() uses the kind's index as the page
    // index.
    m_pages = new QStackedWidget;
    boxLayout->addWidget(m_pages);
    connect(m_box, &ImportBox::filesDropped, this, [this](const QStringList &paths) { m_cubit->pickFilesFromPaths(paths); });

    // Files: the pick area, or the grid.
    auto *files = new QStackedWidget;
    // This inner stack holds the pick area at 0 and the grid at 1, the two numbers render()
    // switches between.
    auto *pick = new PickArea(files);
    connect(pick, &QAbstractButton::clicked, this, [this] { m_cubit->pickFiles(); });
    m_emptyFiles = pick;
    files->addWidget(pick);
    m_gridScroll = new QScrollArea;
    m_gridScroll->setFocusPolicy(Qt::NoFocus);
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    m_gridScroll->setWidgetResizable(true);
    useThinScrollBars(m_gridScroll);
    m_grid = new PendingFilesGrid;
    m_gridScroll->setWidget(m_grid);
    m_gridScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_gridScroll->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    connect(m_grid, &PendingFilesGrid::addClicked, this, [this] { m_cubit->pickFiles(); });
    connect(m_grid, &PendingFilesGrid::removeClicked, this, [this](const QString &id) { m_cubit->removePendingFile(id); });
    files->addWidget(m_gridScroll);
    m_pages->addWidget(files);

    m_text = new QPlainTextEdit;
    m_text->setPlaceholderText(QStringLiteral("写下您认为您的分身应该了解的任何内容..."));
    m_text->setAccessibleName(QStringLiteral("文本内容"));
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(ui::AppFonts::font(14));
    // Tab moves on to the next control; otherwise keyboard users could not leave the field with
    // it.
    m_text->setTabChangesFocus(true);
    // Typing flows into the state and not back: render() merely clears the field, so it does not
    // disturb the cursor while the user writes.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] { m_cubit->updateTextContent(m_text->toPlainText()); });
    m_pages->addWidget(m_text);

    auto *linkPage = new QWidget;
    auto *linkColumn = new QVBoxLayout(linkPage);
    linkColumn->setContentsMargins(8, 4, 8, 4);
    m_link = new QLineEdit;
    m_link->setPlaceholderText(QStringLiteral("粘贴您要添加的网页 URL"));
    m_link->setAccessibleName(QStringLiteral("网页 URL"));
    m_link->setFrame(false);
    m_link->setFont(ui::AppFonts::font(14));
    connect(m_link, &QLineEdit::textChanged, this, [this](const QString &text) { m_cubit->updateLinkUrl(text); });
    linkColumn->addWidget(m_link);
    linkColumn->addStretch(1);
    // The whole box is the field: a press anywhere in it types into the address.
    linkPage->setCursor(Qt::IBeamCursor);
    connect(m_box, &ImportBox::pressed, this, [this] {
        // The box is shared by the four pages, so the kind decides; for files and voice a press
        // leaves the focus alone.
        if (m_cubit->state().selectedType == ResourceType::url)
            m_link->setFocus(Qt::MouseFocusReason);
        else if (m_cubit->state().selectedType == ResourceType::text)
            m_text->setFocus(Qt::MouseFocusReason);
    });
    linkColumn->addWidget(frameLabel(QStringLiteral("提示：我们无法从网页下载视频，请将视频作为文件上传。"), 12, 400,
                                     ui::palette::symbolGrey, true));
    m_pages->addWidget(linkPage);

    m_pages->addWidget(new ResourceVoiceWidget(m_voice.get()));
    body->addWidget(m_box);

    m_import = new BusyButton(QStringLiteral("开始导入"));
    m_import->setObjectName(QStringLiteral("resourceImport"));
    m_import->setFixedSize(400, 46);
    m_import->setColours(QColor::fromRgba(ui::palette::primary), Qt::white);
    m_import->setSpinnerColour(Qt::white);
    connect(m_import, &QAbstractButton::clicked, this, [this] { startImport(); });
    body->addWidget(m_import, 0, Qt::AlignHCenter);
    body->addSpacing(12);
    body->addWidget(sectionTitle(QStringLiteral("我上传的")));
    auto *empty = frameLabel(QStringLiteral("暂无上传文件"), 14, 400, ui::palette::symbolGrey);
    empty->setAlignment(Qt::AlignCenter);
    empty->setFixedHeight(80);
    empty->setObjectName(QStringLiteral("uploadsEmpty"));
    empty->setAttribute(Qt::WA_StyledBackground);
    empty->setStyleSheet(QStringLiteral("#uploadsEmpty { background: white; border-radius: 16px; }"));
    m_emptyUploads = empty;
    body->addWidget(empty);
    m_uploads = new UploadsList;
    connect(m_uploads, &UploadsList::deleteClicked, this, [this](const QString &id) { m_cubit->deleteUploadItem(id); });
    body->addWidget(m_uploads);

    // Connected before the uploads are requested, so that the list reaches render() when it
    // arrives. The direct call after it shows the initial state, for which no change is signalled.
    connect(m_cubit.get(), &StateHolder::changed, this, &ResourceConfigPage::render);
    render();
    m_cubit->loadMyUploads(ResourceType::file);
}

ResourceConfigPage::~ResourceConfigPage()
{
    // Ends the scope first, so a coroutine that resumes while the two holders close finds its
    // guard false and returns without using the page.
    m_scope.end();
    m_voice->close();
    m_cubit->close();
}

QCoro::Task<> ResourceConfigPage::chooseKind(ResourceType kind)
{
    // Qt toggles a checkable button on click, so pressing the selected kind has just unchecked it
    // while the state is unchanged and would signal nothing.
    if (m_cubit->state().selectedType == kind) {
        render();  // keeps the button checked
        co_return;
    }
    // Taken before the first wait, since the page may be destroyed during it; from then on, alive
    // has to be tested before members are used.
    const auto alive = m_scope.guard();
    // The recording is stopped before the switch, so it does not keep running behind another page.
    if (m_voice->state().isRecording) {
        co_await m_voice->stopRecording();
        if (!alive)
            co_return;
    }
    m_cubit->selectType(kind);
}

QCoro::Task<> ResourceConfigPage::startImport()
{
    // Two flags block a second import: isSubmitting comes from the cubit's state, while
    // m_importing belongs to the page and spans the whole run, including the wait for a recording
    // to stop.
    if (m_importing || m_cubit->state().isSubmitting)
        co_return;
    const auto alive = m_scope.guard();
    // Running from the press on: a second press while a recording stops must not send it again.
    m_importing = true;
    render();
    try {
        co_await runImport();
    } catch (...) {
        // A failed import must free the button again, but the flag is a member and may be touched
        // just while the page lives. The exception is passed on either way.
        if (alive) {
            m_importing = false;
            render();
        }
        throw;
    }
    if (!alive)
        co_return;
    m_importing = false;
    render();
}

// Sends what belongs to the selected kind. The first three cases use nothing of the page after
// their wait and so need no test of alive; the voice case does.
QCoro::Task<> ResourceConfigPage::runImport()
{
    const auto alive = m_scope.guard();
    switch (m_cubit->state().selectedType) {
    case ResourceType::file:
        co_await m_cubit->uploadPendingFiles();
        break;
    case ResourceType::text:
        co_await m_cubit->submitText();
        break;
    case ResourceType::url:
        co_await m_cubit->submitLink();
        break;
    case ResourceType::voice: {
        // An import may be pressed in the middle of a recording. It is stopped first, so that
        // recordedPath() is read after the recording has ended.
        if (m_voice->state().isRecording) {
            co_await m_voice->stopRecording();
            if (!alive)
                co_return;
        }
        const bool uploaded = co_await m_cubit->submitVoice(m_voice->recordedPath());
        // The order of the test matters: m_voice belongs to the page and is reached just if that
        // still exists. Without a successful upload the recording stays, so the user can try
        // again.
        if (alive && uploaded)
            m_voice->reset();
        break;
    }
    }
}

// Copies the whole state into the widgets and can run as often as needed: the list setters skip
// equal data, and the fields are touched just when they have to be emptied.
void ResourceConfigPage::render()
{
    const ResourceConfigPageState &s = m_cubit->state();
    const int selected = kindIndex(s.selectedType);
    for (int i = 0; i < m_kinds.size(); ++i)
        m_kinds[i]->setChecked(i == selected);
    m_pages->setCurrentIndex(selected);
    m_box->setAcceptsFiles(s.selectedType == ResourceType::file);
    // The cast holds because the constructor adds the files stack as the first page.
    auto *files = static_cast<QStackedWidget *>(m_pages->widget(0));
    files->setCurrentIndex(s.pendingFiles.isEmpty() ? 0 : 1);
    m_grid->setItems(s.pendingFiles);
    // A successful import empties the state's text: the field follows.
    if (s.textContent.isEmpty() && !m_text->toPlainText().isEmpty()) {
        // Clearing would emit textChanged and write to the cubit from inside its own change
        // signal; the blocker prevents that for the rest of this block.
        const QSignalBlocker quiet(m_text);
        m_text->clear();
    }
    if (s.linkUrl.isEmpty() && !m_link->text().isEmpty()) {
        const QSignalBlocker quiet(m_link);
        m_link->clear();
    }
    // Either flag keeps the button busy, so it does not flicker between the end of a recording and
    // the start of the upload.
    m_import->setBusy(s.isSubmitting || m_importing);
    // Exactly one of the empty notice and the list is visible, both decided by the same test.
    m_emptyUploads->setVisible(s.uploadList.isEmpty());
    m_uploads->setVisible(!s.uploadList.isEmpty());
    m_uploads->setItems(s.uploadList);
}

}  // namespace app
