/*
 * Turns parsed markdown elements into the formats of a QTextDocument and paints the objects those
 * formats describe. Style sheet and CSS helpers yield character and block formats; a formula, list
 * marker or picture becomes a format with an object type and its data in user properties. Once
 * FormulaObject::install has registered the handlers, the layout asks intrinsicSize for room and
 * drawObject to paint, both working from the format alone plus small per-document caches. Those
 * caches hold scroll offsets by document position and pictures by URL.
 */
#include "app/ui/kit/markdown/markdown_builders.h"

#include "app/ui/kit/app_text_styles.h"

#include "app/ui/kit/image_loader.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <cctype>
#include <cmath>
#include <limits>

#include <glyphtex/glyphtex.h>

namespace app::ui {

namespace {

QStringList monospaceFamilies()
{
    // The CJK families follow the monospace ones, so glyphs missing from a fixed-pitch face are
    // looked up there.
    QStringList families{QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono")};
    families << AppFonts::cjkFamilies();
    return families;
}

// Clamps to 1..200, then stores the size twice: as a whole-pixel font size and exactly in
// PixelSize. A size of 13.6 gives a 14 px font and a property of 13.6, which sizeOf reads back
// without the rounding.
void setSize(QTextCharFormat &format, qreal size)
{
    size = qBound(MarkdownStyleSheet::kMinFontSize, size, MarkdownStyleSheet::kMaxFontSize);
    QFont font = format.font();
    font.setPixelSize(qRound(size));
    // Writing only the properties the font has set keeps an unset weight absent, so
    // MarkdownTextStyle::from can still tell "no weight" from a normal one.
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setProperty(FormulaObject::PixelSize, size);
}

// The exact property wins over the font, which for an inline formula is sized to steer its
// alignment and not to match the text. A font without a pixel size reports -1 and counts as 14.
qreal sizeOf(const QTextCharFormat &format)
{
    const QVariant exact = format.property(FormulaObject::PixelSize);
    if (exact.isValid())
        return exact.toReal();
    const int pixels = format.font().pixelSize();
    return pixels > 0 ? pixels : 14;
}

}  // namespace

// Unset colour and weight leave no property behind, so the format can be merged or read back
// without inventing values. The size falls back to 14.
QTextCharFormat MarkdownTextStyle::charFormat() const
{
    QTextCharFormat format;
    format.setFontFamilies(AppFonts::cjkFamilies());
    setSize(format, fontSize.value_or(14));
    if (color)
        format.setForeground(*color);
    if (weight)
        format.setFontWeight(*weight);
    if (italic)
        format.setFontItalic(true);
    return format;
}

// The reverse of charFormat. Line height belongs to the block and not to the characters, so the
// caller passes it in, for instance from lineHeightOf.
MarkdownTextStyle MarkdownTextStyle::from(const QTextCharFormat &format, std::optional<qreal> height)
{
    MarkdownTextStyle style;
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        style.color = format.foreground().color();
    style.fontSize = sizeOf(format);
    style.height = height;
    if (format.hasProperty(QTextFormat::FontWeight))
        style.weight = format.fontWeight();
    style.italic = format.fontItalic();
    return style;
}

QTextCharFormat MarkdownStyleSheet::text(Block block)
{
    MarkdownTextStyle style;
    style.color = QColor::fromRgba(kText);
    style.fontSize = 14;
    switch (block) {
    case Block::paragraph: break;
    case Block::heading1: style.fontSize = 18; style.weight = 700; break;
    case Block::heading2: style.fontSize = 16; style.weight = 700; break;
    case Block::heading3: style.weight = 700; break;
    case Block::heading4to6: style.weight = 500; break;
    case Block::quote:
        style.color = QColor::fromRgba(kQuoteText);
        style.italic = true;
        break;
    case Block::code: break;
    }
    QTextCharFormat format = style.charFormat();
    // Applied last, so the fixed-pitch families replace the CJK list charFormat has just set; the
    // size stays 14.
    if (block == Block::code)
        code(format);
    return format;
}

namespace {
// Property ids share one number space across the handlers: formulas use 1 to 6, markers 10 and 11,
// pictures 20 and 21. A new id must stay clear of these and of 30.
constexpr int kLineHeightFactor = QTextFormat::UserProperty + 30;
}

QTextBlockFormat MarkdownStyleSheet::block(Block block)
{
    QTextBlockFormat format;
    format.setBottomMargin(kBlockSpacing);
    // Code blocks get no minimum height and no stored factor, so lineHeightOf returns nothing for
    // them.
    if (block != Block::code)
        setLineHeight(format, sizeOf(text(block)));
    return format;
}

void MarkdownStyleSheet::setLineHeight(QTextBlockFormat &format, qreal pixelSize)
{
    // A proportional height would scale the font's own line (1.45 em for the CJK face)
    // and every bit a formula sticks out by; a minimum keeps lines near 1.4 em and lets
    // taller content add only its own excess.
    format.setLineHeight(kLineHeight * pixelSize, QTextBlockFormat::MinimumHeight);
    // The block format now holds pixels, such as 22.4 for 16 px text, from which the multiple
    // cannot be read; it is kept beside them for lineHeightOf.
    format.setProperty(kLineHeightFactor, kLineHeight);
}

std::optional<qreal> MarkdownStyleSheet::lineHeightOf(const QTextBlockFormat &format)
{
    if (format.hasProperty(kLineHeightFactor))
        return format.doubleProperty(kLineHeightFactor);
    return std::nullopt;
}

// Sets the colour as well as the weight, so bold text in a quote goes from the quote's grey to the
// body colour. When several of these helpers touch one format, the last call decides the colour.
void MarkdownStyleSheet::strong(QTextCharFormat &format)
{
    format.setForeground(QColor::fromRgba(kText));
    format.setFontWeight(700);
}

void MarkdownStyleSheet::emphasis(QTextCharFormat &format)
{
    format.setForeground(QColor::fromRgba(kText));
    format.setFontItalic(true);
}

void MarkdownStyleSheet::link(QTextCharFormat &format, const QString &href)
{
    format.setForeground(QColor::fromRgba(kLink));
    format.setFontUnderline(true);
    format.setAnchor(true);
    format.setAnchorHref(href);
}

// Leaves size, weight and slant alone, so code inside a heading keeps the heading's size.
void MarkdownStyleSheet::code(QTextCharFormat &format)
{
    format.setForeground(QColor::fromRgba(kText));
    format.setBackground(QColor::fromRgba(kCodeBackground));
    format.setFontFamilies(monospaceFamilies());
    format.setFontFixedPitch(true);
}

// Splits on semicolons, then on the first colon of each piece, so a value may contain colons
// itself. Pieces without a colon are dropped, and a repeated property keeps its last value:
// "color: red; color: blue" gives blue. Names and values keep their case.
QHash<QString, QString> StyledTextElementBuilder::_parseStyle(const QString &style)
{
    QHash<QString, QString> out;
    const QStringList pieces = style.split(QLatin1Char(';'));
    for (const QString &raw : pieces) {
        const QString piece = raw.trimmed();
        const qsizetype colon = piece.indexOf(QLatin1Char(':'));
        if (piece.isEmpty() || colon < 0)
            continue;
        out.insert(piece.left(colon).trimmed(), piece.mid(colon + 1).trimmed());
    }
    return out;
}

std::optional<QColor> StyledTextElementBuilder::_parseColor(const QString &value)
{
    static const QHash<QString, QRgb> names{
        {QStringLiteral("red"), 0xFFF44336},   {QStringLiteral("blue"), 0xFF2196F3},
        {QStringLiteral("green"), 0xFF4CAF50}, {QStringLiteral("grey"), 0xFF9E9E9E},
        {QStringLiteral("gray"), 0xFF9E9E9E},  {QStringLiteral("yellow"), 0xFFFFEB3B},
    };
    // The lookup is exact and case-sensitive; a name outside the table gives no colour, and
    // styleFor moves on to the preferred one.
    if (const auto it = names.constFind(value); it != names.constEnd())
        return QColor::fromRgba(*it);
    if (!value.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const QStringView digits = QStringView(value).mid(1);
    // Sixteen hex digits are the most a 64-bit number holds.
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    for (QChar c : digits) {
        // Characters beyond ASCII are swapped for 'g', which is no hex digit, because isxdigit is
        // undefined for values outside unsigned char. The check also keeps out signs, spaces and
        // "0x", which the number parser might accept.
        if (!isxdigit(c.unicode() < 128 ? char(c.unicode()) : 'g'))
            return std::nullopt;
    }
    bool ok = false;
    const quint64 number = digits.toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    // The addition supplies full opacity to six digits: "#2196F3" becomes 0xFF2196F3.
    return QColor::fromRgba(QRgb(quint32(number + 0xFF000000ull)));
}

std::optional<qreal> StyledTextElementBuilder::_parseFontSize(const QString &value)
{
    static const QRegularExpression px(QStringLiteral("([0-9.]+)px"));
    const QRegularExpressionMatch m = px.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double size = m.captured(1).toDouble(&ok);
    // An unreadable size is ignored, and so is one no text could be shown at.
    if (!ok || !(size >= MarkdownStyleSheet::kMinFontSize && size <= MarkdownStyleSheet::kMaxFontSize))
        return std::nullopt;
    return size;
}

// Colour, size and line height fall back to the preferred style and then to fixed defaults. Slant
// and weight come from the CSS alone, so a span inside bold text is not bold unless its own style
// says so.
MarkdownTextStyle StyledTextElementBuilder::styleFor(const QString &css,
                                                     const std::optional<MarkdownTextStyle> &preferred)
{
    const QHash<QString, QString> props = _parseStyle(css);
    MarkdownTextStyle style;
    style.color = _parseColor(props.value(QStringLiteral("color")));
    if (!style.color)
        style.color = preferred && preferred->color ? *preferred->color : QColor::fromRgba(0xFF333333);
    style.fontSize = _parseFontSize(props.value(QStringLiteral("font-size")));
    if (!style.fontSize)
        style.fontSize = preferred && preferred->fontSize ? *preferred->fontSize : 14;
    style.height = preferred && preferred->height ? *preferred->height : MarkdownStyleSheet::kLineHeight;
    style.italic = props.value(QStringLiteral("font-style")) == QLatin1String("italic");
    const QString weight = props.value(QStringLiteral("font-weight"));
    if (weight == QLatin1String("bold") || weight == QLatin1String("700"))
        style.weight = 700;
    return style;
}

QTextCharFormat StyledTextElementBuilder::build(const MarkdownElement &element,
                                                const std::optional<MarkdownTextStyle> &preferred)
{
    const MarkdownTextStyle style = styleFor(element.attributes.value(QStringLiteral("style")), preferred);
    QTextCharFormat format = style.charFormat();
    // One run of its own: nothing of the surrounding emphasis carries over.
    format.setFontWeight(style.weight.value_or(400));
    format.setFontItalic(style.italic);
    return format;
}

// Typesets once to learn whether the source is valid and how tall it is, then keeps only source,
// mode, size and colour in the format. The handler typesets again from these, so the result itself
// is not stored.
BuiltFormula LatexElementBuilder::build(const MarkdownElement &element,
                                        const std::optional<MarkdownTextStyle> &preferred)
{
    BuiltFormula built;
    built.display = element.attributes.value(QStringLiteral("displayMode")) == QLatin1String("true");
    MarkdownTextStyle style = preferred.value_or(MarkdownTextStyle{});
    if (!preferred)
        style.fontSize = 14;
    const qreal size = style.fontSize.value_or(14);
    const glyphtex::TypesetResult result = glyphtex::typeset(
        element.textContent, built.display ? glyphtex::MathStyle::Display : glyphtex::MathStyle::Text, size);
    // A source that cannot be typeset is shown as red 12 px text between dollar signs. No object
    // type is set, so it lays out as ordinary characters; the display flag is already filled in
    // for the caller.
    if (!result.ok()) {
        MarkdownTextStyle fallback;
        fallback.color = QColor::fromRgba(kFallbackColor);
        fallback.fontSize = kFallbackSize;
        built.format = fallback.charFormat();
        built.fallbackText = QLatin1Char('$') + element.textContent + QLatin1Char('$');
        return built;
    }
    built.typeset = true;
    built.format = QTextCharFormat();
    built.format.setObjectType(FormulaObject::kType);
    built.format.setProperty(FormulaObject::Source, element.textContent);
    built.format.setProperty(FormulaObject::Display, built.display);
    built.format.setForeground(style.color.value_or(QColor::fromRgba(MarkdownStyleSheet::kText)));
    // A display formula has no vertical alignment set and so stands wholly above the line's
    // baseline; formulaGeometry places its own baseline inside that box.
    if (built.display) {
        setSize(built.format, size);
        return built;
    }
    // The surrounding text's ascent and descent: a line holding only this formula keeps
    // the baseline a line of text has (table cells side by side).
    const QFontMetricsF text(style.charFormat().font());
    const qreal ascent = qMax(result.formula->ascent(), text.ascent());
    const qreal descent = qMax(result.formula->descent(), text.descent());
    // With 14 above and 6 below, the difference is 8 and the font needs an x-height of 16. Qt then
    // shifts by 8 and puts (20 + 8) / 2 = 14 above the baseline, leaving 6 below.
    const QFont split = splitFont(ascent - descent);
    built.format.setFont(split);
    built.format.setProperty(FormulaObject::MiddleShift, QFontMetrics(split).xHeight() / 2.0);
    // The font now serves the alignment, so the formula's real size has to travel in its own
    // property; typesetFor and sizeOf depend on it.
    built.format.setProperty(FormulaObject::PixelSize, qBound(MarkdownStyleSheet::kMinFontSize, size,
                                                              MarkdownStyleSheet::kMaxFontSize));
    built.format.setProperty(FormulaObject::TextAscent, text.ascent());
    built.format.setProperty(FormulaObject::TextDescent, text.descent());
    built.format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    return built;
}

namespace {

// Rebuilds the formula from its format. Layout passes a ratio of 1 and painting the device's own,
// while sizes stay in the same logical units for formulaGeometry.
glyphtex::TypesetResult typesetFor(const QTextFormat &format, qreal dpr)
{
    const bool display = format.property(FormulaObject::Display).toBool();
    return glyphtex::typeset(format.property(FormulaObject::Source).toString(),
                             display ? glyphtex::MathStyle::Display : glyphtex::MathStyle::Text,
                             format.property(FormulaObject::PixelSize).toReal(), dpr);
}

// Qt puts an AlignMiddle object (height + h) / 2 above the baseline, h being half the
// x-height of the object format's font, as QFontMetrics rounds it (kept in the format).
qreal middleShift(const QTextFormat &format)
{
    if (format.hasProperty(FormulaObject::MiddleShift))
        return format.doubleProperty(FormulaObject::MiddleShift);
    return QFontMetrics(format.toCharFormat().font()).xHeight() / 2.0;
}

// The room a block's objects have across: the text width less the block's and its
// frames' margins. Table cells get the table's room (their own is known only later).
qreal availableWidth(const QTextDocument *document, int position)
{
    qreal width = document->textWidth();
    // Without a text width lines never wrap, so every formula fits and none scrolls.
    if (width <= 0)
        return std::numeric_limits<qreal>::infinity();
    // No cursor here: placing one lays the line out, which asks this object's size again.
    const QTextBlockFormat block = document->findBlock(position).blockFormat();
    width -= block.leftMargin() + block.rightMargin() + block.indent() * document->indentWidth();
    const QTextFrame *root = document->rootFrame();
    // Goes outward through nested quotes and tables, subtracting each frame's insets on both
    // sides, and stops before the root frame.
    for (const QTextFrame *frame = document->frameAt(position); frame && frame != root; frame = frame->parentFrame()) {
        const QTextFrameFormat format = frame->frameFormat();
        width -= format.leftMargin() + format.rightMargin() + 2 * (format.padding() + format.border());
        if (const auto *table = qobject_cast<const QTextTable *>(frame))
            width -= 2 * table->format().cellPadding() * table->columns();
    }
    // The floor keeps deep nesting in a narrow view from producing a zero or negative width.
    return qMax<qreal>(width, 24);
}

struct FormulaGeometry {
    qreal width = 0;        // of the object
    qreal ascent = 0;       // of the object, as the line sees it
    qreal descent = 0;
    qreal baseline = 0;     // the formula's baseline below the object's top (display)
    bool scrolls = false;
};

// Shared by intrinsicSize and drawObject, so the painted formula matches the room the layout
// reserved. Both must pass the same position and format.
FormulaGeometry formulaGeometry(const QTextDocument *document, int position, const QTextFormat &format,
                                const glyphtex::Formula &formula)
{
    FormulaGeometry g;
    const qreal room = availableWidth(document, position);
    // Half a pixel of slack keeps rounding from giving a scroll bar to a formula that practically
    // fits.
    g.scrolls = formula.width() > room + 0.5;
    g.width = g.scrolls ? room : formula.width();
    // The bar adds 3 + 4 = 7 pixels of height, and only when the formula scrolls.
    const qreal bar = g.scrolls ? FormulaObject::kBarGap + FormulaObject::kBarHeight : 0;
    if (format.property(FormulaObject::Display).toBool()) {
        // Alone in its block and bottom-aligned on the line: the box is the formula's,
        // rounded up to whole pixels (Qt rounds line heights) with the formula centred.
        const qreal exact = formula.ascent() + formula.descent() + bar;
        // The tiny subtraction stops a height such as 30.0000001 from rounding up to 31. A true
        // 30.4 does become 31, and the formula moves down by 0.3 to stay centred.
        g.ascent = std::ceil(exact - 1e-6);
        g.baseline = formula.ascent() + (g.ascent - exact) / 2;
        return g;
    }
    const qreal ascent = qMax(formula.ascent(), format.doubleProperty(FormulaObject::TextAscent));
    const qreal descent = qMax(formula.descent(), format.doubleProperty(FormulaObject::TextDescent)) + bar;
    const qreal shift = middleShift(format);
    // Qt fixes the split as ascent minus descent equal to the shift, so the box grows until both
    // sides fit. With 14, 6 and a shift of 8 nothing grows; a scroll bar raises the descent to 13,
    // and the ascent then has to become 21.
    g.ascent = qMax(ascent, descent + shift);
    g.descent = g.ascent - shift;
    return g;
}

}  // namespace

// The font whose x-height makes Qt's AlignMiddle split come out `difference` more above
// the baseline than below (to the half pixel QFontMetrics rounds to).
QFont LatexElementBuilder::splitFont(qreal difference)
{
    static QHash<int, QFont> fonts;  // by the wanted x-height
    // Doubled because Qt shifts by half the x-height. A formula deeper than it is tall would need
    // a negative value; it gets 0, and formulaGeometry makes up the rest with a taller box.
    const int wanted = qMax(0, qRound(2 * difference));
    if (const auto it = fonts.constFind(wanted); it != fonts.constEnd())
        return *it;
    const auto sized = [](int pixels) {
        QFont font;
        font.setFamilies(AppFonts::cjkFamilies());
        font.setPixelSize(pixels);
        return font;
    };
    const auto xHeight = [&](int pixels) { return QFontMetrics(sized(pixels)).xHeight(); };
    // The x-height grows with the size: the first size that reaches the wanted height,
    // or the one before it when that one is nearer.
    int low = 1, high = 4096;
    // Each step measures a font, so the search halves the range, needing about twelve
    // measurements, and the cache spares repeats for the same height.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (xHeight(mid) >= wanted)
            high = mid;
        else
            low = mid + 1;
    }
    // For a wanted 16, with 18 at this size and 15 at the one below, the smaller size wins; on a
    // tie the larger stays.
    if (low > 1 && std::abs(xHeight(low - 1) - wanted) < std::abs(xHeight(low) - wanted))
        --low;
    return *fonts.insert(wanted, sized(low));
}

// The document is the parent, so it owns the handler and of() can find it among its children.
FormulaObject::FormulaObject(QTextDocument *document) : QObject(document)
{
    // Positions after a change no longer name the same formulas.
    connect(document, &QTextDocument::contentsChange, this, [this](int from, int, int) {
        // Entries before the change keep their scroll position. Those at or after it are
        // forgotten, and a formula there starts at offset 0 when next painted.
        m_offsets.removeIf([from](const auto &entry) { return entry.key() >= from; });
        m_boxes.removeIf([from](const auto &entry) { return entry.key() >= from; });
    });
}

// Registers on the document's current layout and must run before objects are laid out. Call it
// once per document: a second call would register new handlers while of() might still return an
// earlier one, with different offsets.
void FormulaObject::install(QTextDocument *document)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    layout->registerHandler(kType, new FormulaObject(document));
    layout->registerHandler(ListMarkerObject::kType, new ListMarkerObject(document));
    layout->registerHandler(ImageObject::kType, new ImageObject(document));
}

// Null for a null document or one install has not been called on.
FormulaObject *FormulaObject::of(const QTextDocument *document)
{
    return document ? document->findChild<FormulaObject *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QSizeF FormulaObject::intrinsicSize(QTextDocument *document, int position, const QTextFormat &format)
{
    const glyphtex::TypesetResult result = typesetFor(format, 1.0);
    if (!result.ok())
        return {};
    const FormulaGeometry g = formulaGeometry(document, position, format, *result.formula);
    return {g.width, g.ascent + g.descent};
}

void FormulaObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                               const QTextFormat &format)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const glyphtex::TypesetResult result = typesetFor(format, dpr);
    if (!result.ok())
        return;
    const glyphtex::Formula &formula = *result.formula;
    const FormulaGeometry g = formulaGeometry(document, position, format, formula);
    qreal baseline = rect.top() + g.baseline;
    if (!format.property(FormulaObject::Display).toBool()) {
        // Qt centres an AlignMiddle object between its line's ascent and descent (the
        // leading left out): find the line's baseline from there.
        baseline = rect.top() + g.ascent;
        const QTextBlock block = document->findBlock(position);
        if (const QTextLayout *layout = block.layout()) {
            const QTextLine line = layout->lineForTextPosition(position - block.position());
            // The line's top is found first, then its ascent added. For a line of 20 + 8 and an
            // object 20 high, the object starts 4 below the line's top, so the baseline is 16
            // below the object's top. The search takes a position relative to the block.
            if (line.isValid())
                baseline = rect.top() - (line.ascent() + line.descent() - rect.height()) / 2 + line.ascent();
        }
    }
    const QColor ink = format.toCharFormat().foreground().color();
    if (!g.scrolls) {
        // A formula that fits again after a resize must stop answering hit tests. Its offset stays
        // in m_offsets and returns, clamped, if the room shrinks.
        m_boxes.remove(position);
        formula.paint(*painter, QPointF(rect.left(), baseline), ink);
        return;
    }
    ScrollBox box;
    box.position = position;
    box.contentWidth = formula.width();
    box.rect = QRectF(rect.left(), baseline - formula.ascent(), g.width, formula.ascent() + formula.descent());
    box.bar = QRectF(rect.left(), baseline + formula.descent() + kBarGap, g.width, kBarHeight);
    // The room may have grown since the offset was stored, so it is limited to what can still be
    // scrolled.
    box.offset = qBound<qreal>(0, m_offsets.value(position), box.maxOffset());
    m_boxes.insert(position, box);

