#pragma once
// The command names this typesetter knows: symbols, operators, font alphabets.

#include "node.h"

#include <QString>

namespace glyphtex {

struct SymbolInfo {
    uint cp = 0;
    AtomClass cls = AtomClass::Ord;
    bool bigOp = false;
    bool integral = false;
    bool dots = false;  // an ellipsis, built from full stops
};

const SymbolInfo *findSymbol(const QString &name);
// What a symbol typed as itself (∑, ≤, ×) is, when a command names it too.
const SymbolInfo *symbolForChar(uint cp);

struct NamedOpInfo {
    const char *text;
    bool limits;  // limits in display style (\lim), or scripts (\sin)
};
const NamedOpInfo *findNamedOp(const QString &name);

enum class Alphabet { Default, Roman, Bold, Italic, BoldItalic, Script, Fraktur, DoubleStruck, Sans, SansItalic, Mono };

// The character a letter, digit or Greek letter takes in an alphabet; `italic` tells
// whether it came out slanted (its italic correction then counts).
uint mapAlphabet(uint cp, Alphabet a, bool *italic = nullptr);

// The class of a plain character typed in math.
AtomClass classOfChar(uint cp);

// Han, kana, hangul and full-width forms: set in the CJK text font.
bool isCjk(uint cp);

// The negated form of a relation (= → ≠), 0 when there is none.
uint negated(uint cp);

}  // namespace glyphtex
