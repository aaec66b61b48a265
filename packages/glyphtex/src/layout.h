#pragma once
// A math list to a box tree, by TeX's rules with the font's MATH constants.

#include "glyphtex/box.h"
#include "node.h"

namespace glyphtex {

class MathFont;

// Throws nothing; on failure returns null and sets `error`.
BoxPtr layoutFormula(MathFont &font, const ParsedFormula &formula, MathStyle style, qreal pixelSize,
                     qreal devicePixelRatio, QString &error);

}  // namespace glyphtex
