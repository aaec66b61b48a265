#pragma once
// The box tree a formula is laid out into: what tests measure and what painting walks.
// Coordinates are pixels; a child's position is its baseline origin relative to the
// parent's, y growing downwards.

#include "glyphtex/glyphtex.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

namespace glyphtex {

struct Box;
using BoxPtr = std::shared_ptr<Box>;

struct Placed {
    QPointF at;
    BoxPtr box;
};

struct Box {
    enum class Kind { Container, Glyph, Rule, Line };
    Kind kind = Kind::Container;
    qreal width = 0;
    qreal height = 0;  // above the baseline
    qreal depth = 0;   // below the baseline
    qreal italic = 0;  // italic correction of a lone glyph
    qreal topAccent = -1;  // where an accent centres over a lone glyph, <0 when unknown
    QString role;      // what the layout made it for: "fraction-bar", "superscript", ...
    QColor color;      // invalid: the ink of the enclosing box
    // Line: a stroke across the box, from its bottom left to its top right (or, when
    // `falling`, from its top left to its bottom right)
    qreal stroke = 0;
    bool falling = false;
    // Glyph
    quint32 glyph = 0;
    int font = 0;      // 0: the math font, 1: the CJK text font
    qreal pixelSize = 0;
    std::vector<Placed> children;
};

struct LayoutResult {
    BoxPtr box;
    QString error;
};

// Parses and lays out without the cache (tests and the benchmark).
LayoutResult layout(const QString &tex, MathStyle style, qreal pixelSize,
                    qreal devicePixelRatio = 1.0);

// The math axis (centre of fraction bars and of + and =) above the baseline at a size.
qreal mathAxis(qreal pixelSize);

// Whether the math font could be loaded; its path when it could.
bool mathFontAvailable();
QString mathFontPath();

// The result cache's capacity in formulas; 0 turns caching off.
void setCacheCapacity(int formulas);

}  // namespace glyphtex
