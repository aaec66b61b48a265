#pragma once
// How the elements of an answer look: the style sheet, the styled-span CSS and the
// formula (an inline object of the text document, or its red fallback).

#include "app/ui/kit/markdown/markdown_syntax.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRectF>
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
    // Lines at least kLineHeight times the text size; taller content adds only what it needs.
    static void setLineHeight(QTextBlockFormat &format, qreal pixelSize);
    // The multiple a block's lines were given (the preferred style's line height), if any.
    static std::optional<qreal> lineHeightOf(const QTextBlockFormat &format);

    static constexpr qreal kLineHeight = 1.4;
    static constexpr qreal kListIndent = 28;  // per list level; the marker sits in it
    // Deeper quotes and lists render flat at this depth: Qt lays out nested frames
    // recursively, and a hostile answer must not exhaust the stack.
    static constexpr int kMaxNesting = 32;
    static constexpr qreal kMinFontSize = 1;
    static constexpr qreal kMaxFontSize = 200;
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
    static QFont splitFont(qreal difference);
};

// Lays out and paints formulas inside a QTextDocument on the text's baseline. An inline
// formula is an AlignMiddle object whose format carries a font picked so that Qt's split
// of the object around the baseline is the formula's own ascent and descent (Qt offers no
// other way to give an inline object a descent). A formula wider than the room it has
// shows in a box of that width that scrolls sideways on its own, with a thin bar below.
class FormulaObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kType = QTextFormat::UserObject + 13;
    enum Property {
        Source = QTextFormat::UserProperty + 1,
        Display,
        PixelSize,
        TextAscent,   // of the surrounding text: a formula alone on a line keeps its baseline
        TextDescent,
        MiddleShift,  // what Qt's AlignMiddle split of the object shifts by
    };
    static constexpr qreal kBarGap = 3;
    static constexpr qreal kBarHeight = 4;

    // Installs the handlers of formulas, list markers and pictures in `document`.
    static void install(QTextDocument *document);
    static FormulaObject *of(const QTextDocument *document);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

    // Wide formulas as last painted, in document coordinates.
    struct ScrollBox {
        int position = -1;
        QRectF rect;     // the visible part of the formula
        QRectF bar;      // its scroll bar's track
        qreal contentWidth = 0;
        qreal offset = 0;
        QRectF thumb() const;
        qreal maxOffset() const { return qMax<qreal>(0, contentWidth - rect.width()); }
    };
    std::optional<ScrollBox> scrollBoxAt(QPointF point) const;
    // Scrolls the formula at `position`; false when it did not move.
    bool setOffset(int position, qreal offset);

private:
    explicit FormulaObject(QTextDocument *document);
    QHash<int, qreal> m_offsets;      // by document position
    QHash<int, ScrollBox> m_boxes;
};

// A list item's marker: the number or bullet, drawn in the item's hanging indent on its
// first baseline (QTextList has no start number before Qt 6.6 and places bullets by
// its own rules).
class ListMarkerObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kType = QTextFormat::UserObject + 14;
    enum Property { Marker = QTextFormat::UserProperty + 10, Shape };
    enum class Bullet { text, disc, circle, square };
    static constexpr qreal kGap = 7;  // between the marker and the item's text

    // `text` is what a copy of the item shows for it ("3.", "•", "☐").
    static QTextCharFormat format(const QString &text, Bullet shape, const QTextCharFormat &itemText);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    friend class FormulaObject;
    using QObject::QObject;
};

// A picture of the answer (`![alt](url)`): the alt text while it loads and when it
// fails, then the picture, scaled down to the room it has.
class ImageObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kType = QTextFormat::UserObject + 15;
    enum Property { Url = QTextFormat::UserProperty + 20, Alt };
    static constexpr int kDecodeWidth = 2560;  // device pixels; wider pictures are shown smaller anyway

    static QTextCharFormat format(const QString &url, const QString &alt, const QTextCharFormat &text);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    friend class FormulaObject;
    explicit ImageObject(QTextDocument *document);
    struct Picture {
        QImage image;
        bool failed = false;
    };
    void arrived(const QString &url, const QImage &image);
    QTextDocument *m_document;
    QHash<QString, Picture> m_pictures;  // by URL; absent: not asked yet
};

}  // namespace app::ui
