// Chemistry notation (\ce formulas and equations, \pu physical units) rewritten as math
// source, which the parser then typesets like any other formula.

#include "macros.h"

namespace glyphtex {

namespace {

constexpr int kMaxLabelDepth = 3;  // arrow labels are chemistry too; they nest this deep at most

// `command` is the TeX name without its backslash, which arrow() adds.
struct Arrow {
    const char *text;
    const char *command;
};

// Longest first, so "<=>>" is not read as "<=>" then ">".
const Arrow kArrows[] = {
    {"<=>>", "xrightequilibrium"}, {"<<=>", "xleftequilibrium"}, {"<-->", "xrightleftarrows"},
    {"<=>", "xrightleftharpoons"}, {"<->", "xleftrightarrow"}, {"->", "xrightarrow"}, {"<-", "xleftarrow"},
};

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Rewrites one source string and serves for one call, as pos and error are not reset. equation()
// cuts the source into arrows and tokens and hands most tokens to formula(); units() is a separate
// path with its own scanner. Both rely on readScript() and command(), which advance the caller's
// index. Once error is set, the text returned is incomplete.
class ChemWriter {
public:
    ChemWriter(const QString &src, int depth) : s(src), depth(depth) {}

    QString error;

    QString equation()
    {
        QString out;
        bool afterFormula = false;  // two formulas in a row keep a word space between them
        while (pos < s.size() && error.isEmpty()) {
            const QChar c = s[pos];
            if (c.isSpace()) {
                ++pos;
                continue;
            }
            // Tested before a token is cut, because tokenEnd() does not look for an arrow at its
            // own first character.
            if (const Arrow *a = arrowAt(pos)) {
                out += arrow(*a);
                afterFormula = false;
                continue;
            }
            const int end = tokenEnd(pos);
            const QString token = s.mid(pos, end - pos);
            pos = end;
            const bool wasFormula = afterFormula;
            afterFormula = false;
            // These signs have their special meaning just as whole tokens. In "Ba^2+ + SO4^2- ->
            // BaSO4 v" the lone + joins two formulas, while the + of "Ba^2+" reaches formula() as
            // part of a charge.
            if (token == u"+")
                out += QStringLiteral(" + ");
            else if (token == u"v")
                out += QStringLiteral("\\mathord{\\downarrow}");  // precipitate
            else if (token == u"^")
                out += QStringLiteral("\\mathord{\\uparrow}");    // gas
            else if (token == u"=" || token == u"<" || token == u">")
                out += token + u' ';
            else {
                out += (wasFormula ? QStringLiteral("\\ ") : QString()) + formula(token);
                afterFormula = true;
            }
        }
        return out;
    }

    // \pu: a number with an optional exponent, then units.
    QString units()
    {
        QString out;
        int i = 0;
        const QString t = s.trimmed();
        // A sign belongs to the number only as its first character.
        while (i < t.size() && (isDigit(t[i]) || t[i] == u'.' || t[i] == u',' || (i == 0 && (t[i] == u'-' || t[i] == u'+'))))
            ++i;
        QString number = t.left(i);
        // A bare comma is punctuation in TeX math and gets space after it; the braces prevent that
        // in "1,5".
        number.replace(u',', QStringLiteral("{,}"));
        out += number;
        // The e counts as an exponent only with a digit, or a sign and a digit, behind it.
        // "1.5e-3" becomes 1.5\cdot 10^{-3}, while in "5eV" the e stays part of the unit.
        if (i > 0 && i + 1 < t.size() && (t[i] == u'e' || t[i] == u'E')
            && (isDigit(t[i + 1]) || ((t[i + 1] == u'-' || t[i + 1] == u'+') && i + 2 < t.size() && isDigit(t[i + 2])))) {
            int j = i + 2;
            while (j < t.size() && isDigit(t[j]))
                ++j;
            out += QStringLiteral("\\cdot 10^{") + t.mid(i + 1, j - i - 1) + u'}';
            i = j;
        }
        const QString rest = t.mid(i).trimmed();
        if (rest.isEmpty())
            return out;
        if (!out.isEmpty())
            out += QStringLiteral("\\,");
        int k = 0;
        QString letters;
        // Letters gather into one upright run. The other branches flush it before they write, or
        // the output would come out in the wrong order.
        auto flush = [&] {
            if (!letters.isEmpty())
                out += QStringLiteral("\\mathrm{") + letters + u'}';
            letters.clear();
        };
        while (k < rest.size()) {
            const QChar c = rest[k];
            if (c.isLetter() && c != u'\u00B0') {
                letters += c;
                ++k;
            } else if (c == u'^' || ((isDigit(c) || c == u'-') && !letters.isEmpty())) {
                // kg m2 s-2, or kg m^2 s^{-2}: powers of units.
                flush();
                // The caret is optional after letters: "m2 s-2" gives
                // \mathrm{m}^{2}\,\mathrm{s}^{-2}. Without letters before it, a digit or minus is
                // copied as it stands.
                if (c == u'^')
                    ++k;
                out += QStringLiteral("^{") + readScript(rest, k) + u'}';
            } else if (c == u'*' || c == u'.') {
                flush();
                out += QStringLiteral("\\cdot ");
                ++k;
            } else if (c.isSpace()) {
                flush();
                while (k < rest.size() && rest[k].isSpace())
                    ++k;
                // No thin space is put before a slash or at the end.
                if (k < rest.size() && rest[k] != u'/')
                    out += QStringLiteral("\\,");
            } else if (c == u'\\') {
                flush();
                out += command(rest, k);
            } else {
                flush();
                out += c;
                ++k;
            }
        }
        flush();
        return out;
    }

private:
    const QString s;
    int pos = 0;
    int depth;

