#pragma once
// TeX math typesetting: a formula's source in, a measured box that paints itself out.

#include <QColor>
#include <QPointF>
#include <QString>

#include <memory>

class QPainter;

namespace glyphtex {

enum class MathStyle { Display, Text, Script, ScriptScript };

// A typeset formula, measured in device-independent pixels from its baseline.
class Formula {
public:
    virtual ~Formula() = default;
    virtual qreal width() const = 0;
    virtual qreal ascent() const = 0;   // above the baseline
    virtual qreal descent() const = 0;  // below the baseline
    // `origin` is the left end of the baseline; `color` is the ink unless the
    // source sets its own (\color).
    virtual void paint(QPainter &painter, QPointF origin, const QColor &color) const = 0;
};

struct TypesetResult {
    std::shared_ptr<const Formula> formula;  // null when the source could not be typeset
    QString error;                           // why, for logs and tests
    bool ok() const { return formula != nullptr; }
};

// Typesets `tex` (math mode, without delimiters). Results are cached by
// (source, style, size, scale), so asking again is cheap. GUI thread only.
TypesetResult typeset(const QString &tex, MathStyle style, qreal pixelSize,
                      qreal devicePixelRatio = 1.0);

}  // namespace glyphtex