    painter->save();
    // Cuts off the overflow at the sides but leaves two pixels above and below for strokes that
    // stick out. Intersecting keeps the clip the caller has already set.
    painter->setClipRect(QRectF(rect.left(), rect.top() - 2, g.width, rect.height() + 4), Qt::IntersectClip);
    formula.paint(*painter, QPointF(rect.left() - box.offset, baseline), ink);
    // Ends the clip before the bar is drawn.
    painter->restore();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const qreal radius = kBarHeight / 2;
    painter->setBrush(QColor(0, 0, 0, 20));
    painter->drawRoundedRect(box.bar, radius, radius);
    painter->setBrush(QColor(0, 0, 0, 90));
    painter->drawRoundedRect(box.thumb(), radius, radius);
    painter->restore();
}

// The thumb covers the visible share of the bar, at least 24 wide. With 800 of content in a 200
// wide box it is 50 wide and travels 150; at offset 300 of 600 it sits 75 from the left.
QRectF FormulaObject::ScrollBox::thumb() const
{
    if (contentWidth <= 0 || rect.width() <= 0)
        return bar;
    const qreal width = qMax<qreal>(24, bar.width() * rect.width() / contentWidth);
    const qreal travel = bar.width() - width;
    const qreal x = maxOffset() > 0 ? travel * offset / maxOffset() : 0;
    return QRectF(bar.left() + x, bar.top(), width, bar.height());
}