    // The first match in table order wins. Near the end mid() returns a shorter text, which simply
    // does not match.
    const Arrow *arrowAt(int at) const
    {
        for (const Arrow &a : kArrows) {
            const QLatin1String text(a.text);
            if (s.mid(at, text.size()) == text)
                return &a;
        }
        return nullptr;
    }

    // Returns the index just past the token that starts at `at`. Outside braces a space or an
    // arrow ends it, so "A->B" yields "A" while the bond in "CH3-CH3" does not split.
    int tokenEnd(int at) const
    {
        int level = 0;
        int i = at;
        while (i < s.size()) {
            const QChar c = s[i];
            if (c == u'{')
                ++level;
            else if (c == u'}')
                --level;
            else if (level == 0 && (c.isSpace() || (i > at && arrowAt(i))))
                break;
            if (c == u'$') {
                // Math between dollar signs is skipped whole, so spaces and arrows inside it do
                // not end the token. An unclosed $ takes the rest of the source and is left to
                // formula().
                const int close = s.indexOf(u'$', i + 1);
                i = close < 0 ? int(s.size()) : close + 1;
                continue;
            }
            ++i;
        }
        return i;
    }

    // Expects pos on the opening bracket and leaves it after the matching one, or at the end of
    // the source when there is none.
    QString label()
    {
        // [text] after an arrow, itself chemistry unless it is math.
        const int start = pos + 1;
        int level = 0;
        for (int i = start; i < s.size(); ++i) {
            // Nested brackets are counted, so in "[A[b]]" the first ] closes the inner pair and
            // the second ends the label.
            if (s[i] == u'{' || s[i] == u'[')
                ++level;
            else if ((s[i] == u'}' || s[i] == u']') && level > 0)
                --level;
            else if (s[i] == u']') {
                pos = i + 1;
                const QString text = s.mid(start, i - start).trimmed();
                // The size test keeps a single $ from serving as both the opening and the closing
                // sign.
                if (text.startsWith(u'$') && text.endsWith(u'$') && text.size() > 1)
                    return text.mid(1, text.size() - 2);
                if (depth >= kMaxLabelDepth) {
                    error = QStringLiteral("arrow labels nested too deeply");
                    return {};
                }
                // The inner writer has its own position and error, so its error must be copied out
                // for the outer loop to stop.
                ChemWriter inner(text, depth + 1);
                const QString tex = inner.equation();
                if (!inner.error.isEmpty())
                    error = inner.error;
                return tex;
            }
        }
        error = QStringLiteral("missing ] after an arrow label");
        pos = int(s.size());
        return {};
    }

    QString arrow(const Arrow &a)
    {
        pos += int(qstrlen(a.text));
        QString above, below;
        // The first label goes above the arrow and the second below, but TeX takes the lower one
        // first, as an optional argument: "->[a][b]" gives \xrightarrow[\mathrm{b}]{\mathrm{a}}.
        if (pos < s.size() && s[pos] == u'[') {
            above = label();
            if (pos < s.size() && s[pos] == u'[')
                below = label();
        }
        QString out = QStringLiteral(" \\") + QLatin1String(a.command);
        if (!below.isEmpty())
            out += u'[' + below + u']';
        return out + u'{' + above + QStringLiteral("} ");
    }

