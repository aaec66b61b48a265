/*
 * Draws the avatar editor's own controls with QPainter: line glyphs, a white card, the round
 * picture button, the gender choice and the tappable settings row. Setters store what to show and
 * ask for a repaint, and the paint events read that state back, so a control shows nothing its
 * setters or Qt's own button state did not give it. The icons come from one glyph painter, and the
 * three buttons share one key handler. The picture button is built in layers, with a disc at the
 * bottom, the loaded picture in the middle and an overlay for the ring, hints, badge and focus on
 * top.
 */
#include "app/presentation/edit_avatar/edit_avatar_widgets.h"

#include "app/presentation/frame/frame_style.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace app::edit_avatar {

using namespace app::ui;

namespace {

// fromRgba keeps the alpha byte; QColor's plain QRgb constructor would drop it and make a
// translucent palette entry opaque.
QColor editorRgba(QRgb value) { return QColor::fromRgba(value); }

// Round caps reach half the pen width past the end of a stroke, which is why paintEditorGlyph
// insets its box before drawing.
QPen glyphPen(const QColor &colour, qreal width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// One closed outline with the raised tab at the left. The tab starts 18% down and the body 36%
// down, so for a height of 20 the tab's top is at 3.6 and the body's at 7.2. It sets no pen or
// brush, so the same path serves the filled, outlined and open folders.
QPainterPath folderPath(const QRectF &b)
{
    QPainterPath path;
    const qreal tab = b.height() * 0.18;
    path.moveTo(b.left(), b.top() + tab);
    path.lineTo(b.left() + b.width() * 0.38, b.top() + tab);
    path.lineTo(b.left() + b.width() * 0.48, b.top() + tab * 2);
    path.lineTo(b.right(), b.top() + tab * 2);
    path.lineTo(b.right(), b.bottom());
    path.lineTo(b.left(), b.bottom());
    path.closeSubpath();
    return path;
}

// The editor's activation: a key that presses the button once.
bool activateOnKey(QAbstractButton *button, QKeyEvent *event)
{
    // False means the key was not used, and the caller must then pass the event to
    // QAbstractButton, or other keys would be lost.
    if (!isActivationKey(event))
        return false;
    // click() does the whole press and release here, toggling a checkable button and emitting
    // clicked. The base class never sees a key taken here, so it does not click again when the key
    // is released.
    button->click();
    event->accept();
    return true;
}

}  // namespace

// Draws one glyph scaled to the box. Shapes are fractions of the inset box, so they keep their
// proportions at other sizes. The painter's state is saved and restored, so callers keep their own
// pen, brush and font.
void paintEditorGlyph(QPainter &p, const QRectF &box, EditorGlyph glyph, const QColor &colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is a twelfth of the width but never under 1.5: a 28 px box gets about 2.3, while
    // a 16 px box would get 1.33 and is raised to 1.5.
    const qreal w = std::max<qreal>(1.5, box.width() / 12);
    p.setPen(glyphPen(colour, w));
    p.setBrush(Qt::NoBrush);
    // The inset of a full stroke width keeps round caps and joins inside the box, so nothing is
    // clipped when the box fills a widget, as in GlyphView.
    const QRectF b = box.adjusted(w, w, -w, -w);
    const QPointF c = b.center();
    switch (glyph) {
    case EditorGlyph::plus:
        p.drawLine(QPointF(c.x(), b.top()), QPointF(c.x(), b.bottom()));
        p.drawLine(QPointF(b.left(), c.y()), QPointF(b.right(), c.y()));
        break;
    // A single path passes through the centre twice, which gives two triangles that meet at their
    // tips.
    case EditorGlyph::hourglass: {
        QPainterPath path;
        path.moveTo(b.topLeft());
        path.lineTo(b.topRight());
        path.lineTo(c);
        path.lineTo(b.bottomRight());
        path.lineTo(b.bottomLeft());
        path.lineTo(c);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case EditorGlyph::check: {
        QPainterPath path;
        path.moveTo(b.left(), c.y());
        path.lineTo(b.left() + b.width() * 0.38, b.bottom() - b.height() * 0.15);
        path.lineTo(b.right(), b.top() + b.height() * 0.15);
        p.drawPath(path);
        break;
    }
    case EditorGlyph::camera: {
        // The body takes the height from 25% to 95%, leaving room above for the hump made by the
        // three lines. In a 20 px high box the body starts at 5 and the hump's top lies at 1.6.
        const QRectF body(b.left(), b.top() + b.height() * 0.25, b.width(), b.height() * 0.7);
        p.drawRoundedRect(body, w * 1.5, w * 1.5);
        p.drawLine(QPointF(b.left() + b.width() * 0.32, body.top()), QPointF(b.left() + b.width() * 0.4, b.top() + b.height() * 0.08));
        p.drawLine(QPointF(b.left() + b.width() * 0.4, b.top() + b.height() * 0.08),
                   QPointF(b.left() + b.width() * 0.6, b.top() + b.height() * 0.08));
        p.drawLine(QPointF(b.left() + b.width() * 0.6, b.top() + b.height() * 0.08), QPointF(b.left() + b.width() * 0.68, body.top()));
        const qreal r = body.height() * 0.28;
        p.drawEllipse(body.center(), r, r);
        break;
    }
    case EditorGlyph::photo: {
        p.drawRoundedRect(b, w * 1.5, w * 1.5);
        QPainterPath hills;
        hills.moveTo(b.left(), b.bottom() - b.height() * 0.15);
        hills.lineTo(b.left() + b.width() * 0.35, b.top() + b.height() * 0.5);
        hills.lineTo(b.left() + b.width() * 0.6, b.bottom() - b.height() * 0.28);
        hills.lineTo(b.left() + b.width() * 0.75, b.top() + b.height() * 0.6);
        hills.lineTo(b.right(), b.bottom() - b.height() * 0.15);
        p.drawPath(hills);
        p.drawEllipse(QPointF(b.left() + b.width() * 0.72, b.top() + b.height() * 0.28), w, w);
        break;
    }
    case EditorGlyph::chevron: {
        QPainterPath path;
        path.moveTo(c.x() - b.width() * 0.18, b.top() + b.height() * 0.15);
        path.lineTo(c.x() + b.width() * 0.18, c.y());
        path.lineTo(c.x() - b.width() * 0.18, b.bottom() - b.height() * 0.15);
        p.drawPath(path);
        break;
    }
    case EditorGlyph::folderFilled:
        // The fill lasts only for this glyph, since the restore at the end brings the caller's
        // brush back.
        p.setBrush(colour);
        p.drawPath(folderPath(b));
        break;
    case EditorGlyph::folderOutline:
        p.drawPath(folderPath(b));
        break;
    // The back is narrowed by a tenth so that the slanted front can stick out at the right. At a
    // width of 20 the back ends at 18, while the front runs from 2.4 to 20 and slopes down to
    // 17.6.
    case EditorGlyph::folderOpen: {
        p.drawPath(folderPath(b.adjusted(0, 0, -b.width() * 0.1, 0)));
        QPainterPath lid;
        lid.moveTo(b.left() + b.width() * 0.12, b.top() + b.height() * 0.48);
        lid.lineTo(b.right(), b.top() + b.height() * 0.48);
        lid.lineTo(b.right() - b.width() * 0.12, b.bottom());
        p.drawPath(lid);
        break;
    }
    }
    p.restore();
}

GlyphView::GlyphView(int size, QWidget *parent) : QWidget(parent) { setFixedSize(size, size); }

void GlyphView::setGlyph(EditorGlyph glyph, QColor colour)
{
    m_glyph = glyph;
    m_colour = colour;
    update();
}

void GlyphView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintEditorGlyph(p, QRectF(rect()), m_glyph, m_colour);
}

EditorCard::EditorCard(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    // The 16 px margin is wider than the 12 px corner radius, so the rows stay clear of the
    // rounded corners.
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(10);
}

void EditorCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

namespace {

// Ring, border, badge and focus above the picture.
class PictureOverlay : public QWidget {
public:
    explicit PictureOverlay(PictureButton *button) : QWidget(button), m_button(button)
    {
        // The overlay covers the whole button, so without this it would take the clicks and the
        // hover meant for the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The look is read from the button at paint time and not copied, so a change shows only
        // after the overlay is updated, as setLook does.
        const PictureButton::Look &look = m_button->look();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 2 px border is centred on this circle, so an inset of 1 puts its outer edge exactly
        // on the widget's edge.
        const QRectF circle = QRectF(0, 0, PictureButton::kSize, PictureButton::kSize).adjusted(1, 1, -1, -1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(editorRgba(look.uploading ? palette::primary : palette::editorIdle), 2));
        p.drawEllipse(circle);
        // The hint shows only while there is no picture; with a url set, an upload is shown by the
        // border colour and the progress ring alone.
        if (look.url.isEmpty()) {
            const QColor grey = editorRgba(palette::editorHint);
            paintEditorGlyph(p, QRectF(circle.center().x() - 14, 30, 28, 28),
                             look.uploading ? EditorGlyph::hourglass : EditorGlyph::plus, grey);
            QFont f = font();
            f.setPixelSize(13);
            p.setFont(f);
            p.setPen(grey);
            p.drawText(QRectF(0, 66, PictureButton::kSize, 22), Qt::AlignCenter,
                       look.uploading ? QStringLiteral("上传中...") : QStringLiteral("上传头像"));
        }
        if (look.uploading) {
            QPen ring(editorRgba(palette::primary), 3);
            ring.setCapStyle(Qt::RoundCap);
            p.setPen(ring);
            // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. Starting
            // at 90 * 16 puts the beginning at the top, and the negative span runs clockwise:
            // progress 0.25 gives -1440, a quarter turn. The clamp keeps values outside 0 to 1
            // from drawing backwards or past a full turn.
            const int span = -int(std::lround(std::clamp(look.progress, 0.0, 1.0) * 360 * 16));
            p.drawArc(circle.adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16, span);
        } else if (look.uploaded) {
            // The badge appears only once no upload is running, because uploading is tested first.
            // It ends 2 px inside the lower right corner, which leaves room for its white outline.
            const QRectF badge(PictureButton::kSize - 34, PictureButton::kSize - 34, 32, 32);
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(editorRgba(palette::editorVoice));
            p.drawEllipse(badge);
            paintEditorGlyph(p, badge.adjusted(8, 8, -8, -8), EditorGlyph::check, Qt::white);
        }
        // Focus belongs to the button, so the button is asked and not the overlay.
        if (showsFocusRing(m_button))
            paintFocusRing(p, circle, circle.width() / 2);
    }

private:
    PictureButton *m_button;
};

}  // namespace

PictureButton::PictureButton(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("更换头像"));
    setAccessibleName(QStringLiteral("更换头像"));
    m_overlay = new PictureOverlay(this);
    // Set once, which is enough because the button's size is fixed.
    m_overlay->setGeometry(rect());
}