std::optional<FormulaObject::ScrollBox> FormulaObject::scrollBoxAt(QPointF point) const
{
    for (const ScrollBox &box : m_boxes) {
        // The area spans formula, gap and bar, with a little extra above and below to make the
        // thin bar easier to hit. The box returned is a copy that shows the state at the last
        // paint or setOffset.
        if (box.rect.united(box.bar).adjusted(0, -2, 0, 4).contains(point))
            return box;
    }
    return std::nullopt;
}

// Works only for a formula last painted as scrolling, since others have no box. It requests no
// repaint itself; true tells the caller that one is due.
bool FormulaObject::setOffset(int position, qreal offset)
{
    const auto it = m_boxes.find(position);
    if (it == m_boxes.end())
        return false;
    offset = qBound<qreal>(0, offset, it->maxOffset());
    // qFuzzyCompare is useless against zero, hence the added 1 on both sides.
    if (qFuzzyCompare(offset + 1, it->offset + 1))
        return false;
    // Both places are updated: the box for hit tests before the next paint, and m_offsets because
    // drawObject rebuilds the box from it.
    it->offset = offset;
    m_offsets.insert(position, offset);
    return true;
}

// Starts from the item's text format so the marker shares its font and colour, then clears what
// would misplace or decorate it. Normal alignment is what makes the object's rect rest on the
// baseline.
QTextCharFormat ListMarkerObject::format(const QString &text, Bullet shape, const QTextCharFormat &itemText)
{
    QTextCharFormat format = itemText;
    format.setObjectType(kType);
    format.setProperty(Marker, text);
    format.setProperty(Shape, int(shape));
    format.setVerticalAlignment(QTextCharFormat::AlignNormal);
    format.setFontUnderline(false);
    format.setFontStrikeOut(false);
    return format;
}