    // A script's text after ^ or _: a braced group, or digits and signs.
    QString readScript(const QString &t, int &k)
    {
        // k is left on the first unread character. A braced group is returned without its outer
        // braces, but with nested ones.
        if (k < t.size() && t[k] == u'{') {
            int level = 0;
            const int start = k + 1;
            for (; k < t.size(); ++k) {
                if (t[k] == u'{')
                    ++level;
                else if (t[k] == u'}' && --level == 0)
                    break;
            }
            if (k >= t.size()) {
                error = QStringLiteral("missing }");
                return {};
            }
            // The increment also steps over the closing brace.
            return t.mid(start, k++ - start);
        }
        const int start = k;
        if (k < t.size() && t[k] == u'\\') {
            ++k;
            while (k < t.size() && isAsciiLetter(t[k]))
                ++k;
            return t.mid(start, k - start);
        }
        // Digits and signs are taken together, so the script of "SO4^2-" is "2-".
        while (k < t.size() && (isDigit(t[k]) || t[k] == u'+' || t[k] == u'-' || t[k] == u'.'))
            ++k;
        if (k == start && k < t.size())
            ++k;  // one character, such as * or a digit
        return t.mid(start, k - start);
    }

    QString command(const QString &t, int &k)
    {
        // \alpha, \bond{-}, \mu{}: copied with their braced arguments.
        const int start = k++;
        while (k < t.size() && isAsciiLetter(t[k]))
            ++k;
        // No letter followed the backslash, so the command is the single character after it, as in
        // "\,".
        if (k == start + 1 && k < t.size())
            ++k;
        const QString name = t.mid(start + 1, k - start - 1);
        if (name == u"bond") {
            // The bond may be given by its sign or by its order, 1 to 3. The braces around the
            // result keep TeX from adding the spacing of an operator or relation.
            const QString kind = readScript(t, k);
            if (kind == u"-" || kind == u"1")
                return QStringLiteral("{-}");
            if (kind == u"=" || kind == u"2")
                return QStringLiteral("{=}");
            if (kind == u"#" || kind == u"3")
                return QStringLiteral("{\\equiv}");
            if (kind == u"~")
                return QStringLiteral("{\\sim}");
            error = QStringLiteral("unknown bond ") + kind;
            return {};
        }
        QString out = t.mid(start, k - start);
        while (k < t.size() && t[k] == u'{') {
            const int open = k;
            // Called just to move k past the group; the text is copied from `open`, braces
            // included.
            readScript(t, k);
            out += t.mid(open, k - open);
        }
        // The space ends the command name, so a letter that follows cannot join it.
        return out + u' ';
    }

