/*
 * Paints and lays out small custom widgets and works out how long member lists are cut. Buttons
 * draw themselves from stored colours, text and press state: setters store a value and ask for a
 * repaint, and paintEvent reads it all back, drawing the focus ring last. The text label and the
 * tile wrap derive their height from the width offered, using the same line breaking or column
 * count that later places the content, so measuring and drawing agree. Parents act on the buttons'
 * signals; the switch in particular shows a new value only after its owner calls setOn().
 */
#include "app/presentation/group/group_widgets.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/painted_text.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// Up to the limit all n are shown without a counter; above it the counter stands for whatever the
// pictures leave out. A negative n counts as zero.
TileRun runOf(int n, int limit, int shownWhenOver)
{
    if (n <= limit)
        return {std::max(0, n), std::nullopt};
    return {shownWhenOver, QStringLiteral("+") + QString::number(n - shownWhenOver)};
}

// The kit's ring on a filled control, which shows on the accent's fill too.
void drawFocus(QPainter &p, const QWidget *w, const QRectF &box, qreal radius)
{
    if (ui::showsFocusRing(w))
        ui::paintFocusRingOnFill(p, box, radius);
}

}  // namespace

void KeyButton::keyPressEvent(QKeyEvent *event)
{
    // QAbstractButton answers Space by itself but leaves Enter to the parent. click() gives the
    // same signals as a mouse press, and returning here keeps the key from also triggering
    // something further up.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The counter takes the place of the eighth picture, so the run fills at most eight places: 8
// members give 8 pictures, 9 give 7 and "+2".
TileRun memberGridRun(int members) { return runOf(members, 8, 7); }

// Here the counter comes on top of the four pictures: 5 chosen give 4 and "+1", so the run can
// take five places.
TileRun chosenBarRun(int chosen) { return runOf(chosen, 4, 4); }

// ---- RoundTile ----

RoundTile::RoundTile(int size, QColor fill, QWidget *parent) : KeyButton(parent), m_size(size), m_fill(fill)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void RoundTile::setSymbol(const QString &symbol, QColor tint, int symbolSize)
{
    m_symbol = symbol;
    m_tint = tint;
    m_symbolSize = symbolSize;
    update();
}

void RoundTile::setLabel(const QString &label, QColor color)
{
    m_label = label;
    m_labelColor = color;
    update();
}

void RoundTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    // The half-pixel inset keeps the antialiased edge inside the widget, where it would otherwise
    // be cut flat.
    circle.addEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QColor fill = m_fill;
    if (isDown())
        fill = fill.darker(108);
    else if (underMouse() && isEnabled())
        fill = fill.darker(103);
    p.fillPath(circle, fill);
    if (!m_symbol.isEmpty()) {
        const qreal s = m_symbolSize;
        // The symbol is centred by its own size: 20 px in a tile of 40 starts at 10, 10.
        ui::KitIcons::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), m_symbol, m_tint);
    }
    if (!m_label.isEmpty()) {
        p.setFont(ui::AppFonts::font(m_size >= 40 ? 14 : 12, 500));
        p.setPen(m_labelColor);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }
    drawFocus(p, this, circle.boundingRect(), circle.boundingRect().width() / 2);
}

// ---- ToggleSwitch ----

ToggleSwitch::ToggleSwitch(QWidget *parent) : KeyButton(parent)
{
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The click asks for the opposite of the value held now and leaves m_on alone. Until the owner
    // calls setOn(), a second click therefore asks for the same value again.
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(!m_on); });
}

void ToggleSwitch::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    setAccessibleDescription(on ? QStringLiteral("开") : QStringLiteral("关"));
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    p.fillPath(path, m_on ? QColor::fromRgba(ui::palette::primary) : QColor::fromRgba(ui::palette::closeButtonFill));
    // The knob keeps 2 px from the track on every side. At 44 by 24 the track runs from 1 to 43
    // and is 22 high, so the knob is 18 wide and starts at 3 when off and at 23 when on.
    const qreal d = track.height() - 4;
    const qreal x = m_on ? track.right() - 2 - d : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    drawFocus(p, this, track, track.height() / 2);
}

// ---- LinesLabel ----