QSizeF ListMarkerObject::intrinsicSize(QTextDocument *, int, const QTextFormat &)
{
    // As wide as the hanging indent and no height: its rect's top is the baseline.
    return {MarkdownStyleSheet::kListIndent, 0};
}

void ListMarkerObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                  const QTextFormat &format)
{
    const QTextCharFormat chars = format.toCharFormat();
    const QFont font = chars.font();
    const QFontMetricsF metrics(font);
    const qreal baseline = rect.top();
    // Markers align on their right edge, 7 short of the item's text. Of the 28 indent 21 remain,
    // and a longer number runs out to the left instead of into the text.
    const qreal right = rect.right() - kGap;
    const QColor ink = chars.foreground().color();
    painter->save();
    const auto shape = Bullet(format.intProperty(Shape));
    if (shape == Bullet::text) {
        const QString text = format.stringProperty(Marker);
        painter->setFont(font);
        painter->setPen(ink);
        painter->drawText(QPointF(right - metrics.horizontalAdvance(text), baseline), text);
    } else {
        // Centred on the x-height, as a bullet glyph would be.
        const qreal size = qMax<qreal>(4, metrics.xHeight() * 0.72);
        const QRectF dot(right - size - 1, baseline - metrics.xHeight() / 2 - size / 2, size, size);
        painter->setRenderHint(QPainter::Antialiasing);
        if (shape == Bullet::circle) {
            painter->setPen(QPen(ink, 1));
            painter->setBrush(Qt::NoBrush);
            // The half-pixel inset keeps the one-pixel outline inside the dot's box.
            painter->drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            if (shape == Bullet::disc)
                painter->drawEllipse(dot);
            else
                painter->drawRect(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    painter->restore();
}

// The document is kept because arrived is called by the loader and not by the layout, and so is
// not handed one.
ImageObject::ImageObject(QTextDocument *document) : QObject(document), m_document(document) {}

QTextCharFormat ImageObject::format(const QString &url, const QString &alt, const QTextCharFormat &text)
{
    QTextCharFormat format = text;
    format.setObjectType(kType);
    format.setProperty(Url, url);
    format.setProperty(Alt, alt);
    format.setVerticalAlignment(QTextCharFormat::AlignNormal);
    return format;
}

// The first layout that meets a URL starts its load; until the picture arrives, and for good if it
// fails, the alt text sets the size. With neither picture nor alt text the object takes no room.
QSizeF ImageObject::intrinsicSize(QTextDocument *document, int position, const QTextFormat &format)
{
    const QString url = format.stringProperty(Url);
    const auto it = m_pictures.constFind(url);
    if (it == m_pictures.constEnd()) {
        // Entered before the load starts, so later layouts and other places with the same URL do
        // not ask again. A failed picture keeps its empty entry and is not retried.
        m_pictures.insert(url, {});
        // Delivered on the event loop, never inside this layout.
        ImageLoader::instance().load(url, QSize(kDecodeWidth, 1), ImageFit::fitWidth, this,
                                     [this, url](const QImage &image) { arrived(url, image); });
    } else if (!it->image.isNull()) {
        // Bottom on the baseline, as a picture in running text sits.
        const QSizeF natural = it->image.size();
        const qreal room = availableWidth(document, position);
        // Only ever scaled down, keeping the proportions: 800 by 600 in a room of 400 becomes 400
        // by 300.
        return natural.width() > room ? QSizeF(room, natural.height() * room / natural.width()) : natural;
    }
    const QString alt = format.stringProperty(Alt);
    if (alt.isEmpty())
        return {};
    const QFontMetricsF metrics(format.toCharFormat().font());
    // The height is the ascent alone, so the box's bottom is the text's baseline, which drawObject
    // relies on.
    return {metrics.horizontalAdvance(alt), metrics.ascent()};
}

void ImageObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                             const QTextFormat &format)
{
    // A URL with no entry yields an empty picture and so falls through to the alt text.
    const Picture picture = m_pictures.value(format.stringProperty(Url));
    if (!picture.image.isNull()) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect, picture.image);
        painter->restore();
        return;
    }
    const QTextCharFormat chars = format.toCharFormat();
    painter->save();
    painter->setFont(chars.font());
    painter->setPen(chars.foreground().color());
    painter->drawText(QPointF(rect.left(), rect.bottom()), format.stringProperty(Alt));
    painter->restore();
}

void ImageObject::arrived(const QString &url, const QImage &image)
{
    Picture &picture = m_pictures[url];
    picture.image = image;
    picture.failed = image.isNull();
    if (picture.failed)
        return;  // the alt text stays
    // One picture may stand in several places, table cells included, so the whole document is
    // searched. Marking a fragment dirty makes the layout call intrinsicSize again, which now
    // finds the image; the text is not edited, so the iteration stays valid.
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat chars = it.fragment().charFormat();
            if (chars.objectType() == kType && chars.stringProperty(Url) == url)
                m_document->markContentsDirty(it.fragment().position(), it.fragment().length());
        }
    }
}

}  // namespace app::ui