    // One formula, such as 2H2O, SO4^2-, NO3-, ^{14}_{6}C, CuSO4*5H2O, CH3-CH=CH2, H2O(l).
    QString formula(const QString &t)
    {
        QString out;
        QString letters;
        auto flush = [&] {
            if (!letters.isEmpty())
                out += QStringLiteral("\\mathrm{") + letters + u'}';
            letters.clear();
        };
        bool afterAtom = false;  // a count after this is a subscript
        int k = 0;
        // Each pass consumes at least one character or sets error, so the loop ends. In "2H2O" the
        // first 2 comes before any atom and is a coefficient, the second follows H and becomes
        // _{2}, and the O is written by the final flush.
        while (k < t.size() && error.isEmpty()) {
            const QChar c = t[k];
            const bool last = k + 1 == t.size();
            if (isAsciiLetter(c) || (c.isLetter() && c.unicode() > 0x7F)) {
                letters += c;
                afterAtom = true;
                ++k;
            } else if (isDigit(c)) {
                int j = k;
                // A dot is part of the number just in a coefficient, as in "0.5O2". In
                // "CuSO4.5H2O" the 4 follows an atom, so the number stops there and the dot
                // becomes \cdot.
                while (j < t.size() && (isDigit(t[j]) || (t[j] == u'.' && !afterAtom)))
                    ++j;
                const QString digits = t.mid(k, j - k);
                flush();
                if (afterAtom) {  // a count: NO3- is NO₃⁻; charges of two or more take ^ (Ca^2+)
                    out += QStringLiteral("_{") + digits + u'}';
                } else if (j < t.size() && t[j] == u'/' && j + 1 < t.size() && isDigit(t[j + 1])) {
                    // "1/2O2" gives \tfrac{1}{2}\mathrm{O}_{2}.
                    int e = j + 1;
                    while (e < t.size() && isDigit(t[e]))
                        ++e;
                    out += QStringLiteral("\\tfrac{") + digits + QStringLiteral("}{") + t.mid(j + 1, e - j - 1) + u'}';
                    j = e;
                } else {
                    out += digits;  // a coefficient
                }
                k = j;
            } else if (c == u'^' || c == u'_') {
                flush();
                ++k;
                QString script = readScript(t, k);
                // A braced minus is an ordinary symbol to TeX and gets no operator spacing.
                script.replace(u'-', QStringLiteral("{-}"));
                if (!afterAtom) {
                    // Before any atom: an isotope's mass and atomic numbers, flush right.
                    QString other;
                    // The two numbers may come in either order, but the second must be of the
                    // other kind; c tells which was read first.
                    if (k < t.size() && (t[k] == u'^' || t[k] == u'_') && t[k] != c) {
                        ++k;
                        other = readScript(t, k);
                        other.replace(u'-', QStringLiteral("{-}"));
                    }
                    const QString &mass = c == u'^' ? script : other, &number = c == u'^' ? other : script;
                    auto roman = [](const QString &text) {
                        return text.isEmpty() ? QStringLiteral("{}") : QStringLiteral("{\\mathrm{") + text + QStringLiteral("}}");
                    };
                    // "^{14}_{6}C" gives \prescript{\mathrm{14}}{\mathrm{6}}{} followed by
                    // \mathrm{C}. An absent number leaves an empty group, and the last argument is
                    // empty because the atom is written by a later pass.
                    out += QStringLiteral("\\prescript") + roman(mass) + roman(number) + QStringLiteral("{}");
                    continue;
                }
                out += c + QStringLiteral("{\\mathrm{") + script + QStringLiteral("}}");
            } else if ((c == u'+' || c == u'-') && last && afterAtom) {
                // A sign is a charge only at the end of the token and after an atom: "NO3-" ends
                // in ^{-}, while the minus in "CH3-CH3" goes on to the bond branch.
                flush();
                out += QStringLiteral("^{") + (c == u'-' ? QStringLiteral("-") : QStringLiteral("+")) + u'}';
                ++k;
            } else if (c == u'-' || c == u'=' || c == u'#') {
                flush();
                out += c == u'-' ? QStringLiteral("{-}") : c == u'=' ? QStringLiteral("{=}") : QStringLiteral("{\\equiv}");
                afterAtom = false;
                ++k;
            } else if ((c == u'*' || c == u'.' || c == u'\u00B7') && !last) {
                flush();
                out += QStringLiteral("\\cdot ");
                // Whatever follows the dot starts a new formula, so the 5 in "CuSO4*5H2O" is a
                // coefficient.
                afterAtom = false;
                ++k;
            } else if (c == u'(' || c == u'[') {
                flush();
                out += c == u'(' ? QStringLiteral("(") : QStringLiteral("[");
                afterAtom = false;
                ++k;
            } else if (c == u')' || c == u']') {
                flush();
                out += c == u')' ? QStringLiteral(")") : QStringLiteral("]");
                // A closed group counts as an atom, so "Ca(OH)2" gives
                // \mathrm{Ca}(\mathrm{OH})_{2}.
                afterAtom = true;
                ++k;
            } else if (c == u'$') {
                flush();
                const int close = t.indexOf(u'$', k + 1);
                if (close < 0) {
                    error = QStringLiteral("unclosed $");
                    break;
                }
                // Math is copied unchanged, and the braces keep it together as one unit.
                out += u'{' + t.mid(k + 1, close - k - 1) + u'}';
                k = close + 1;
                afterAtom = false;
            } else if (c == u'\\') {
                flush();
                out += command(t, k);
                // A command counts as an atom, so a number after it becomes a subscript.
                afterAtom = true;
            } else if (c == u'{' || c == u'}') {
                // afterAtom is left as it was, so "{NH4}2" gives {\mathrm{NH}_{4}}_{2}.
                flush();
                out += c;
                ++k;
            } else {
                flush();
                out += c;
                afterAtom = false;
                ++k;
            }
        }
        flush();
        return out;
    }
};

}  // namespace

// `units` selects the rules of \pu over those of \ce. `error` is overwritten on each call and is
// empty on success; otherwise the returned text is partial.
QString chemistryToTex(const QString &source, bool units, QString &error)
{
    ChemWriter writer(source, 0);
    const QString tex = units ? writer.units() : writer.equation();
    error = writer.error;
    return tex;
}

}  // namespace glyphtex
