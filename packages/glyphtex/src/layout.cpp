/*
 * Turns a parsed formula into a tree of boxes by TeX's layout rules, with distances from the
 * font's OpenType MATH constants. run() starts list(), which asks node() for the box of each node
 * and sets the boxes in a row; node() passes constructions to their own methods, and these call
 * list() again for their parts. A box's origin is the left end of its baseline and y grows
 * downwards, so a raised child has a negative y. The Style is passed down by value, while `base`
 * is the one size that changes during the walk. A failure at any depth is thrown and caught in
 * layoutFormula().
 */
#include "layout.h"

#include "math_font.h"
#include "symbols.h"

#include <algorithm>
#include <cmath>

namespace glyphtex {

namespace {

// Carries the message from fail() through the recursion to layoutFormula(), so the methods in
// between need not check for errors.
struct LayoutFailure {
    QString message;
};

struct Style {
    int level = 1;  // 0 display, 1 text, 2 script, 3 scriptscript
    bool cramped = false;
    // Scripts of display or text go to level 2 and scripts of scripts to level 3, where the size
    // stops shrinking. A superscript keeps the cramping it is given; a subscript is cramped.
    Style sup() const { return {level < 2 ? 2 : 3, cramped}; }
    Style sub() const { return {level < 2 ? 2 : 3, true}; }
    // A numerator goes down one level at a time: display to text, text to script, then
    // scriptscript. So a fraction in display style has parts at full size.
    Style num() const { return {level == 0 ? 1 : level == 1 ? 2 : 3, cramped}; }
    Style den() const { return {num().level, true}; }
    Style cramp() const { return {level, true}; }
};

BoxPtr container() { return std::make_shared<Box>(); }

// Grows the parent's height and depth to cover the child but leaves its width to the caller. A
// child of height 5 at y = -3 needs a parent height of 8. Changing a child's size afterwards does
// not update the parent.
void add(Box &parent, BoxPtr child, qreal x, qreal y)
{
    parent.height = std::max(parent.height, child->height - y);
    parent.depth = std::max(parent.depth, child->depth + y);
    parent.children.push_back({QPointF(x, y), std::move(child)});
}

// A box with width alone. A negative width pulls whatever follows to the left.
BoxPtr kern(qreal w)
{
    auto b = container();
    b->width = w;
    return b;
}

// `h` and `d` are distances above and below the baseline and either may be negative: h = 5 with d
// = -4 is a bar 1 thick whose lower edge is 4 above the baseline.
BoxPtr rule(qreal w, qreal h, qreal d, const char *role)
{
    auto b = container();
    b->kind = Box::Kind::Rule;
    b->width = w;
    b->height = h;
    b->depth = d;
    b->role = QLatin1String(role);
    return b;
}

// A row of boxes on one baseline.
struct HRow {
    BoxPtr box = container();
    void append(BoxPtr b, qreal y = 0)
    {
        // The width has to be read first, since the pointer is moved away in the next call.
        const qreal w = b->width;
        add(*box, std::move(b), box->width, y);
        box->width += w;
    }
    void space(qreal w) { box->width += w; }
};

// Shifts a box down by `y` inside a new parent. Italic correction, role and colour stay on the
// inner box, so a caller that needs them outside has to set them again.
BoxPtr wrap(BoxPtr inner, qreal y)
{
    auto b = container();
    b->width = inner->width;
    add(*b, std::move(inner), 0, y);
    return b;
}

// An atom on its way into a row. `style` is the one in force where the atom stands, because a
// style change may come in the middle of a list.
struct Item {
    AtomClass cls = AtomClass::Ord;
    BoxPtr box;
    Style style;
    bool boundary = false;  // \middle: no space of its own on either side
};

// Height and depth from where the children really are, below the baseline or above it
// (a brace drawn from parts has all its ink above its baseline).
void fitToChildren(Box &b)
{
    if (b.children.empty())
        return;
    // The very low start lets the results be negative, which add() does not allow for since it
    // only raises the values already in the box.
    qreal h = -1e9, d = -1e9;
    for (const Placed &p : b.children) {
        h = std::max(h, p.box->height - p.at.y());
        d = std::max(d, p.box->depth + p.at.y());
    }
    b.height = h;
    b.depth = d;
}

// TeX's inter-atom spacing in mu; negative: only in display and text styles.
const signed char kSpacing[8][8] = {
    {0, 3, -4, -5, 0, 0, 0, -3},
    {3, 3, 0, -5, 0, 0, 0, -3},
    {-4, -4, 0, 0, -4, 0, 0, -4},
    {-5, -5, 0, 0, -5, 0, 0, -5},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 3, -4, -5, 0, 0, 0, -3},
    {-3, -3, 0, -3, -3, -3, -3, -3},
    {-3, 3, -4, -5, -3, 0, -3, -3},
};

using K = hb_ot_math_constant_t;

class Layouter {
public:
    Layouter(MathFont &f, qreal px, qreal dpr) : font(f), base(px), normalSize(px), dpr(dpr) {}

    // The tag is set in uncramped text style whatever the formula's style is, two ems to the right
    // of the body and on its baseline.
    BoxPtr run(const ParsedFormula &formula, MathStyle style)
    {
        // The numbers of MathStyle are used directly as levels, so its order has to agree with
        // Style.
        const Style st{static_cast<int>(style), false};
        BoxPtr body = list(formula.list, st);
        if (!formula.hasTag)
            return body;
        HRow row;
        row.append(body);
        row.space(2 * em(st));
        BoxPtr tag = list(formula.tag, Style{1, false});
        tag->role = QStringLiteral("tag");
        row.append(tag);
        return row.box;
    }

private:
    MathFont &font;
    // The em in pixels at display and text level. A Scale node replaces it while its body is laid
    // out.
    qreal base;
    const qreal normalSize;  // \large and its kin are relative to this, not to each other
    qreal dpr;

    [[noreturn]] void fail(const QString &m) { throw LayoutFailure{m}; }

    // The font gives these two scales as percentages, so 70 becomes 0.7. Display and text share
    // the full size.
    qreal scaleOf(int level) const
    {
        if (level == 2)
            return font.constant(HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN) / 100.0;
        if (level == 3)
            return font.constant(HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN) / 100.0;
        return 1.0;
    }
    qreal em(Style st) const { return base * scaleOf(st.level); }
    // Pixels in one font unit: with an em of 20 and 1000 units to the em it is 0.02, so k() turns
    // a constant of 250 into 5 pixels.
    qreal fu(Style st) const { return em(st) / font.upem(); }
    qreal k(K c, Style st) const { return font.constant(c) * fu(st); }
    // Keeps a rule at least one device pixel thick. At a ratio of 2 the least is 0.5.
    qreal thickness(qreal t) const { return std::max(t, 1.0 / dpr); }

    // Glyphs
    BoxPtr glyphBox(quint32 g, Style st)
    {
        // The math font's metrics are in font units and are scaled here. `font` is left at its
        // default, while fallbackChar() sets it for glyphs from elsewhere.
        const GlyphMetrics &m = font.metrics(g);
        const qreal s = fu(st);
        auto b = container();
        b->kind = Box::Kind::Glyph;
        b->glyph = g;
        b->pixelSize = em(st);
        b->width = m.advance * s;
        b->height = m.height * s;
        b->depth = m.depth * s;
        b->italic = m.italic * s;
        b->topAccent = m.topAccent * s;
        return b;
    }
    // Glyph 0 means the math font lacks the character.
    BoxPtr charBox(uint cp, Style st)
    {
        const quint32 g = font.glyphFor(cp);
        if (g)
            return glyphBox(g, st);
        return fallbackChar(cp, st);
    }
    // Asks for a fallback glyph with 1 first, then tries to compose the letter from math font
    // glyphs, and only then asks with 2. CJK characters skip the last two steps. If nothing is
    // found the whole formula fails.
    BoxPtr fallbackChar(uint cp, Style st)
    {
        int which = 1;
        MathFont::TextGlyph t = font.fallbackGlyph(cp, em(st), which);
        if (!t.glyph && !isCjk(cp)) {
            if (BoxPtr composed = composedChar(cp, st))
                return composed;
            which = 2;
            t = font.fallbackGlyph(cp, em(st), which);
        }
        if (!t.glyph)
            fail(QStringLiteral("no glyph for U+") + QString::number(cp, 16).toUpper());
        auto b = container();
        b->kind = Box::Kind::Glyph;
        b->glyph = t.glyph;
        b->font = which;
        b->pixelSize = em(st);
        // These measures were asked for at em(st) and are used as they are, without the scaling by
        // fu() that glyphBox() does.
        b->width = t.advance;
        b->height = t.ascent;
        b->depth = t.descent;
        return b;
    }