LinesLabel::LinesLabel(int maxLines, int pixelSize, QRgb colour, QWidget *parent)
    : QWidget(parent), m_maxLines(std::max(1, maxLines)), m_colour(QColor::fromRgba(colour))
{
    setFont(ui::AppFonts::font(pixelSize, 400));
    // Height for width makes a layout ask heightForWidth(), so the label grows as narrower columns
    // wrap its text.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LinesLabel::setText(const QString &text)
{
    ui::replacePaintedText(this, m_text, text);
}

void LinesLabel::setColour(QRgb colour)
{
    m_colour = QColor::fromRgba(colour);
    update();
}

// Breaks the text for one width. Both heightForWidth() and paintEvent() call it, which keeps the
// reserved height equal to the lines drawn; a change to the wrapping belongs here and not in
// either of them.
QStringList LinesLabel::linesFor(qreal width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetricsF metrics(font());
    QTextLayout layout(m_text, font());
    QTextOption option;
    // A word longer than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // On the last allowed line everything from its start on is taken, not just what the layout
        // put there, so that the ellipsis shows when text is left over. With two lines allowed,
        // the first is added as laid out and the second is the elided rest. The constructor keeps
        // m_maxLines at 1 or more, without which this test could not match.
        if (lines.size() == m_maxLines - 1) {
            // The last line holds what is left, cut to the width.
            QString rest = m_text.mid(line.textStart()).replace(u'\n', u' ');
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int LinesLabel::heightForWidth(int width) const
{
    // An empty label still takes the height of one line, so rows don't collapse while their text
    // is missing.
    const int n = std::max<int>(1, int(linesFor(width).size()));
    return int(std::ceil(QFontMetricsF(font()).lineSpacing() * n));
}

QSize LinesLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal width = metrics.horizontalAdvance(m_text);
    // Without m_natural the hint stops at 240 px plus one: text 300 px wide asks for 241, or for
    // 301 with m_natural set.
    return {int(std::ceil(m_natural ? width : std::min<qreal>(width, 240))) + 1, int(std::ceil(metrics.lineSpacing()))};
}

// A minimum width of zero lets a layout squeeze the label; the text is then wrapped or elided
// instead of pushing its neighbours out.
QSize LinesLabel::minimumSizeHint() const { return {0, int(std::ceil(QFontMetricsF(font()).lineSpacing()))}; }

void LinesLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(m_colour);
    const QFontMetricsF metrics(font());
    qreal y = 0;
    for (const QString &line : linesFor(width())) {
        // drawText() takes the baseline, so the ascent is added to the top of the line.
        p.drawText(QPointF(0, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}

// ---- TileWrap ----

TileWrap::TileWrap(int tile, int spacing, QWidget *parent) : QWidget(parent), m_tile(tile), m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileWrap::addTile(QWidget *tile)
{
    // The wrap becomes the tile's owner. setParent() hides a widget, hence the show() below, and
    // place() runs at once because a new tile need not change the wrap's size and so may bring no
    // resize event.
    tile->setParent(this);
    tile->setFixedSize(m_tile, m_tile);
    tile->show();
    m_tiles.append(tile);
    updateGeometry();
    place();
}

void TileWrap::clearTiles()
{
    // Tiles are deleted at once, not through the event loop. Pointers taken earlier from tiles()
    // are dead afterwards, and a tile's own event or click handler must not lead here while it is
    // still running.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    updateGeometry();
}

// The last tile in a row needs no spacing after it, so one spacing is added to the width before
// dividing. With tiles of 40 and spacing 12, a width of 92 gives 104 / 52 = 2 columns and 91 gives
// 1. The lower bound of 1 keeps place() and heightForWidth() from dividing by zero.
int TileWrap::columns(int width) const { return std::max(1, (width + m_spacing) / (m_tile + m_spacing)); }

int TileWrap::heightForWidth(int width) const
{
    const int n = int(m_tiles.size());
    // Rounds up to whole rows: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows. An empty wrap still
    // keeps one row's height.
    const int rows = n == 0 ? 1 : (n + columns(width) - 1) / columns(width);
    return rows * m_tile + (rows - 1) * m_spacing;
}

QSize TileWrap::sizeHint() const
{
    const int n = std::max(1, int(m_tiles.size()));
    // The preferred width stops at six tiles in a row; the height is then worked out for that same
    // width.
    const int cols = std::min(n, 6);
    return {cols * m_tile + (cols - 1) * m_spacing, heightForWidth(cols * m_tile + (cols - 1) * m_spacing)};
}

void TileWrap::resizeEvent(QResizeEvent *) { place(); }

void TileWrap::place()
{
    const int cols = columns(width());
    // The index gives the place: with 3 columns, tile 4 lands in column 1 of row 1, both counted
    // from zero.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->move((i % cols) * (m_tile + m_spacing), (i / cols) * (m_tile + m_spacing));
}

// ---- BusyButton ----

BusyButton::BusyButton(const QString &text, QWidget *parent)
    : KeyButton(parent), m_spinner(new ui::CircularProgress(16, 2, this))
{
    setText(text);
    setFont(ui::AppFonts::font(14, 500));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_spinner->hide();
}

void BusyButton::setColours(QColor fill, QColor text)
{
    m_fill = fill;
    m_textColour = text;
    update();
}

void BusyButton::setPrimary(bool primary)
{
    m_primary = primary;
    // Hover makes Qt repaint when the pointer enters or leaves, which the wash over the primary
    // fill in paintEvent() depends on.
    setAttribute(Qt::WA_Hover, primary);
    update();
}

void BusyButton::setBusy(bool busy, bool keepText)
{
    m_busy = busy;
    // Set before placeSpinner(), which reads it to choose between the two positions. keepText has
    // no effect when the button stops being busy.
    m_busyKeepsText = busy && keepText;
    m_spinner->setVisible(busy);
    ui::setRefusesPresses(this, busy);
    placeSpinner();
    update();
}

void BusyButton::setSpinnerColour(QColor colour) { m_spinner->setColor(colour); }

QSize BusyButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 32, 36};
}

void BusyButton::resizeEvent(QResizeEvent *) { placeSpinner(); }

void BusyButton::placeSpinner()
{
    // Alone, the spinner sits in the middle. With the label kept, spinner, 8 px gap and label are
    // centred as one group: in a width of 120, a 16 px spinner and a 56 px label start at 20.
    int left = (width() - m_spinner->width()) / 2;
    if (m_busyKeepsText)
        left = (width() - m_spinner->width() - 8 - fontMetrics().horizontalAdvance(text())) / 2;
    m_spinner->move(left, (height() - m_spinner->height()) / 2);
}

void BusyButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A disabled primary button falls back to the plain fill and to its corner radius, which is
    // capped at 18.
    const bool primary = m_primary && isEnabled();
    const qreal r = primary ? box.height() / 2 : std::min<qreal>(height() / 2.0, 18);
    path.addRoundedRect(box, r, r);
    QColor fill = m_fill;
    // A transparent fill has no visible darker shade, so it skips this branch, and under the
    // pointer gets a faint black instead.
    if (fill.alpha() > 0 && isEnabled() && isDown())
        fill = fill.darker(108);
    else if (isEnabled() && underMouse())
        fill = fill.alpha() > 0 ? fill.lighter(104) : ui::AppColors::black05();
    if (primary) {
        ui::paintPrimaryFill(p, box, true);
        if (isDown() || underMouse())
            p.fillPath(path, isDown() ? ui::AppColors::black10() : ui::AppColors::white10());
    } else {
        p.fillPath(path, fill);
    }
    if (m_busyKeepsText) {
        // The label says what is under way, so it reads in full beside the spinner.
        p.setPen(m_textColour);
        // QRect::right() is the last pixel inside, so 1 is added before the gap. A spinner at 20
        // that is 16 wide puts the label at 44, matching placeSpinner().
        const int left = m_spinner->geometry().right() + 1 + 8;
        p.drawText(QRect(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    } else if (!m_busy) {
        // This local colour hides the text() method, which is why the label is read through
        // this->text() below. Without an icon, no label is drawn until setColours() has given a
        // valid colour.
        QColor text = m_textColour;
        if (!isEnabled())
            text.setAlphaF(text.alphaF() * 0.45);
        p.setPen(text);
        if (icon().isNull()) {
            p.drawText(rect(), Qt::AlignCenter, text.isValid() ? this->text() : QString());
        } else {
            // The symbol and the label centred together.
            const QSize symbol = iconSize();
            const int textWidth = fontMetrics().horizontalAdvance(this->text());
            const int left = (width() - symbol.width() - 8 - textWidth) / 2;
            icon().paint(&p, QRect(left, (height() - symbol.height()) / 2, symbol.width(), symbol.height()));
            p.drawText(QRect(left + symbol.width() + 8, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       this->text());
        }
    }
    drawFocus(p, this, box, r);
}

void useThinScrollBars(QAbstractScrollArea *area)
{
    // The look is the application's thin bar; these areas only never scroll sideways.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ---- GroupCard ----

GroupCard::GroupCard(QWidget *parent, qreal radius, bool topOnly) : QWidget(parent), m_radius(radius), m_topOnly(topOnly)
{
}

void GroupCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // For a bar the shape reaches one radius below the widget, and the clip cuts it there: at
    // height 64 and radius 12 the bottom curves begin at 64, just out of view, so the lower
    // corners come out square.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, m_topOnly ? m_radius : 0), m_radius, m_radius);
    p.setClipRect(rect());
    p.fillPath(path, Qt::white);
}

}  // namespace app
