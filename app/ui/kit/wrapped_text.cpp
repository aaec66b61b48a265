/*
 * Wraps plain text into lines with QTextLayout, to measure it, split it into strings or paint it.
 * Text first has its line breaks swapped for the layout's own, then takes one of two paths. One
 * breaks inside a word where it must and stacks lines by their real heights; the other finds
 * character spans, can stop at a line limit with an elided last line, and spaces lines by the
 * font's line spacing. No state is kept between calls, so a measured size fits the painting only
 * when font, width and line limit are the same.
 */
#include "app/ui/kit/wrapped_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace app::ui {
namespace {

// Offsets into the laid-out text, which hold for the caller's text too, since the swap of line
// breaks keeps every position.
struct LineSpan {
    int start = 0;
    int length = 0;
};

// Line breaks of the service's text become the layout's own, one character for one.
QString layoutText(const QString &text)
{
    // The length must not change: highlight runs are given in positions of the original text.
    // "a\r\nb" stays four characters, with a space and a separator in the middle.
    QString out = text;
    for (QChar &c : out) {
        if (c == u'\n')
            c = QChar::LineSeparator;
        else if (c == u'\r')
            c = u' ';
    }
    return out;
}

// The spans of the lines and whether text is left over after the last one.
QList<LineSpan> lineSpans(const QString &text, const QFont &font, int width, int maxLines, bool *cut)
{
    QList<LineSpan> spans;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // A limit of zero or less means no limit.
    while (maxLines <= 0 || spans.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        // The length counts trailing spaces and the separator, so spans adjoin. With two lines
        // allowed, spans 0+20 and 20+18 of a 50-character text end at 38, and the text counts as
        // cut.
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    *cut = !spans.isEmpty() && spans.last().start + spans.last().length < text.size();
    return spans;
}

// Takes all the text from `start`, not just one line's, so that it overflows and gets its
// ellipsis. Joined by spaces, a short rest may still fit and come back without one.
QString elidedRest(const QString &text, int start, const QFont &font, int width)
{
    QString rest = text.mid(start);
    rest.replace(QChar::LineSeparator, u' ');
    return QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

// Lays `layout` out in `width` and answers the size its lines take.
QSizeF layOutWordWrapped(QTextLayout &layout, int width)
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0, widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The width the text really fills, which may be less than the width offered.
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, y};
}

}  // namespace

QSize wordWrappedSize(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(layoutText(text), font);
    const QSizeF size = layOutWordWrapped(layout, width);
    // Rounded up, so that 40.2 becomes 41 and the text is not larger than its reported size.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void paintWordWrapped(QPainter &painter, const QRect &box, const QString &text, const QFont &font)
{
    QTextLayout layout(layoutText(text), font);
    layOutWordWrapped(layout, box.width());
    layout.draw(&painter, box.topLeft());
}

QList<TextRun> keywordRuns(const QString &text, const QString &keyword)
{
    QList<TextRun> runs;
    // An empty keyword would match without moving `from` on, and the loop would not end.
    if (keyword.isEmpty())
        return runs;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(keyword, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        runs.append({int(at), int(keyword.size())});
        // Goes on after the match, so runs never overlap: "aa" in "aaa" gives one run, at 0.
        from = at + keyword.size();
    }
    return runs;
}

QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines)
{
    const QString laid = layoutText(text);
    bool cut = false;
    const QList<LineSpan> spans = lineSpans(laid, font, width, maxLines, &cut);
    QStringList lines;
    for (const LineSpan &s : spans)
        lines << laid.mid(s.start, s.length).remove(QChar::LineSeparator);
    // A cut implies at least one span, so `last()` is valid here.
    if (cut)
        lines.last() = elidedRest(laid, spans.last().start, font, width);
    return lines;
}

int wrappedHeight(const QString &text, const QFont &font, int width, int maxLines)
{
    if (text.isEmpty())
        return 0;
    bool cut = false;
    const auto lines = lineSpans(layoutText(text), font, width, maxLines, &cut).size();
    // Same spans and line pitch as `paintWrapped`, whose returned height this equals: three lines
    // at a pitch of 18 give 54.
    return int(lines) * QFontMetrics(font).lineSpacing();
}

int paintWrapped(QPainter &painter, QPointF topLeft, int width, const QString &text, const QFont &font,
                 const QColor &colour, int maxLines, const QList<TextRun> &runs, const QColor &runColour)
{
    if (text.isEmpty())
        return 0;
    const QString laid = layoutText(text);
    bool cut = false;
    const QList<LineSpan> spans = lineSpans(laid, font, width, maxLines, &cut);
    const int pitch = QFontMetrics(font).lineSpacing();
    painter.save();
    painter.setPen(colour);
    qreal y = topLeft.y();
    for (int i = 0; i < spans.size(); ++i) {
        const LineSpan &span = spans[i];
        const bool last = cut && i == spans.size() - 1;
        QString lineText = last ? elidedRest(laid, span.start, font, width) : laid.mid(span.start, span.length);
        // Of an elided line only the part before the ellipsis is the text's own.
        const int own = last && lineText.endsWith(QChar(0x2026)) ? int(lineText.size()) - 1 : int(lineText.size());
        lineText.replace(QChar::LineSeparator, u' ');
        QList<QTextLayout::FormatRange> formats;
        for (const TextRun &run : runs) {
            // Clips the run to this line and makes it relative to the line's start. For a line at
            // 20 of length 10, a run at 18 of length 6 gives 0 to 4; its first two characters are
            // coloured on the line before.
            const int from = std::max(run.start, span.start) - span.start;
            const int to = std::min({run.start + run.length, span.start + span.length, span.start + own}) - span.start;
            if (to > from) {
                QTextLayout::FormatRange range;
                range.start = from;
                range.length = to - from;
                range.format.setForeground(runColour);
                formats.append(range);
            }
        }
        QTextLayout layout(lineText, font);
        layout.setFormats(formats);
        layout.beginLayout();
        // Only this one line is made, so text wrapping past it would not be drawn; the spare width
        // prevents that.
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(width + 2 * pitch);  // one line: the break was made above
        layout.endLayout();
        layout.draw(&painter, QPointF(topLeft.x(), y));
        y += pitch;
    }
    painter.restore();
    return int(spans.size()) * pitch;
}

}  // namespace app::ui