    // A letter with accents that no font has whole (ȧ): the letter with its marks over it.
    BoxPtr composedChar(uint cp, Style st)
    {
        // Canonical decomposition splits a letter from its marks: U+0227 becomes "a" followed by
        // U+0307.
        const QString parts = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1)
                                  .normalized(QString::NormalizationForm_D);
        // There must be a letter and at least one mark. A letter outside the basic plane is
        // refused because the code below reads single UTF-16 units.
        if (parts.size() < 2 || parts[0].isSurrogate())
            return nullptr;
        const quint32 baseGlyph = font.glyphFor(parts[0].unicode());
        if (!baseGlyph)
            return nullptr;
        BoxPtr base = glyphBox(baseGlyph, st);
        auto out = container();
        const qreal w = base->width;
        qreal top = base->height;
        add(*out, base, 0, 0);
        for (int i = 1; i < parts.size(); ++i) {
            const quint32 g = font.glyphFor(parts[i].unicode());
            if (!g)
                return nullptr;
            const GlyphMetrics &m = font.metrics(g);
            BoxPtr mark = glyphBox(g, st);
            // Marks are drawn to fit a base of the font's accent base height, so only the excess
            // lifts them. With a base height of 450, a letter 700 tall lifts its mark by 250; if
            // that mark's top is at 650, `top` becomes 900 and the next mark is lifted by 450,
            // above the first.
            const qreal lift = std::max(0.0, top - k(HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT, st));
            const qreal markHeight = mark->height;
            // Puts the middle of the mark's ink, not of its advance, over the middle of the
            // letter.
            add(*out, mark, w / 2 - (m.inkLeft + m.inkWidth / 2) * fu(st), -lift);
            top = markHeight + lift;
        }
        out->width = w;
        return out;
    }

    // The smallest form of `cp` at least `size` long (vertically or across), built from
    // parts when no single glyph is long enough.
    BoxPtr stretch(uint cp, qreal size, bool vertical, Style st, bool notWider = false)
    {
        const quint32 g = font.glyphFor(cp);
        if (!g)
            fail(QStringLiteral("no glyph for U+") + QString::number(cp, 16).toUpper());
        const qreal s = fu(st);
        const auto variants = font.variants(g, vertical);
        if (notWider) {
            // Wide accents: the widest that does not overhang the base.
            quint32 best = g;
            // The last form that fits wins, so this relies on the variants coming in growing
            // order: of 5, 8 and 12, a size of 10 takes 8. If none fits, the plain glyph stays.
            for (const auto &[vg, adv] : variants)
                if (adv * s <= size)
                    best = vg;
            return glyphBox(best, st);
        }
        // Growing order matters here too: the first form that is long enough is taken as the
        // smallest one.
        for (const auto &[vg, adv] : variants)
            if (adv * s >= size)
                return glyphBox(vg, st);
        // Parts are tried once every ready-made form is too short. A glyph without parts gives its
        // last variant, even though that is shorter than asked.
        const auto parts = font.assembly(g, vertical);
        if (parts.empty())
            return glyphBox(variants.empty() ? g : variants.back().first, st);
        // assemble() measures in font units, hence the division by the scale.
        return assemble(parts, size / s, vertical, st);
    }

    BoxPtr assemble(const std::vector<StretchPart> &parts, qreal target, bool vertical, Style st)
    {
        const qreal minOverlap = font.minConnectorOverlap(vertical);
        std::vector<const StretchPart *> seq;
        qreal total = 0;
        // Each round gives every extender one more copy, starting from none, until the pieces
        // reach the target at their least overlap. Two ends of 300 and an extender of 200,
        // overlapping by 50, make 550, 700 and then 850, so a target of 800 takes two copies. The
        // limit ends the loop when adding copies does not reach the target.
        for (int reps = 0; reps < 200; ++reps) {
            seq.clear();
            for (const StretchPart &p : parts) {
                const int n = p.extender ? reps : 1;
                for (int i = 0; i < n; ++i)
                    seq.push_back(&p);
            }
            total = 0;
            for (size_t i = 0; i < seq.size(); ++i) {
                total += seq[i]->fullAdvance;
                if (i > 0)
                    total -= minOverlap;
            }
            if (total >= target)
                break;
        }
        // Give back the excess by overlapping less, evenly over the joints.
        std::vector<qreal> overlaps(seq.size(), 0);
        const int joints = int(seq.size()) - 1;
        if (joints > 0) {
            qreal sum = 0;
            for (const auto *p : seq)
                sum += p->fullAdvance;
            // In the example above the four pieces add up to 1000, so the 200 too many are shared
            // by three joints at about 66.7 each.
            const qreal wanted = std::max(0.0, (sum - target) / joints);
            total = sum;
            for (size_t i = 1; i < seq.size(); ++i) {
                // Two pieces may overlap by no more than the shorter of their facing connectors,
                // though the font's minimum holds even if that is larger. std::clamp needs its
                // lower bound not to exceed the upper.
                const qreal maxO = std::max(minOverlap, std::min(seq[i - 1]->endConnector, seq[i]->startConnector));
                overlaps[i] = std::clamp(wanted, std::min(minOverlap, maxO), maxO);
                total -= overlaps[i];
            }
        }
        const qreal s = fu(st);
        auto b = container();
        b->role = QStringLiteral("assembly");
        // The position along the assembly in font units: rightwards, or upwards from the bottom
        // for a vertical one.
        qreal cursor = 0;
        qreal barStart = 0;
        BoxPtr bar;  // thin straight extenders across become one rule: no seams where copies overlap
        for (size_t i = 0; i < seq.size(); ++i) {
            cursor -= overlaps[i];
            const GlyphMetrics &m = font.metrics(seq[i]->glyph);
            // An extender thinner than 0.08 em is drawn as a rule. Heavier ones keep their glyphs,
            // since a plain rectangle need not match their shape.
            if (!vertical && seq[i]->extender && m.height + m.depth < font.upem() * 0.08) {
                if (!bar) {
                    bar = rule(0, m.height * s, m.depth * s, "extender");
                    barStart = cursor * s;
                    add(*b, bar, barStart, 0);
                }
                // The rule is stretched to the end of this copy, measured from where the rule
                // began, so overlaps are not counted twice. The box already holds the same pointer
                // and sees the change.
                bar->width = (cursor + seq[i]->fullAdvance) * s - barStart;
                cursor += seq[i]->fullAdvance;
                continue;
            }
            if (vertical && seq[i]->extender && m.inkWidth > 0 && m.inkWidth < font.upem() * 0.08) {
                // The shaft of a tall arrow or bracket: one rule where its ink is.
                if (!bar) {
                    bar = rule(m.inkWidth * s, 0, 0, "extender");
                    barStart = cursor * s;
                    // The rule starts at the cursor and gains height with each copy, because a
                    // vertical assembly is built upwards from its baseline.
                    add(*b, bar, m.inkLeft * s, -barStart);
                    b->width = std::max(b->width, m.advance * s);
                }
                bar->height = (cursor + seq[i]->fullAdvance) * s - barStart;
                cursor += seq[i]->fullAdvance;
                continue;
            }
            // Any other piece ends the rule, so extenders after the middle piece of a brace or
            // arrow start a new one.
            bar = nullptr;
            BoxPtr g = glyphBox(seq[i]->glyph, st);
            if (vertical) {
                // Subtracting the depth sets the glyph's lowest point, not its baseline, at the
                // cursor.
                const qreal y = -cursor * s - g->depth;
                add(*b, g, 0, y);
                b->width = std::max(b->width, g->width);
            } else {
                add(*b, g, cursor * s, 0);
            }
            cursor += seq[i]->fullAdvance;
        }
        if (!vertical)
            b->width = cursor * s;
        // The rules grew after add() had measured them, so the height and depth have to be taken
        // again.
        fitToChildren(*b);
        return b;
    }

