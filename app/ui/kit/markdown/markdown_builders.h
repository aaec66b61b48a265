#pragma once
// How the elements of an answer look: the style sheet, the styled-span CSS and the
// formula (an inline object of the text document, or its red fallback).

#include "app/ui/kit/markdown/markdown_syntax.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextObjectInterface>

#include <optional>

class QTextDocument;

namespace app::ui {

// The text style at a place of the rendered text, as the element builders receive it.
struct MarkdownTextStyle {
    std::optional<QColor> color;
    std::optional<qreal> fontSize;
    std::optional<qreal> height;  // line height as a multiple of the size
    std::optional<int> weight;
    bool italic = false;

    QTextCharFormat charFormat() const;
    static MarkdownTextStyle from(const QTextCharFormat &format, std::optional<qreal> height);
    bool operator==(const MarkdownTextStyle &) const = default;
};

class MarkdownStyleSheet {
public:
    enum class Block { paragraph, heading1, heading2, heading3, heading4to6, quote, code };

    static QTextCharFormat text(Block block);
    static QTextBlockFormat block(Block block);
    static void strong(QTextCharFormat &format);
    static void emphasis(QTextCharFormat &format);
    static void link(QTextCharFormat &format, const QString &href);
    static void code(QTextCharFormat &format);

    static constexpr qreal kLineHeight = 1.4;
    static constexpr qreal kBlockSpacing = 8;
    static constexpr qreal kQuoteInsetX = 12;
    static constexpr qreal kQuoteInsetY = 8;
    static constexpr qreal kCodePadding = 8;
    static constexpr QRgb kText = 0xFF333333;
    static constexpr QRgb kQuoteText = 0xFF666666;
    static constexpr QRgb kLink = 0xFF0068FD;
    static constexpr QRgb kCodeBackground = 0xFFE5E7EB;
    static constexpr QRgb kQuoteBackground = 0xFFBBDEFB;
    static constexpr QRgb kTableBorder = 0xFFBDBDBD;
};

class StyledTextElementBuilder {
public:
    static QHash<QString, QString> _parseStyle(const QString &style);
    static std::optional<QColor> _parseColor(const QString &value);
    static std::optional<qreal> _parseFontSize(const QString &value);

    // The run's style: the CSS first, then the preferred style, then the defaults.
    static MarkdownTextStyle styleFor(const QString &css, const std::optional<MarkdownTextStyle> &preferred);
    static QTextCharFormat build(const MarkdownElement &element, const std::optional<MarkdownTextStyle> &preferred);
};

// What a formula element becomes: an object character laid out by `FormulaObject`, or
// the fallback text in its own format.
struct BuiltFormula {
    bool display = false;
    bool typeset = false;
    QTextCharFormat format;
    QString fallbackText;  // "$" + source + "$" when not typeset
};

class LatexElementBuilder {
public:
    static constexpr qreal kDisplaySpacing = 8;
    static constexpr qreal kFallbackSize = 12;
    static constexpr QRgb kFallbackColor = 0xFFF44336;

    static BuiltFormula build(const MarkdownElement &element, const std::optional<MarkdownTextStyle> &preferred);
};

// Lays out and paints formulas inside a QTextDocument with their own ascent and descent.
class FormulaObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kType = QTextFormat::UserObject + 13;
    enum Property { Source = QTextFormat::UserProperty + 1, Display, PixelSize };

    static void install(QTextDocument *document);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    using QObject::QObject;
};

}  // namespace app::ui
