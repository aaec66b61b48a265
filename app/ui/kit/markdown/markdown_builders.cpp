#include "app/ui/kit/markdown/markdown_builders.h"

#include "app/ui/kit/app_text_styles.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>

#include <cctype>

#include <glyphtex/glyphtex.h>

namespace app::ui {

namespace {

QStringList monospaceFamilies()
{
    QStringList families{QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono")};
    families << AppFonts::cjkFamilies();
    return families;
}

void setSize(QTextCharFormat &format, qreal size)
{
    QFont font = format.font();
    font.setPixelSize(qMax(1, qRound(size)));
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setProperty(FormulaObject::PixelSize, size);
}

qreal sizeOf(const QTextCharFormat &format)
{
    const QVariant exact = format.property(FormulaObject::PixelSize);
    if (exact.isValid())
        return exact.toReal();
    const int pixels = format.font().pixelSize();
    return pixels > 0 ? pixels : 14;
}

}  // namespace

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
    if (block == Block::code)
        code(format);
    return format;
}

QTextBlockFormat MarkdownStyleSheet::block(Block block)
{
    QTextBlockFormat format;
    format.setBottomMargin(kBlockSpacing);
    if (block != Block::code)
        format.setLineHeight(kLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    return format;
}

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

void MarkdownStyleSheet::code(QTextCharFormat &format)
{
    format.setForeground(QColor::fromRgba(kText));
    format.setBackground(QColor::fromRgba(kCodeBackground));
    format.setFontFamilies(monospaceFamilies());
    format.setFontFixedPitch(true);
}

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
    if (const auto it = names.constFind(value); it != names.constEnd())
        return QColor::fromRgba(*it);
    if (!value.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const QStringView digits = QStringView(value).mid(1);
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    for (QChar c : digits) {
        if (!isxdigit(c.unicode() < 128 ? char(c.unicode()) : 'g'))
            return std::nullopt;
    }
    bool ok = false;
    const quint64 number = digits.toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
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
    if (!ok)
        return std::nullopt;
    return size;
}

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
    setSize(built.format, size);
    built.format.setForeground(style.color.value_or(QColor::fromRgba(MarkdownStyleSheet::kText)));
    // Centred on the line's x-height midline; intrinsicSize pads so the baselines meet.
    built.format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    return built;
}

namespace {

glyphtex::TypesetResult typesetFor(const QTextFormat &format, qreal dpr)
{
    const bool display = format.property(FormulaObject::Display).toBool();
    return glyphtex::typeset(format.property(FormulaObject::Source).toString(),
                             display ? glyphtex::MathStyle::Display : glyphtex::MathStyle::Text,
                             format.property(FormulaObject::PixelSize).toReal(), dpr);
}

// With AlignMiddle the layout puts (height + halfX) / 2 above the baseline.
qreal halfXHeight(const QTextFormat &format)
{
    return QFontMetrics(format.toCharFormat().font()).xHeight() / 2.0;
}

}  // namespace

void FormulaObject::install(QTextDocument *document)
{
    auto *handler = new FormulaObject(document);
    document->documentLayout()->registerHandler(kType, handler);
}

QSizeF FormulaObject::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const glyphtex::TypesetResult result = typesetFor(format, 1.0);
    if (!result.ok())
        return {};
    const qreal halfX = halfXHeight(format);
    const qreal height = qMax(2 * result.formula->ascent() - halfX, 2 * result.formula->descent() + halfX);
    return {result.formula->width(), qMax<qreal>(0, height)};
}

void FormulaObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                               const QTextFormat &format)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const glyphtex::TypesetResult result = typesetFor(format, dpr);
    if (!result.ok())
        return;
    const qreal baseline = rect.top() + (rect.height() + halfXHeight(format)) / 2;
    result.formula->paint(*painter, QPointF(rect.left(), baseline), format.toCharFormat().foreground().color());
}

}  // namespace app::ui