    // A delimiter of at least `size` in height, centred on the axis.
    // A tall | or \| as thin as the text's bar: the font's larger sizes grow heavier.
    BoxPtr thinBars(uint cp, qreal size, Style st)
    {
        // A null result sends delimiter() on to stretch(). That happens when either glyph is
        // missing or the font's own bar is already tall enough.
        const quint32 g = font.glyphFor(cp);
        const quint32 bar = font.glyphFor('|');
        if (!g || !bar)
            return nullptr;
        const qreal s = fu(st);
        const GlyphMetrics &m = font.metrics(g);
        if (size <= (m.height + m.depth) * s)
            return nullptr;
        // The thickness comes from the single bar for the double one as well, so both match a | in
        // running text.
        const qreal stroke = font.metrics(bar).inkWidth * s;
        auto b = container();
        b->width = m.advance * s;
        // The bar stands on the baseline with its whole length as height; delimiter() centres it
        // afterwards.
        add(*b, rule(stroke, size, 0, "bar"), m.inkLeft * s, 0);
        if (cp == 0x2016)
            add(*b, rule(stroke, size, 0, "bar"), (m.inkLeft + m.inkWidth) * s - stroke, 0);
        return b;
    }

    BoxPtr delimiter(uint cp, qreal size, Style st)
    {
        // An empty delimiter still takes 0.12 em, so \left. and a fraction without fences keep a
        // little room at the side.
        if (cp == '.' || cp == 0)
            return kern(0.12 * em(st));
        BoxPtr d = cp == '|' || cp == 0x2223 || cp == 0x2016 ? thinBars(cp, size, st) : nullptr;
        if (!d)
            d = stretch(cp, size, true, st);
        const qreal axis = k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, st);
        // Moves the middle of the delimiter to the axis. With height 10, depth 2 and axis 3 the
        // shift is 1 downwards: the height becomes 9, the depth 3, and the middle lies 3 above the
        // baseline.
        const qreal shift = (d->height - d->depth) / 2 - axis;
        BoxPtr b = wrap(d, shift);
        b->role = QStringLiteral("delimiter");
        return b;
    }

    // Lists
    BoxPtr list(const MathList &l, Style st, bool leadingOrd = false)
    {
        // Three passes: the nodes become items, then the classes of binary operators are settled
        // from their neighbours, then the items are placed with the space between classes. The
        // classes must be final before any space is chosen.
        std::vector<Item> items;
        items.reserve(l.size() + 1);
        // An empty ordinary atom in front gives a cell that opens with a relation or an operator
        // the space it would have after a real atom. array() uses it for the right-hand column of
        // a pair.
        if (leadingOrd)
            items.push_back({AtomClass::Ord, container(), st});
        Style cur = st;
        for (const NodePtr &n : l) {
            if (n->kind == Node::Kind::StyleChange) {
                // Holds from here to the end of this list. Cramping is taken from the list and not
                // from the change.
                cur = Style{n->size, st.cramped};
                continue;
            }
            if (n->kind == Node::Kind::Space) {
                // A space may have a second amount for use outside display style; a negative
                // textAmount means there is none. There are 18 mu to the em, so 3 mu at an em of
                // 24 pixels are 4 pixels.
                const qreal amount = n->textAmount >= 0 && cur.level != 0 ? n->textAmount : n->amount;
                const qreal w = n->mu ? amount * em(cur) / 18 : amount * em(cur);
                items.push_back({AtomClass::None, kern(w), cur});
                continue;
            }
            if (n->kind == Node::Kind::Middle) {
                // Sized by the enclosing \left ... \right once its contents are measured.
                BoxPtr slot = container();
                slot->role = QStringLiteral("middle");
                // The slot lends its glyph field to the character code until leftRight() reads it.
                // It counts as an opening atom, so a minus sign right after it becomes ordinary.
                slot->glyph = n->cp;
                items.push_back({AtomClass::Open, slot, cur, true});
                continue;
            }
            items.push_back(node(*n, cur));
        }
        // Binary operators with nothing to combine become ordinary.
        Item *prev = nullptr;
        for (Item &it : items) {
            // Spaces have no class and are passed over, so an operator still sees the atom on the
            // far side of a space.
            if (it.cls == AtomClass::None)
                continue;
            // In "(-a" the minus follows an opening atom and becomes ordinary, with no operator
            // space around it; in "a-b" it stays binary.
            if (it.cls == AtomClass::Bin
                && (!prev || prev->cls == AtomClass::Bin || prev->cls == AtomClass::Op || prev->cls == AtomClass::Rel
                    || prev->cls == AtomClass::Open || prev->cls == AtomClass::Punct))
                it.cls = AtomClass::Ord;
            // Looks back as well: an operator turns out to have no right operand only when the
            // next atom is seen.
            if (prev && prev->cls == AtomClass::Bin
                && (it.cls == AtomClass::Rel || it.cls == AtomClass::Close || it.cls == AtomClass::Punct))
                prev->cls = AtomClass::Ord;
            prev = &it;
        }
        // An operator at the end of the list has no right operand either.
        if (prev && prev->cls == AtomClass::Bin)
            prev->cls = AtomClass::Ord;
        HRow row;
        prev = nullptr;
        for (Item &it : items) {
            if (it.cls != AtomClass::None) {
                if (prev && !prev->boundary && !it.boundary) {
                    // The classes index the table by their numbers, so its rows and columns have
                    // to follow the order of AtomClass. An entry of -5 gives 5/18 em in display
                    // and text styles and nothing in script styles; the style asked is the
                    // right-hand atom's.
                    const int mu = kSpacing[int(prev->cls)][int(it.cls)];
                    if (mu > 0 || (mu < 0 && it.style.level < 2))
                        row.space(std::abs(mu) * em(it.style) / 18);
                }
                prev = &it;
            }
            row.append(it.box);
        }
        return row.box;
    }

    // Tells a bare character from a larger body, because accents and italic corrections are taken
    // from the letter itself when it stands alone.
    static bool isLoneSymbol(const MathList &l)
    {
        return l.size() == 1 && l.front()->kind == Node::Kind::Symbol && !l.front()->sub && !l.front()->sup;
    }

    // Builds the nucleus by kind and then attaches the scripts. `isChar` makes scripts() use the
    // fixed shifts for characters, not the edges of the box, and `limitsAllowed` lets scripts go
    // above and below.
    Item node(const Node &n, Style st)
    {
        using NK = Node::Kind;
        BoxPtr nucleus;
        bool isChar = false;
        bool limitsAllowed = false;
        AtomClass cls = n.cls;
        switch (n.kind) {
        case NK::Symbol:
            nucleus = symbol(n, st);
            isChar = true;
            break;
        case NK::Group:
            nucleus = list(n.body, st);
            // A group around one letter hands up the letter's italic correction, so the
            // superscript of {f} lands where it would on a bare f.
            if (isLoneSymbol(n.body) && !nucleus->children.empty())
                nucleus->italic = nucleus->children.front().box->italic;
            limitsAllowed = n.cls == AtomClass::Op;
            break;
        case NK::Text:
            nucleus = text(n, st);
            break;
        case NK::Fraction:
            nucleus = fraction(n, st);
            break;
        case NK::Radical:
            nucleus = radical(n, st);
            break;
        case NK::BigOp:
            nucleus = bigOp(n, st);
            limitsAllowed = true;
            break;
        case NK::NamedOp:
            nucleus = namedOp(n.text, st);
            limitsAllowed = n.cls == AtomClass::Op;
            break;
        case NK::LeftRight:
            nucleus = leftRight(n, st);
            break;
        case NK::BigDelim: {
            // Heights in em for the four fixed sizes; n.size is the index and has to be from 0 to
            // 4. At an em of 20, size 2 asks for 36 pixels.
            static const qreal sizes[] = {0, 1.2, 1.8, 2.4, 3.0};
            nucleus = delimiter(n.cp, sizes[n.size] * em(st), st);
            break;
        }
        case NK::Accent:
            nucleus = accent(n, st);
            // Rule 12: scripts of an accented character attach as to the character.
            isChar = isLoneSymbol(n.body);
            break;
        case NK::Dots:
            nucleus = dots(n, st);
            break;
        case NK::Cancel:
            nucleus = cancel(n, st);
            break;
        case NK::Lap: {
            BoxPtr inner = list(n.body, st);
            const qreal w = inner->width;
            // The new box gets no width, so the content overlaps its neighbours: size 0 sets it to
            // the left of the point, 1 centres it there and any other value sets it to the right.
            nucleus = container();
            add(*nucleus, inner, n.size == 0 ? -w : n.size == 1 ? -w / 2 : 0, 0);
            break;
        }
        case NK::Rule: {
            const qreal e = em(st);
            // Negative lengths are cut to zero. A positive raise needs a negative shift because y
            // grows downwards.
            nucleus = rule(std::max(0.0, n.amount * e), std::max(0.0, n.ruleHeight * e), 0, "rule");
            if (n.ruleRaise != 0)
                nucleus = wrap(nucleus, -n.ruleRaise * e);
            break;
        }
        case NK::Choice:
            // The first row has one cell per style level and only the cell for the current level
            // is laid out, so it must reach as far as that level.
            nucleus = list(n.rows.front()[std::min(st.level, 3)], st);
            break;
        case NK::Scale: {
            // Everything in the body reads its size through `base`, which is put back for what
            // follows. A throw skips the restore, but the Layouter ends with it.
            const qreal saved = base;
            base = std::clamp(normalSize * n.amount, 0.1, 4096.0);
            nucleus = list(n.body, st);
            base = saved;
            break;
        }
        case NK::Raise: {
            BoxPtr inner = list(n.body, st);
            // Size 1 centres the box on the axis; otherwise the box moves up by n.amount em.
            const qreal shift = n.size == 1 ? (inner->height - inner->depth) / 2 - k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, st)
                                            : -n.amount * em(st);
            nucleus = wrap(inner, shift);
            break;
        }
        case NK::Overline:
        case NK::Underline:
            nucleus = bar(n, st);
            break;
        case NK::Brace:
            nucleus = brace(n, st);
            limitsAllowed = true;
            break;
        case NK::Array:
            nucleus = array(n, st);
            break;
        case NK::Color:
            nucleus = list(n.body, st);
            // The colour is put on the box alone; painting passes it down to the children that
            // have none of their own.
            nucleus->color = n.color;
            break;
        case NK::Phantom: {
            BoxPtr inner = list(n.body, st);
            // Only the measures are copied. The inner box is left out of the tree, so nothing of
            // it is painted.
            nucleus = container();
            nucleus->width = n.hPhantom ? inner->width : 0;
            nucleus->height = n.vPhantom ? inner->height : 0;
            nucleus->depth = n.vPhantom ? inner->depth : 0;
            break;
        }
        case NK::Smash: {
            nucleus = list(n.body, st);
            // The measures are cleared after wrap(), which would otherwise have filled them in.
            // Size 1 clears the height alone, size 2 the depth alone, and other values both.
            BoxPtr outer = wrap(nucleus, 0);
            if (n.size != 2)
                outer->height = 0;
            if (n.size != 1)
                outer->depth = 0;
            nucleus = outer;
            break;
        }
        case NK::Boxed:
            nucleus = boxed(n, st);
            break;
        case NK::Stack: {
            BoxPtr baseBox = list(n.body, st);
            // An empty part becomes a null box, which limits() passes over.
            BoxPtr over = n.second.empty() ? nullptr : list(n.second, st.sup());
            BoxPtr under = n.third.empty() ? nullptr : list(n.third, st.sub());
            nucleus = limits(baseBox, over, under, 0, st);
            break;
        }
        case NK::XArrow:
            nucleus = xarrow(n, st);
            break;
        // list() deals with these kinds itself and does not pass them on; the empty box keeps the
        // switch complete.
        case NK::StyleChange:
        case NK::Space:
        case NK::Middle:
            nucleus = container();
            break;
        }
        if (n.sub || n.sup) {
            // 1 forces the scripts above and below, 0 does so in display style only, and other
            // values put them at the side.
            const bool useLimits = limitsAllowed && (n.limits == 1 || (n.limits == 0 && st.level == 0));
            if (useLimits) {
                BoxPtr over = n.sup ? scriptList(*n.sup, 0, st.sup()) : nullptr;
                BoxPtr under = n.sub ? list(*n.sub, st.sub()) : nullptr;
                nucleus = limits(nucleus, over, under, nucleus->italic, st);
            } else {
                nucleus = scripts(nucleus, isChar, limitsAllowed, n, st);
            }
        } else if (isChar && n.kind == NK::Symbol && n.italicLetter) {
            // Done only without scripts, since scripts() reads the correction itself to place the
            // superscript.
            nucleus->width += nucleus->italic;  // TeX keeps a letter's italic correction
        }
        return {cls, nucleus, st};
    }

    BoxPtr symbol(const Node &n, Style st)
    {
        BoxPtr b = charBox(n.cp, st);
        if (!n.cp2)
            return b;
        // \not over a relation without a negated form: a slash through its middle.
        BoxPtr slash = charBox(n.cp2, st);
        auto out = container();
        out->width = b->width;
        const qreal w = b->width;
        add(*out, b, 0, 0);
        // Both glyphs are centred on one another; a slash wider than the symbol sticks out evenly
        // on both sides, and the width stays the symbol's.
        add(*out, slash, (w - slash->width) / 2, 0);
        return out;
    }

    BoxPtr text(const Node &n, Style st)
    {
        HRow row;
        const qreal size = em(st);
        const QString &t = n.text;
        for (int i = 0; i < t.size(); ++i) {
            uint cp = t[i].unicode();
            // A surrogate pair is one character, so the second unit is skipped. A surrogate
            // without its partner is looked up as it stands.
            if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(t[i], t[i + 1]);
                ++i;
            }
            // Spaces become lengths, not glyphs: 0.333 em for a plain or no-break space, a full em
            // for U+2003 and a sixth for U+2009.
            if (cp == ' ' || cp == 0xA0) {
                row.space(0.333 * size);
                continue;
            }
            if (cp == 0x2003 || cp == 0x2009) {
                row.space(cp == 0x2003 ? size : size / 6);
                continue;
            }
            const uint mapped = n.bold ? mapAlphabet(cp, Alphabet::Bold)
                                : n.italic && cp != 'h' ? mapAlphabet(cp, Alphabet::Italic) : cp;
            // CJK characters go to the fallback even if the math font has them. The fallback is
            // asked for the plain character and not the bold or italic one, so a styled letter the
            // math font lacks still appears.
            const quint32 g = isCjk(cp) ? 0 : font.glyphFor(mapped);
            row.append(g ? glyphBox(g, st) : fallbackChar(cp, st));
        }
        row.box->role = QStringLiteral("text");
        return row.box;
    }

    BoxPtr namedOp(const QString &name, Style st)
    {
        HRow row;
        for (const QChar c : name) {
            // A space in an operator's name becomes 3 mu, a sixth of an em, and a hyphen is drawn
            // as a minus sign.
            if (c == u' ' || c == u'\u2009') {
                row.space(3 * em(st) / 18);
                continue;
            }
            row.append(charBox(c == u'-' ? 0x2212 : c.unicode(), st));
        }
        row.box->role = QStringLiteral("operator");
        return row.box;
    }

    // Scripts
    BoxPtr scriptList(const MathList &l, int primes, Style st)
    {
        if (!primes)
            return list(l, st);
        HRow row;
        static const uint primeChars[] = {0, 0x2032, 0x2033, 0x2034, 0x2057};
        // One glyph covers up to four primes, so six primes become a quadruple and a double one.
        // Index 0 is not reached, because the loop ends at zero.
        for (int left = primes; left > 0; left -= 4)
            row.append(charBox(primeChars[std::min(left, 4)], st));
        if (!l.empty())
            row.append(list(l, st));
        return row.box;
    }

    // Finds the shifts first, `u` upwards for the superscript and `v` downwards for the subscript,
    // and then places both beside the nucleus.
    BoxPtr scripts(BoxPtr nucleus, bool isChar, bool isOp, const Node &n, Style st)
    {
        if (n.primes) {
            // The font's primes are drawn raised already: they follow the base at its size.
            HRow row;
            const qreal italic = nucleus->italic;
            row.append(nucleus);
            row.space(italic);
            row.append(scriptList({}, n.primes, st));
            nucleus = row.box;
            // Primes alone leave an empty superscript list and the work is done. Reading n.sup is
            // allowed here because node() calls this only when one of the two scripts is set.
            if (!n.sub && n.sup->empty())
                return nucleus;
        }
        BoxPtr sup = n.sup && !n.sup->empty() ? list(*n.sup, st.sup()) : nullptr;
        BoxPtr sub = n.sub ? list(*n.sub, st.sub()) : nullptr;
        // A character starts from zero and leaves the choice to the font's fixed shifts. Any other
        // box starts from its own top and bottom edge, so the scripts of a tall fence sit near its
        // ends.
        qreal u = isChar ? 0 : nucleus->height - k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX, st);
        // TeX's subscript drop is the script font's sub_drop, 0.05 of its em; the font's
        // SubscriptBaselineDropMin (0.2 em) sets the subscripts of \log or \bigg| far lower.
        qreal v = isChar ? 0 : nucleus->depth + 0.05 * em(st.sub());
        if (sup) {
            // The largest of three wins: the start above, the font's usual shift, and the shift
            // that keeps the superscript's lowest point at its least height over the baseline.
            u = std::max({u, k(st.cramped ? HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED
                                          : HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP, st),
                          sup->depth + k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN, st)});
        }
        if (sub && !sup) {
            // The last term keeps the top of a tall subscript from rising above the limit set by
            // the font.
            v = std::max({v, k(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, st),
                          sub->height - k(HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX, st)});
        }
        if (sub && sup) {
            v = std::max(v, k(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, st));
            const qreal gapMin = k(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN, st);
            // The space between the superscript's bottom and the subscript's top. With u = 8,
            // superscript depth 1, subscript height 6 and v = 2 it is 7 - 4 = 3; a minimum of 4
            // then lowers the subscript to v = 3.
            const qreal gap = (u - sup->depth) - (sub->height - v);
            if (gap < gapMin) {
                v += gapMin - gap;
                // If the superscript's bottom is still under the height the font wants, both
                // scripts move up by the same amount, which keeps the gap just made. In the
                // example, a wanted height of 9 gives psi = 2, so u = 10 and v = 1.
                const qreal psi = k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT, st) - (u - sup->depth);
                if (psi > 0) {
                    u += psi;
                    v -= psi;
                }
            }
        }
        const qreal italic = nucleus->italic;
        auto out = container();
        const qreal w = nucleus->width;
        add(*out, nucleus, 0, 0);
        qreal right = w;
        // A slanted operator's advance covers its ink: the superscript goes at the advance
        // and the subscript moves left by the italic correction. A letter's advance does not:
        // its superscript moves right by it.
        const bool slantedOp = isOp && italic > 0;
        // Scripts before a symbol (\prescript, isotopes) end flush at its left edge.
        const bool flushRight = n.kind == Node::Kind::Group && n.limits == 3;
        const qreal scriptsWidth = std::max(sup ? sup->width : 0.0, sub ? sub->width : 0.0);
        if (sup) {
            // For scripts that end flush, the narrower one is indented by the difference: beside a
            // subscript 10 wide, a superscript 4 wide starts 6 further right.
            const qreal x = flushRight ? w + scriptsWidth - sup->width : slantedOp ? w : w + italic;
            sup->role = QStringLiteral("superscript");
            right = std::max(right, x + sup->width);
            add(*out, sup, x, -u);
        }
        if (sub) {
            const qreal x = flushRight ? w + scriptsWidth - sub->width : slantedOp ? w - italic : w;
            sub->role = QStringLiteral("subscript");
            right = std::max(right, x + sub->width);
            add(*out, sub, x, v);
        }
        // The font's space after scripts is left out for flush ones, since the symbol they belong
        // to follows directly.
        out->width = right + (flushRight ? 0 : k(HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT, st));
        return out;
    }

    // Centres the nucleus and its limits on the widest of the three. The upper limit moves right
    // and the lower one left by half the italic correction, to follow a slanted operator.
    BoxPtr limits(BoxPtr nucleus, BoxPtr over, BoxPtr under, qreal italic, Style st)
    {
        qreal w = nucleus->width;
        if (over)
            w = std::max(w, over->width);
        if (under)
            w = std::max(w, under->width);
        auto out = container();
        out->width = w;
        const qreal nh = nucleus->height, nd = nucleus->depth;
        add(*out, nucleus, (w - nucleus->width) / 2, 0);
        if (over) {
            // Counted from the top of the nucleus to the limit's baseline. With a least rise of 4,
            // a least gap of 2 and a limit of depth 1, the rise of 4 wins over 3; a limit of depth
            // 5 would need 7.
            const qreal shift = std::max(k(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN, st),
                                         k(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN, st) + over->depth);
            over->role = QStringLiteral("upper-limit");
            const qreal ow = over->width;
            add(*out, over, (w - ow) / 2 + italic / 2, -(nh + shift));
        }
        if (under) {
            const qreal shift = std::max(k(HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN, st),
                                         k(HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN, st) + under->height);
            under->role = QStringLiteral("lower-limit");
            const qreal uw = under->width;
            add(*out, under, (w - uw) / 2 - italic / 2, nd + shift);
        }
        return out;
    }

    // Constructions
    BoxPtr fraction(const Node &n, Style outer)
    {
        // A size of zero or more is a style set by the command itself; a negative one takes the
        // surrounding style.
        const Style st = n.size >= 0 ? Style{n.size, outer.cramped} : outer;
        BoxPtr num = list(n.body, st.num());
        BoxPtr den = list(n.second, st.den());
        const bool display = st.level == 0;
        const qreal axis = k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, st);
        qreal u, v;
        qreal t = 0;
        if (n.hasBar) {
            t = thickness(k(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, st));
            u = k(display ? HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP
                          : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP, st);
            v = k(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN
                          : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN, st);
            const qreal gapN = k(display ? HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN
                                         : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN, st);
            const qreal gapD = k(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN
                                         : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN, st);
            // The bar's upper edge is at axis + t / 2, and the numerator's bottom must clear it by
            // the gap: axis 5, thickness 1, gap 2 and depth 3 need at least 10.5. The next line
            // does the same for the denominator below the bar.
            u = std::max(u, axis + t / 2 + gapN + num->depth);
            v = std::max(v, den->height + gapD - axis + t / 2);
        } else {
            u = k(display ? HB_OT_MATH_CONSTANT_STACK_TOP_DISPLAY_STYLE_SHIFT_UP
                          : HB_OT_MATH_CONSTANT_STACK_TOP_SHIFT_UP, st);
            v = k(display ? HB_OT_MATH_CONSTANT_STACK_BOTTOM_DISPLAY_STYLE_SHIFT_DOWN
                          : HB_OT_MATH_CONSTANT_STACK_BOTTOM_SHIFT_DOWN, st);
            const qreal gapMin = k(display ? HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN
                                           : HB_OT_MATH_CONSTANT_STACK_GAP_MIN, st);
            const qreal gap = (u - num->depth) - (den->height - v);
            // Without a bar, the two parts share the missing space equally and move apart.
            if (gap < gapMin) {
                u += (gapMin - gap) / 2;
                v += (gapMin - gap) / 2;
            }
        }
        const qreal w = std::max(num->width, den->width);
        auto frac = container();
        frac->width = w;
        num->role = QStringLiteral("numerator");
        den->role = QStringLiteral("denominator");
        const qreal nw = num->width, dw = den->width;
        add(*frac, num, (w - nw) / 2, -u);
        add(*frac, den, (w - dw) / 2, v);
        // A rule stands on its own baseline, so it is placed half its thickness below the axis to
        // have its middle on it.
        if (n.hasBar)
            add(*frac, rule(w, t, 0, "fraction-bar"), 0, -(axis - t / 2));
        HRow row;
        // A plain fraction gets 0.12 em on each side. The other branch gets the same room from
        // delimiter() wherever a fence is empty.
        if (n.hasBar && !n.cp && !n.cp2) {
            row.space(0.12 * em(st));
            row.append(frac);
            row.space(0.12 * em(st));
        } else {
            // Fences have a fixed size in each style and grow only when the fraction itself is
            // taller.
            const qreal size = display ? 2.39 * em(st) : 1.01 * em(st);
            const qreal need = std::max(size, frac->height + frac->depth);
            row.append(delimiter(n.cp, need, st));
            row.append(frac);
            row.append(delimiter(n.cp2, need, st));
        }
        return row.box;
    }

    BoxPtr radical(const Node &n, Style st)
    {
        BoxPtr body = list(n.body, st.cramp());
        const qreal t = thickness(k(HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS, st));
        qreal gap = k(st.level == 0 ? HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP
                                    : HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP, st);
        const qreal extra = k(HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER, st);
        // The sign has to span the body, the gap and the rule.
        const qreal target = body->height + body->depth + gap + t;
        BoxPtr sign = stretch(0x221A, target, true, st);
        const qreal signTotal = sign->height + sign->depth;
        // A sign longer than needed gives half of the excess to the gap above the body; the other
        // half hangs below. A target of 20 and a sign of 24 widen the gap by 2.
        if (signTotal > target)
            gap += (signTotal - target) / 2;
        const qreal top = body->height + gap + t;
        auto out = container();
        qreal x = 0;
        if (!n.second.empty()) {
            // The degree is in scriptscript style whatever the style around it.
            BoxPtr degree = list(n.second, Style{3, false});
            const qreal before = k(HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE, st);
            const qreal after = k(HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE, st);
            const qreal raise = font.constant(HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT) / 100.0;
            const qreal signBottom = -top + signTotal;  // y of the sign's bottom
            degree->role = QStringLiteral("degree");
            const qreal dw = degree->width;
            // The degree's baseline is raised from the sign's bottom by a share of the sign's
            // length: 60 percent of a sign 20 tall is 12.
            add(*out, degree, before, signBottom - raise * signTotal - 0);
            // The kern after the degree may be negative, to tuck the degree into the sign. The
            // limit at zero keeps the sign from starting left of the box.
            x = std::max(0.0, before + dw + after);
        }
        const qreal sw = sign->width;
        const qreal sh = sign->height;
        sign->role = QStringLiteral("radical-sign");
        // Places the top of the sign level with the top of the rule, so the two join.
        add(*out, sign, x, sh - top);
        x += sw;
        const qreal bw = body->width;
        add(*out, rule(bw, t, 0, "radical-bar"), x, -top + t);
        add(*out, body, x, 0);
        out->width = x + bw;
        // The extra ascender is blank space above the rule: it counts in the height but nothing is
        // drawn there.
        out->height = std::max(out->height, top + extra);
        return out;
    }

    BoxPtr bigOp(const Node &n, Style st)
    {
        const quint32 g = font.glyphFor(n.cp);
        if (!g)
            fail(QStringLiteral("no glyph for U+") + QString::number(n.cp, 16).toUpper());
        BoxPtr op = glyphBox(g, st);
        // Display style takes the first variant that reaches the font's least height for display
        // operators, or the last one if none does. Other styles keep the plain glyph.
        if (st.level == 0) {
            const qreal minHeight = k(HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT, st);
            const auto variants = font.variants(g, true);
            for (const auto &[vg, adv] : variants) {
                op = glyphBox(vg, st);
                if (adv * fu(st) >= minHeight)
                    break;
            }
        }
        const qreal axis = k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, st);
        const qreal italic = op->italic;
        BoxPtr b = wrap(op, (op->height - op->depth) / 2 - axis);
        // wrap() does not pass on the italic correction, which node() needs to place the limits or
        // scripts of an integral.
        b->italic = italic;
        b->role = QStringLiteral("operator");
        return b;
    }

    BoxPtr leftRight(const Node &n, Style st)
    {
        bool hasMiddle = false;
        for (const NodePtr &c : n.body)
            hasMiddle = hasMiddle || c->kind == Node::Kind::Middle;
        BoxPtr inner = list(n.body, st);
        const qreal axis = k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, st);
        // The farther of the two edges from the axis, since a centred delimiter has to reach
        // equally far both ways.
        const qreal delta = std::max(inner->height - axis, inner->depth + axis);
        // TeX's rule: a delimiter covers 901/1000 of the content, or falls short by at most half
        // an em if that asks for more. At an em of 10, a delta of 20 gives 36.04 from the first
        // term, and a delta of 100 gives 195 from the second.
        const qreal size = std::max(delta * 2 * 0.901, 2 * delta - 0.5 * em(st));
        if (hasMiddle) {
            qreal shift = 0;
            // Fills the slots that list() left, from left to right, and moves each child by the
            // widths of the delimiters put in before it. It works on the direct children, so a
            // \middle inside a nested pair is left to that pair.
            for (Placed &p : inner->children) {
                p.at.rx() += shift;
                if (p.box->role != u"middle")
                    continue;
                p.box = delimiter(p.box->glyph, size, st);
                shift += p.box->width;
                // The inner box was measured with empty slots, so the new delimiters have to be
                // counted in now.
                inner->height = std::max(inner->height, p.box->height - p.at.y());
                inner->depth = std::max(inner->depth, p.box->depth + p.at.y());
            }
            inner->width += shift;
        }
        HRow row;
        row.append(delimiter(n.cp, size, st));
        inner->role = QStringLiteral("fenced");
        row.append(inner);
        row.append(delimiter(n.cp2, size, st));
        return row.box;
    }

    BoxPtr accent(const Node &n, Style st)
    {
        BoxPtr body = list(n.body, st.cramp());
        const bool lone = isLoneSymbol(n.body) && !body->children.empty();
        qreal attach = body->width / 2;
        // A single letter has its own attachment point, which follows its slant. A negative
        // topAccent is not used, and then the accent goes over the middle of the width.
        if (lone && !n.stretchy) {
            const Box &g = *body->children.front().box;
            if (g.topAccent >= 0)
                attach = g.topAccent;
        }
        const bool arrow = n.cp == 0x2192 || n.cp == 0x2190 || n.cp == 0x2194;
        // Hats and tildes take the widest form that does not overhang the body, while arrows are
        // stretched to cover at least its width.
        BoxPtr acc = n.stretchy ? stretch(n.cp, body->width, false, st, !arrow) : charBox(n.cp, st);
        auto out = container();
        const qreal bw = body->width;
        const qreal bh = body->height, bd = body->depth;
        add(*out, body, 0, 0);
        // Accent glyphs are combining marks drawn left of their origin: centre their ink.
        qreal accAttach = acc->width / 2;
        if (acc->kind == Box::Kind::Glyph) {
            const GlyphMetrics &m = font.metrics(acc->glyph);
            accAttach = (m.inkLeft + m.inkWidth / 2) * fu(st);
        }
        const qreal x = attach - accAttach;
        acc->role = QStringLiteral("accent");
        if (arrow) {
            // An arrow can be an assembly without the built-in height of an accent glyph, so it is
            // set a fixed 0.08 em clear of the body, above or below.
            const qreal gap = 0.08 * em(st);
            if (n.under)
                add(*out, acc, x, bd + gap + acc->height);
            else
                add(*out, acc, x, -(bh + gap) - acc->depth);
        } else {
            const qreal baseHeight = k(HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT, st);
            // The glyph is already drawn at the right height for a low base, so it is raised only
            // by what the body has beyond that height.
            add(*out, acc, x, -std::max(0.0, bh - baseHeight));
        }
        // The accent does not widen the box, so neighbours keep their distance to the letter.
        out->width = bw;
        // Passed up so that scripts attach as they would to the bare letter.
        if (lone)
            out->italic = body->children.front().box->italic;
        return out;
    }

    BoxPtr dots(const Node &n, Style st)
    {
        // Three of the font's full stops, 1/6 em apart as TeX spaces \ldots: the font's own
        // ellipsis characters are narrower than TeX's.
        const quint32 g = font.glyphFor('.');
        if (!g)
            fail(QStringLiteral("no glyph for ."));
        const qreal e = em(st);
        const GlyphMetrics &m = font.metrics(g);
        const qreal adv = m.advance * fu(st), dotHeight = m.height * fu(st);
        auto out = container();
        out->role = QStringLiteral("dots");
        for (int i = 0; i < 3; ++i) {
            qreal x = 0, y = 0;
            switch (n.cp) {
            case 0x22EF:  // centred on the axis
                x = i * (adv + e / 6);
                // The dot stands on the baseline; half its height is taken off so that its middle
                // lies on the axis.
                y = -(k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, st) - dotHeight / 2);
                break;
            case 0x22EE:  // stacked as tall as a row of a matrix
                // Dots at 0, 0.4 and 0.8 em above the baseline.
                y = -i * 0.4 * e;
                break;
            case 0x22F1:
            case 0x22F0: {
                x = e / 18 + i * (adv + e / 9);
                // Steps 0, 1 and 2 lie 0.7, 0.4 and 0.1 em high. U+22F1 takes them from left to
                // right and U+22F0 in reverse, so it rises.
                const int step = n.cp == 0x22F1 ? i : 2 - i;
                y = -(0.7 - 0.3 * step) * e;
                break;
            }
            default:
                x = i * (adv + e / 6);
                break;
            }
            add(*out, glyphBox(g, st), x, y);
        }
        // The three dots and two gaps of e / 6 give 3 * adv + e / 3. The diagonals come to the
        // same: two gaps of e / 9 and e / 18 at each end.
        out->width = n.cp == 0x22EE ? adv : 3 * adv + e / 3;
        return out;
    }

    // n.size picks the mark: 4 is a level strike, 5 and 6 are the two angles, and otherwise bit 1
    // draws the rising and bit 2 the falling stroke, so 3 draws a cross.
    BoxPtr cancel(const Node &n, Style st)
    {
        BoxPtr body = list(n.body, st);
        const qreal w = body->width, h = body->height, d = body->depth;
        auto out = wrap(body, 0);
        const qreal t = thickness(k(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, st));
        if (n.size == 4) {
            const qreal axis = k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, st);
            // The negative depth lifts the rule's lower edge off the baseline, which leaves a bar
            // centred on the axis.
            add(*out, rule(w, axis + t / 2, -(axis - t / 2), "strike"), 0, 0);
            return out;
        }
        if (n.size == 5 || n.size == 6) {
            const qreal pad = 0.15 * em(st);
            // The angles change the width and move the content, so they start from a new box and
            // the wrapped one is dropped.
            auto framed = container();
            if (n.size == 5) {
                // \phase: an angle opening to the right, the content inside it.
                const qreal slant = 0.5 * (h + d + pad);
                auto line = container();
                line->kind = Box::Kind::Line;
                line->role = QStringLiteral("phase");
                line->width = slant;
                line->height = h + pad;
                line->depth = d + pad;
                line->stroke = t;
                add(*framed, line, 0, 0);
                add(*framed, body, slant + pad, 0);
                framed->width = slant + pad + w + pad;
                // Hangs under the content: it begins d + pad below the baseline, where the slanted
                // line ends, and goes down by the thickness.
                add(*framed, rule(framed->width, -(d + pad), d + pad + t, "phase"), 0, 0);
            } else {
                // \angl: the actuarial angle, a bar over the content and down its right.
                add(*framed, body, pad, 0);
                framed->width = w + 2 * pad + t;
                add(*framed, rule(framed->width, h + pad + t, -(h + pad), "angle"), 0, 0);
                add(*framed, rule(t, h + pad + t, d, "angle"), framed->width - t, 0);
            }
            return framed;
        }
        const qreal pad = 0.1 * em(st);
        for (int stroke = 1; stroke <= 2; ++stroke) {
            if (!(n.size & stroke))
                continue;
            auto line = container();
            line->kind = Box::Kind::Line;
            line->role = QStringLiteral("strike");
            // The stroke reaches 0.1 em past the content above and below but not at the sides, so
            // the width of the formula does not change.
            line->width = w;
            line->height = h + pad;
            line->depth = d + pad;
            line->stroke = t;
            line->falling = stroke == 2;
            add(*out, line, 0, 0);
        }
        return out;
    }

    BoxPtr bar(const Node &n, Style st)
    {
        const bool over = n.kind == Node::Kind::Overline;
        // A line above cramps the body, as in TeX; a line below does not.
        BoxPtr body = list(n.body, over ? st.cramp() : st);
        auto out = container();
        const qreal bw = body->width, bh = body->height, bd = body->depth;
        add(*out, body, 0, 0);
        out->width = bw;
        if (over) {
            const qreal t = thickness(k(HB_OT_MATH_CONSTANT_OVERBAR_RULE_THICKNESS, st));
            const qreal gap = k(HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP, st);
            add(*out, rule(bw, t, 0, "overline"), 0, -(bh + gap));
            // Blank space beyond the line, counted in the height but not drawn. The underline does
            // the same below.
            out->height += k(HB_OT_MATH_CONSTANT_OVERBAR_EXTRA_ASCENDER, st);
        } else {
            const qreal t = thickness(k(HB_OT_MATH_CONSTANT_UNDERBAR_RULE_THICKNESS, st));
            const qreal gap = k(HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP, st);
            // A rule rises from its y, so the thickness is added to bring its upper edge, not its
            // lower one, to the gap.
            add(*out, rule(bw, t, 0, "underline"), 0, bd + gap + t);
            out->depth += k(HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER, st);
        }
        return out;
    }

    BoxPtr brace(const Node &n, Style st)
    {
        BoxPtr body = list(n.body, st);
        // The brace is made at least as wide as the body, from parts if no single glyph is long
        // enough.
        BoxPtr br = stretch(n.cp, body->width, false, st);
        br->role = QStringLiteral("brace");
        body->role = QStringLiteral("braced");
        auto out = container();
        const qreal bw = body->width, bh = body->height, bd = body->depth;
        add(*out, body, 0, 0);
        // The brace is placed by its real edges, since an assembly may have a negative depth. With
        // a body height of 10, a gap of 2 and a depth of -1, its baseline goes to 11 above, and
        // its lowest ink is then 12 above.
        const qreal gap = k(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_BELOW_MIN, st);
        const qreal x = (bw - br->width) / 2;
        if (n.under)
            add(*out, br, x, bd + gap + br->height);
        else
            add(*out, br, x, -(bh + gap) - br->depth);
        out->width = std::max(bw, br->width);
        return out;
    }

    BoxPtr xarrow(const Node &n, Style st)
    {
        BoxPtr over = n.second.empty() ? nullptr : list(n.second, st.sup());
        BoxPtr under = n.third.empty() ? nullptr : list(n.third, st.sub());
        const qreal pad = 0.5 * em(st);
        qreal w = 0;
        if (over)
            w = over->width;
        if (under)
            w = std::max(w, under->width);
        // `w` leaves out the padding at both ends but the least length includes it, hence the
        // subtraction.
        w = std::max(w, n.amount * em(st) - 2 * pad);  // a least length (diagram arrows)
        BoxPtr arrow = n.cp == '=' ? longEquals(w + 2 * pad, st) : stretch(n.cp, w + 2 * pad, false, st);
        // The arrow may come out longer or shorter than asked, so the box takes the larger width
        // and centres the arrow and its labels in it.
        const qreal total = std::max(arrow->width, w + 2 * pad);
        auto out = container();
        out->width = total;
        const qreal ah = arrow->height, ad = arrow->depth;
        arrow->role = QStringLiteral("arrow");
        add(*out, arrow, (total - arrow->width) / 2, 0);
        const qreal gap = k(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_ABOVE_MIN, st);
        if (over) {
            const qreal ow = over->width;
            add(*out, over, (total - ow) / 2, -(ah + gap) - over->depth);
        }
        if (under) {
            const qreal uw = under->width;
            add(*out, under, (total - uw) / 2, ad + gap + under->height);
        }
        return out;
    }

    // An equals sign of any length: two rules where the font's = has its bars.
    BoxPtr longEquals(qreal width, Style st)
    {
        const quint32 g = font.glyphFor('=');
        if (!g)
            fail(QStringLiteral("no glyph for ="));
        const GlyphMetrics &m = font.metrics(g);
        // `top` is the upper edge of the upper bar and `bottom` the lower edge of the lower one,
        // both as heights over the baseline; the glyph's depth is negated because it counts
        // downwards.
        const qreal top = m.height * fu(st), bottom = -m.depth * fu(st);
        const qreal t = thickness(k(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, st));
        auto b = container();
        b->width = width;
        // Each rule keeps the outer edge of the font's bar and takes its thickness inwards. With
        // top 6 and t = 1 the upper rule has height 6 and depth -5.
        add(*b, rule(width, top, t - top, "equals"), 0, 0);
        add(*b, rule(width, bottom + t, -bottom, "equals"), 0, 0);
        return b;
    }

    BoxPtr boxed(const Node &n, Style st)
    {
        BoxPtr body = list(n.body, st);
        const qreal pad = 0.3 * em(st);
        const qreal t = thickness(0.04 * em(st));
        // Outer measures of the box, with the padding and the line's thickness on every side.
        const qreal h = body->height + pad + t, d = body->depth + pad + t;
        const qreal w = body->width + 2 * (pad + t);
        auto out = container();
        out->width = w;
        // The ground is added before the body, so the rules of the content, which are filled in
        // tree order, come over it.
        if (n.background.isValid()) {
            BoxPtr ground = rule(w, h, d, "ground");
            ground->color = n.background;
            add(*out, ground, 0, 0);
        }
        add(*out, body, pad + t, 0);
        // A background without a line colour has no frame, though the room for one is kept.
        if (n.background.isValid() && !n.color.isValid())
            return out;
        BoxPtr frame = container();
        frame->color = n.color;
        // The four rules lie inside the outer measures and overlap at the corners. Without a
        // colour of its own the frame takes the surrounding one.
        add(*frame, rule(w, t, 0, "frame"), 0, -h + t);
        add(*frame, rule(w, t, 0, "frame"), 0, d);
        add(*frame, rule(t, h, d, "frame"), 0, 0);
        add(*frame, rule(t, h, d, "frame"), w - t, 0);
        add(*out, frame, 0, 0);
        return out;
    }

    BoxPtr array(const Node &n, Style outer)
    {
        // A negative arrayStyle sets the cells in the style around the array; any other value is a
        // level used for all of them.
        const Style st = n.arrayStyle < 0 ? outer : Style{n.arrayStyle, false};
        const size_t rows = n.rows.size();
        size_t cols = 0;
        // Rows may have different numbers of cells; the longest sets the column count and the
        // missing cells stay blank.
        for (const auto &r : n.rows)
            cols = std::max(cols, r.size());
        std::vector<std::vector<BoxPtr>> cells(rows);
        std::vector<qreal> colW(cols, 0), rowH(rows, 0), rowD(rows, 0);
        const qreal textEm = n.arrayStyle < 0 ? em(st) : base * scaleOf(std::max(1, st.level));
        // Rows are at least a strut apart; \substack's rows sit closer.
        const qreal stretch = n.ruleHeight > 0 ? n.ruleHeight : 1.0;  // \arraystretch
        const qreal strutHeight = (n.arrayStyle < 0 ? 0.7 : 0.84) * textEm * stretch;
        const qreal strutDepth = (n.arrayStyle < 0 ? 0.25 : 0.36) * textEm * stretch;
        for (size_t r = 0; r < rows; ++r) {
            // The strut is the least a row can have, and taller or deeper cells enlarge it. At an
            // em of 10 without stretching, an ordinary row has 7 above and 2.5 below its baseline.
            rowH[r] = strutHeight;
            rowD[r] = strutDepth;
            for (size_t c = 0; c < n.rows[r].size(); ++c) {
                BoxPtr cell = list(n.rows[r][c], st, n.pairs && c % 2 == 1);
                colW[c] = std::max(colW[c], cell->width);
                rowH[r] = std::max(rowH[r], cell->height);
                rowD[r] = std::max(rowD[r], cell->depth);
                cells[r].push_back(cell);
            }
        }
        const qreal rowGap = n.rowGapEm * textEm;
        const qreal colGap = n.colGapEm * textEm;
        const qreal pad = n.amount * textEm;
        std::vector<qreal> colX(cols + 1, 0);
        qreal x = pad;
        for (size_t c = 0; c < cols; ++c) {
            // In paired columns the right and left halves touch, and each new pair starts 2 em
            // after the last. Otherwise the same gap stands between all columns.
            if (c > 0)
                x += n.pairs ? (c % 2 == 0 ? 2 * textEm : 0) : colGap;
            colX[c] = x;
            x += colW[c];
        }
        const qreal width = x + pad;
        qreal total = 0;
        for (size_t r = 0; r < rows; ++r)
            total += rowH[r] + rowD[r] + (r + 1 < rows ? rowGap : 0);
        const qreal axis = k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, outer);
        // Centres the array on the axis of the line around it, hence the outer style: axis 5 and
        // total 40 give a top at -25 and a bottom at 15, whose middle is -5.
        const qreal top = -(axis + total / 2);
        auto out = container();
        out->width = width;
        out->role = QStringLiteral("array");
        qreal y = top;
        std::vector<qreal> rowTop(rows + 1, 0);
        for (size_t r = 0; r < rows; ++r) {
            rowTop[r] = y;
            const qreal baseline = y + rowH[r];
            for (size_t c = 0; c < cells[r].size(); ++c) {
                BoxPtr cell = cells[r][c];
                // An explicit letter comes first, then right and left in turn for pairs, and else
                // centred.
                QChar align = c < size_t(n.align.size()) ? n.align[int(c)]
                              : n.pairs ? (c % 2 == 0 ? u'r' : u'l') : u'c';
                // Columns beyond the given letters repeat the last one, so "lr" with four columns
                // reads l, r, r, r.
                if (c >= size_t(n.align.size()) && !n.align.isEmpty() && !n.pairs)
                    align = n.align.back();
                const qreal slack = colW[c] - cell->width;
                const qreal cx = colX[c] + (align == u'l' ? 0 : align == u'r' ? slack : slack / 2);
                // The role records row and column, both counted from zero.
                cell->role = QStringLiteral("cell:%1:%2").arg(r).arg(c);
                add(*out, cell, cx, baseline);
            }
            y = baseline + rowD[r] + rowGap;
        }
        // The loop adds a gap after the last row too, which is taken off again to get the bottom
        // edge.
        rowTop[rows] = y - rowGap;
        // add() counted only the cells, so the struts of empty or low rows are brought in here.
        out->height = std::max(out->height, -top);
        out->depth = std::max(out->depth, top + total);
        const qreal t = thickness(0.04 * textEm);
        // Dashed lines (\hdashline, ":" columns): dashes of 0.3 em, 0.2 em apart.
        const qreal dash = 0.3 * textEm, gap = 0.2 * textEm;
        for (size_t i = 0; i < n.hlines.size(); ++i) {
            const int r = n.hlines[i];
            // Line r lies above row r, in the middle of the gap; 0 is the top edge and anything
            // from the row count on is the bottom edge.
            const qreal at = r == 0 ? rowTop[0] : r >= int(rows) ? rowTop[rows] : rowTop[r] - rowGap / 2;
            if (!n.hdashed[i]) {
                add(*out, rule(width, t, 0, "hline"), 0, at + t / 2);
                continue;
            }
            // The last dash is cut short so that it does not pass the right edge.
            for (qreal x = 0; x < width; x += dash + gap)
                add(*out, rule(std::min(dash, width - x), t, 0, "hline"), x, at + t / 2);
        }
        for (size_t i = 0; i < n.vlines.size(); ++i) {
            const int c = n.vlines[i];
            // Like the row lines, line c stands before column c in the middle of the gap. The last
            // one is moved in by its thickness to stay within the width.
            const qreal at = c == 0 ? 0 : c >= int(cols) ? width - t : colX[c] - colGap / 2;
            if (!n.vdashed[i]) {
                add(*out, rule(t, -top, top + total, "vline"), at, 0);
                continue;
            }
            // Each dash hangs down from its y, with no height and its length as depth, and the
            // last is cut at the bottom edge.
            for (qreal y = top; y < top + total; y += dash + gap)
                add(*out, rule(t, 0, std::min(dash, top + total - y), "vline"), at, y);
        }
        return out;
    }
};

}  // namespace

BoxPtr layoutFormula(MathFont &font, const ParsedFormula &formula, MathStyle style, qreal pixelSize,
                     qreal devicePixelRatio, QString &error)
{
    try {
        // A ratio that is not above zero counts as 1, because thickness() divides by it.
        Layouter l(font, pixelSize, devicePixelRatio > 0 ? devicePixelRatio : 1.0);
        return l.run(formula, style);
    } catch (const LayoutFailure &f) {
        // `error` is written only on failure, together with the null result.
        error = f.message;
        return nullptr;
    }
}

}  // namespace glyphtex
