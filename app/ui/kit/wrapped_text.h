#pragma once
// Text broken into lines of a width, at most so many of them, the last one cut with an
// ellipsis; optionally with stretches drawn in another colour (a searched keyword).
// Service text stays plain text: it is laid out, never read as markup.
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;

namespace app::ui {

struct TextRun {
    int start = 0;
    int length = 0;
    bool operator==(const TextRun &) const = default;
};

// Every occurrence of `keyword` in `text`, letter case ignored, searched from the start
// and on after the end of each one (occurrences never overlap). None for an empty keyword.
QList<TextRun> keywordRuns(const QString &text, const QString &keyword);

// Up to `maxLines` lines (0: no limit) of `text` in `width`, the last one cut with an
// ellipsis when text is left over.
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines);

// The height those lines take.
int wrappedHeight(const QString &text, const QFont &font, int width, int maxLines);

// Paints the lines from `topLeft` in `colour`, the `runs` in `runColour`; answers the
// height painted.
int paintWrapped(QPainter &painter, QPointF topLeft, int width, const QString &text, const QFont &font,
                 const QColor &colour, int maxLines, const QList<TextRun> &runs = {},
                 const QColor &runColour = QColor());

// `text` broken at word boundaries, inside a word only where it alone is wider than `width`:
// the size it takes (its widest line, the lines' height), and its lines painted in `box`.
QSize wordWrappedSize(const QString &text, const QFont &font, int width);
void paintWordWrapped(QPainter &painter, const QRect &box, const QString &text, const QFont &font);

}  // namespace app::ui