// Takes the complete look each time and does only the work the difference needs. If progress goes
// from 0.2 to 0.3 with the same url, the loaded picture stays and only repaints follow.
void PictureButton::setLook(const Look &look)
{
    if (look == m_look)
        return;
    // Compared before m_look is overwritten; afterwards the two urls would always match and the
    // picture would never change.
    const bool urlChanged = look.url != m_look.url;
    m_look = look;
    if (urlChanged) {
        delete m_image;
        // Cleared because an empty url creates no new image, and the next change would otherwise
        // delete the old one twice.
        m_image = nullptr;
        if (!m_look.url.isEmpty()) {
            m_image = new CustomAvatarImage(m_look.url, kSize - 4, this);
            m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_image->setGeometry(2, 2, kSize - 4, kSize - 4);
            // A child added to a parent that is already visible stays hidden until it is shown.
            m_image->show();
        }
        // A new child is stacked on top of its siblings, so the overlay has to be lifted back
        // above the picture.
        m_overlay->raise();
    }
    m_overlay->update();
    update();
}

// The bottom layer: children paint over their parent, so this disc is the backdrop for the hint
// and for a picture that does not cover it.
void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(editorRgba(palette::editorPill));
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void PictureButton::keyPressEvent(QKeyEvent *event)
{
    if (!activateOnKey(this, event))
        QAbstractButton::keyPressEvent(event);
}

