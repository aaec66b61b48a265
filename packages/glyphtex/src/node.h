#pragma once
// The math list a formula's source is parsed into.

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

namespace glyphtex {

enum class AtomClass { Ord, Op, Bin, Rel, Open, Close, Punct, Inner, None };

struct Node;
using NodePtr = std::unique_ptr<Node>;
using MathList = std::vector<NodePtr>;

struct Node {
    enum class Kind {
        Symbol,     // one character of the math font (cp)
        Group,      // a braced list, or a list with a class of its own
        Fraction,   // body = numerator, second = denominator
        Radical,    // body = radicand, second = degree
        BigOp,      // cp: a large operator glyph
        NamedOp,    // text: \lim, \sin, \operatorname
        LeftRight,  // cp/cp2: the delimiters; body holds Middle nodes
        Middle,     // cp
        BigDelim,   // cp, size 1..4
        Space,      // amount in em (of the current style), mu when `mu`
        Accent,     // cp over (or under) body
        Overline,
        Underline,
        Brace,      // cp over/under body, scripts set as limits
        Text,       // text, in the text font
        Array,      // rows of cells
        StyleChange,
        Color,      // body in colour
        Phantom,
        Boxed,
        Stack,      // body with second over it and third under it
        XArrow,     // cp stretched under second and over third
        Smash,
        Dots,       // cp: U+2026 low, U+22EF centred, U+22EE vertical, U+22F1 / U+22F0 diagonal
        Cancel,     // body struck out; size 1 rising, 2 falling, 3 both, 4 across
        Lap,        // body of no width; size 0 sticks out left, 1 both ways, 2 right
        Rule,       // amount wide (em), ruleHeight high, raised by ruleRaise
        Choice,     // rows[0][0..3]: the list for each style
        Raise,      // body raised by amount (em)
        Scale,      // body at `amount` times the size
    };
    Kind kind = Kind::Symbol;
    AtomClass cls = AtomClass::Ord;
    uint cp = 0;
    uint cp2 = 0;
    QString text;
    MathList body, second, third;
    std::unique_ptr<MathList> sub, sup;
    int primes = 0;
    int limits = 0;      // 0: the style decides, 1: \limits, 2: \nolimits
    int size = 0;        // BigDelim size; StyleChange / Fraction style (0..3, -1 none)
    bool hasBar = true;  // Fraction
    bool under = false;  // Accent / Brace
    bool stretchy = false;
    bool bold = false, italic = false;  // Text
    bool italicLetter = false;          // Symbol: a letter set in italic (italic correction)
    bool mu = false;
    double amount = 0;
    double textAmount = -1;  // Space: the amount outside display style, when it differs
    double ruleHeight = 0, ruleRaise = 0;  // Rule; Array: ruleHeight stretches the rows when set
    bool hPhantom = true, vPhantom = true;
    QColor color;
    QColor background;  // Boxed: the ground of \colorbox; its frame only when `color` is set
    // Array
    QString align;  // one of l c r per column; missing columns centre
    std::vector<std::vector<MathList>> rows;
    std::vector<int> hlines;          // row indices a rule is drawn above (rows.size(): below the last)
    std::vector<int> vlines;          // column boundaries with a vertical rule
    std::vector<bool> hdashed, vdashed;  // per entry of hlines / vlines: drawn dashed
    int arrayStyle = 1;               // style of the cells
    qreal colGapEm = 1.0;
    qreal rowGapEm = 0;
    bool pairs = false;               // aligned: rl pairs with a gap between pairs
};

struct ParsedFormula {
    MathList list;
    MathList tag;
    bool hasTag = false;
};

// Parses `tex`; on failure returns false with the reason in `error`.
bool parseFormula(const QString &tex, ParsedFormula &out, QString &error);

}  // namespace glyphtex