// The ring lives on the layer above the picture.
void PictureButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    m_overlay->update();
}

void PictureButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    m_overlay->update();
}

GenderOption::GenderOption(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    // Qt does not uncheck the sibling options, and a click on a checked one unchecks it. Whoever
    // holds the options must set their checked states to keep a single choice.
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
    setMinimumHeight(40);
}

QSize GenderOption::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(14);
    // The 44 px are the 18 px dot, the 6 px gap and 10 px on either side; paintEvent reserves the
    // same amount, so change both together.
    return {QFontMetrics(f).horizontalAdvance(text()) + 44, 40};
}

void GenderOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(editorRgba(on ? palette::primary : palette::editorField), 1));
    p.setBrush(on ? QColor(editorRgba(palette::editorFolder)) : QColor(Qt::white));
    p.drawRoundedRect(frame, 8, 8);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(on ? QFont::Medium : QFont::Normal);
    const QFontMetrics metrics(f);
    // Text wider than the space left is elided. At width 80 a 60 px text is cut to 36, the group
    // measures 60 and starts at 10; at width 100 a 28 px text fits and the group starts at 24.
    const int textWidth = std::min(metrics.horizontalAdvance(text()), width() - 44);
    const qreal total = 18 + 6 + textWidth;
    const qreal left = std::max<qreal>(8, (width() - total) / 2);
    const QRectF dot(left, (height() - 18) / 2.0, 18, 18);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(editorRgba(palette::primary));
        p.drawEllipse(dot);
        paintEditorGlyph(p, dot.adjusted(4, 4, -4, -4), EditorGlyph::check, Qt::white);
    } else {
        p.setPen(QPen(editorRgba(palette::editorIdle), 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset keeps the 1.5 px outline within the same 18 px slot that the filled dot uses.
        p.drawEllipse(dot.adjusted(1, 1, -1, -1));
    }
    p.setFont(f);
    p.setPen(editorRgba(on ? palette::primary : palette::textGrey));
    p.drawText(QRectF(dot.right() + 6, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(text(), Qt::ElideRight, textWidth + 1));
    if (showsFocusRing(this))
        paintFocusRing(p, frame, 8);
}

void GenderOption::keyPressEvent(QKeyEvent *event)
{
    if (!activateOnKey(this, event))
        QAbstractButton::keyPressEvent(event);
}

EditorRow::EditorRow(const QString &label, QWidget *parent) : QAbstractButton(parent), m_label(label)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    setMinimumHeight(44);
    // Fixed height makes layouts keep to the 44 px of sizeHint, while the width stretches with the
    // column.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EditorRow::setValue(const QString &value, QColor colour)
{
    if (value == m_value && colour == m_colour)
        return;
    m_value = value;
    m_colour = colour;
    // The value is only painted, so the description is what makes it available to assistive tools.
    setAccessibleDescription(value);
    update();
}

void EditorRow::setRequired(bool missing)
{
    if (missing == m_missing)
        return;
    m_missing = missing;
    update();
}

QSize EditorRow::sizeHint() const { return {240, 44}; }

void EditorRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    const QFontMetrics labelMetrics(f);
    p.setPen(editorRgba(palette::editorInk));
    const int labelWidth = labelMetrics.horizontalAdvance(m_label);
    p.drawText(QRectF(0, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    if (m_missing) {
        p.setPen(editorRgba(palette::editorFailure));
        // The star is drawn after the label, with its leading space as the gap, so the label does
        // not move when the star comes or goes.
        p.drawText(QRectF(labelWidth, 0, labelMetrics.horizontalAdvance(QStringLiteral(" *")) + 1, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral(" *"));
    }
    const QRectF arrow(width() - 18, (height() - 16) / 2.0, 16, 16);
    paintEditorGlyph(p, arrow, EditorGlyph::chevron, editorRgba(palette::editorHint));
    // The value ends 6 px before the arrow and must leave 24 px after the label, where the star is
    // drawn. In a 300 px row a 60 px label leaves 192, capped to 150; a 120 px label leaves 132. A
    // label that fills the row brings the room to 0 and not below.
    QFont v = font();
    v.setPixelSize(14);
    p.setFont(v);
    // At most half the row, cut on one line.
    const int room = std::max(0, std::min(width() / 2, int(arrow.left()) - 6 - labelWidth - 24));
    p.setPen(m_colour);
    p.drawText(QRectF(arrow.left() - 6 - room, 0, room, height()), Qt::AlignVCenter | Qt::AlignRight,
               QFontMetrics(v).elidedText(m_value, Qt::ElideRight, room));
    if (showsFocusRing(this))
        paintFocusRing(p, QRectF(rect()).adjusted(-4, 0, 4, 0), 6);
}

void EditorRow::keyPressEvent(QKeyEvent *event)
{
    if (!activateOnKey(this, event))
        QAbstractButton::keyPressEvent(event);
}

// Builds the same label and star that EditorRow paints by hand, for fields that are separate
// widgets. The box is returned without a parent, so the caller must place it in a layout or own
// it. The star is written unconditionally, so the pointer must not be null; the label behind it
// belongs to the box and dies with it.
QWidget *requiredLabel(const QString &text, QLabel **star)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(frameLabel(text, 15, 500, palette::editorInk));
    *star = frameLabel(QStringLiteral(" *"), 15, 500, palette::editorFailure);
    row->addWidget(*star);
    // Takes up the spare width, so the star stays next to the text.
    row->addStretch(1);
    return box;
}

}  // namespace app::edit_avatar
