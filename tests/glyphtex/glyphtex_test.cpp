// The formula typesetter: what must typeset, what must be refused, and layout facts
// read off the box tree.

#include "documented_set.h"
#include "glyphtex/box.h"
#include "glyphtex/glyphtex.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <functional>

using namespace glyphtex;

namespace {

// A box together with its place in the whole formula. The y axis points down, so a box at y 0 with
// height 20 and depth 5 has top() -20 and bottom() 5, and "above" means a smaller number
// throughout these tests. The pointer owns nothing, so the BoxPtr tree it came from must outlive
// it.
struct Found {
    QPointF at;  // baseline origin, absolute
    const Box *box;
    qreal top() const { return at.y() - box->height; }
    qreal bottom() const { return at.y() + box->depth; }
    qreal centerX() const { return at.x() + box->width / 2; }
};

// Walks the tree depth first and reports a parent before its children, and children in their
// stored order. Tests that take front() or index 0 rely on that order. A match does not stop the
// descent, so boxes inside a matching box are reported too. The root is dereferenced unchecked and
// must not be null.
std::vector<Found> findAll(const BoxPtr &root, const std::function<bool(const Box &)> &match)
{
    std::vector<Found> out;
    // Held in a std::function because the lambda calls itself through its own name, which an auto
    // variable would not allow.
    std::function<void(const Box &, QPointF)> walk = [&](const Box &b, QPointF at) {
        if (match(b))
            out.push_back({at, &b});
        // Child offsets are relative to the parent's baseline origin, so they add up on the way
        // down: a parent at (10, 0) with a child placed at (5, -8) reports the child at (15, -8).
        for (const Placed &p : b.children)
            walk(*p.box, at + p.at);
    };
    walk(*root, QPointF());
    return out;
}

// The role must match exactly, and an unknown role gives an empty vector. Check the size before
// indexing when the box may be absent.
std::vector<Found> byRole(const BoxPtr &root, const QString &role)
{
    return findAll(root, [&](const Box &b) { return b.role == role; });
}

// Returns null when the formula is refused and logs the reason, because a bare QVERIFY(box) in the
// caller would not show it. The default size of 40 px is what the literal 40 in later checks
// refers to: 0.05 * 40 there means 0.05 em.
BoxPtr laidOut(const QString &tex, MathStyle style = MathStyle::Display, qreal px = 40)
{
    LayoutResult r = layout(tex, style, px);
    if (!r.box)
        qWarning() << tex << r.error;
    return r.box;
}

// Shared by typesets(), which needs each entry to succeed whole, and everyPrefixEndsCleanly(),
// which lays out each proper prefix. A new entry of 30 characters therefore adds 30 more layouts
// to the second test. Every entry has to be valid input; formulas meant to fail belong in
// refuses_data().
const QStringList &formulas()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and both users see the same list.
    static const QStringList list = [] {
        const char *cases[] = {
            "x", "x^2 + y^2 = z^2", "a_{ij}", "x_1^2", "f'(x)", "f''(x) = g'''", "e^{i\\pi} + 1 = 0",
            "\\frac{a}{b}", "\\dfrac12", "\\tfrac{1}{2}", "\\binom{n}{k}", "\\frac{\\frac{1}{x}+1}{y}",
            "\\sqrt{2}", "\\sqrt[3]{x^2+1}", "\\sqrt{\\frac{a}{b}}",
            "\\sum_{i=1}^{n} i^2", "\\prod_{k} a_k", "\\int_0^\\infty e^{-x^2}\\,dx", "\\iint_D f\\,dA",
            "\\oint_C \\mathbf{F}\\cdot d\\mathbf{r}", "\\bigcup_{i} A_i \\cap \\bigcap_j B_j",
            "\\sum\\limits_{i} x_i", "\\int\\limits_0^1 f", "\\sum\\nolimits_i x",
            "\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1", "\\max_{a} f(a)", "\\log_2 n + \\ln x + \\exp(y)",
            "\\operatorname{argmax}_\\theta L", "\\operatorname*{arg\\,min}_x f",
            "\\left( \\frac{a}{b} \\right)", "\\left[ x \\right]", "\\left\\{ x \\middle| x > 0 \\right\\}",
            "\\left. \\frac{df}{dx} \\right|_{x=0}", "\\left\\langle u, v \\right\\rangle",
            "\\big( \\Big[ \\bigg\\{ \\Bigg( x \\Bigg) \\bigg\\} \\Big] \\big)", "\\bigl( x \\bigr)",
            "\\left\\lfloor x \\right\\rfloor + \\left\\lceil y \\right\\rceil", "\\left\\| v \\right\\|",
            "\\begin{matrix} a & b \\\\ c & d \\end{matrix}", "\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix}",
            "\\begin{bmatrix} a \\\\ b \\end{bmatrix}", "\\begin{Bmatrix} x \\end{Bmatrix}",
            "\\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix}", "\\begin{Vmatrix} a \\end{Vmatrix}",
            "f(x) = \\begin{cases} x & x \\ge 0 \\\\ -x & \\text{otherwise} \\end{cases}",
            "\\begin{aligned} a &= b + c \\\\ &= d \\end{aligned}", "\\begin{align} x &= 1 \\\\ y &= 2 \\end{align}",
            "\\begin{align*} x &= 1 & y &= 2 \\end{align*}", "\\begin{gathered} a \\\\ b \\end{gathered}",
            "\\begin{array}{l|cr} a & b & c \\\\ \\hline d & e & f \\end{array}",
            "\\begin{split} a &= b \\\\ &= c \\end{split}",
            "\\begin{array}{|c|c|} a & b \\\\ \\hdashline c & d \\end{array}", "\\begin{pmatrix} a \\\\ b \\\\ \\end{pmatrix}",
            "\\hat{x} \\bar{y} \\vec{v} \\dot{x} \\ddot{x} \\tilde{n}", "\\widehat{xyz} \\widetilde{abc}",
            "\\overline{AB} \\underline{x}", "\\overbrace{a+b+c}^{3} \\underbrace{x+y}_{2}",
            "\\overrightarrow{AB}", "\\mathbf{v} \\mathrm{d}x \\mathit{if} \\mathbb{R} \\mathcal{L} \\mathfrak{g}",
            "\\mathsf{A} \\mathtt{x} \\boldsymbol{\\alpha}", "\\text{area} = \\pi r^2", "\\textbf{bold}",
            "\\text{面积} = \\pi r^2", "\\text{𝔸 和 x}", "x \\text{ if $x > 0$}",
            "\\alpha\\beta\\gamma\\delta\\epsilon\\varepsilon\\zeta\\eta\\theta\\lambda\\mu\\pi\\rho\\sigma\\phi\\varphi\\omega",
            "\\Gamma\\Delta\\Theta\\Lambda\\Sigma\\Phi\\Psi\\Omega", "a \\le b \\ge c \\ne d \\approx e \\equiv f",
            "A \\subset B \\subseteq C \\in D \\notin E", "x \\to y \\Rightarrow z \\iff w \\mapsto v",
            "a \\not= b \\not\\in C \\neq d \\not\\subset E", "a\\,b\\:c\\;d\\!e\\quad f\\qquad g",
            "1, \\ldots, n \\cdots \\vdots \\ddots", "a \\equiv b \\pmod{n}", "a \\bmod b",
            "\\overset{!}{=} \\underset{x}{\\arg} \\stackrel{def}{=}", "A \\xrightarrow{f} B \\xleftarrow[g]{} C",
            "\\boxed{E = mc^2}", "\\color{red}{x} + \\color{blue} y", "\\textcolor{#00aa00}{z}",
            "E = mc^2 \\tag{1}", "x \\in \\mathbb{R}^n", "\\nabla \\cdot \\vec{E} = \\frac{\\rho}{\\varepsilon_0}",
            "\\forall \\epsilon > 0 \\exists \\delta", "\\infty \\partial \\hbar \\ell",
            "P(A|B) = \\frac{P(B|A)P(A)}{P(B)}", "\\displaystyle\\sum_{n=1}^\\infty \\frac{1}{n^2} = \\frac{\\pi^2}{6}",
            "{}^{14}C", "x^{y^{z}}", "\\sqrt{\\sqrt{\\sqrt{x}}}", "\\left( \\sum_{i=1}^n x_i \\right)^2",
            "\\phantom{x} \\hphantom{y} \\vphantom{z}", "\\substack{i<n \\\\ j<m}",
            "\\sum_{\\substack{0 \\le i \\le m \\\\ 0 < j < n}} P(i, j)", "\\hspace{1em} x \\mkern3mu y",
            "\\mathrel{\\#} \\mathop{X}\\limits^a", "10\\%", "\\{ x \\mid x > 0 \\}",
            "a = b \\\\ c = d \\\\", "{a \\over b} + {n \\choose k} + \\left( x \\atop y \\right)",
            "α + β ≤ γ × 2", "∑_{i=1}^n x_i", "x^{\\prime} + y'_1", "a \\lt b \\gt c", "A^\\top",
            // Wider coverage: strike-outs, laps, rules, set builders, user macros, chemistry.
            "\\cancel{x+1} \\bcancel{y} \\xcancel{ab} \\sout{old}",
            "\\begin{matrix*}[r] 10 & -1 \\\\ 1 & 100 \\end{matrix*} \\begin{pmatrix*}[l] a \\end{pmatrix*}",
            "\\begin{bmatrix*} x \\end{bmatrix*} \\begin{Vmatrix*}[c] y \\end{Vmatrix*}",
            "A \\xlongequal{\\text{定义}} B \\xlongequal[x]{} C", "\\sum_{\\mathclap{1 \\le i \\le n}} i",
            "\\rlap{/}= \\mathrlap{x}y \\llap{a}b \\mathllap{c}d \\clap{e}", "x \\rule{1em}{0.5em} \\rule[-2pt]{3pt}{1ex}",
            "\\Set{x \\in \\mathbb{R} | x > 0} \\set{a | b} \\Set{\\frac{1}{n} | n \\in \\N}",
            "\\def\\R{\\mathbb{R}} x \\in \\R^n", "\\def\\sq#1{#1^2} \\sq{a} + \\sq b",
            "\\newcommand{\\norm}[1]{\\left\\lVert #1 \\right\\rVert} \\norm{v}",
            "\\newcommand\\pair[2][0]{(#1, #2)} \\pair{x} \\pair[1]{y}", "\\renewcommand{\\vec}[1]{\\mathbf{#1}} \\vec{v}",
            "\\let\\originalalpha\\alpha \\originalalpha", "\\gdef\\g{G} \\g \\providecommand{\\g}{H} \\g",
            "\\ce{H2O}", "\\ce{2H2 + O2 -> 2H2O}", "\\ce{SO4^2- + Ba^2+ -> BaSO4 v}", "\\ce{CaCO3 ->[\\Delta] CaO + CO2 ^}",
            "\\ce{N2 + 3H2 <=>[\\text{高温高压}][\\text{催化剂}] 2NH3}", "\\ce{^{227}_{90}Th -> ^{223}_{88}Ra + ^4_2He}",
            "\\ce{Na+ + Cl- -> NaCl(s)}", "\\ce{Fe^{3+} + 3OH- -> Fe(OH)3 v}", "\\ce{CuSO4*5H2O}", "\\ce{CH3-CH=CH2}",
            "\\ce{HC#CH}", "\\ce{[Cu(NH3)4]^2+}", "\\ce{Ca^2+ + CO3^2- <=> CaCO3}", "\\ce{A <- B <-> C <=>> D <<=> E <--> F}",
            "\\ce{H2O(l) -> H2O(g)}", "\\ce{1/2 O2}", "\\ce{$x$ H2O}", "\\ce{e- + A\\bond{=}B}", "\\pu{123 kJ/mol}",
            "\\pu{1.2e3 m/s^2}", "\\pu{9.81 m s-2}", "\\pu{25 °C}", "\\pu{8.314 J*mol-1*K-1}",
            "\\genfrac{(}{)}{0pt}{}{n}{k} \\genfrac{[}{]}{1pt}{0}{a}{b}", "{a \\brace b} {c \\brack d} {e \\above 1pt f}",
            "\\mathchoice{D}{T}{S}{SS}", "\\text{na\\\"ive caf\\'e \\AA ngstr\\\"om \\c{c}a}", "\\red{x} + \\blue{y}",
            "\\bra{\\phi} \\ket{\\psi} \\braket{\\phi|\\psi} \\Bra{x} \\Ket{y} \\Braket{a | b}", "\\TeX \\LaTeX",
            "\\varlimsup_{n} a_n \\varliminf \\varinjlim \\varprojlim", "a \\coloneqq b \\Coloneqq c \\colonapprox d",
            "\\operatornamewithlimits{ess\\,sup}_x f", "\\begin{darray}{cc} a & b \\end{darray}",
            "\\begin{drcases} a & b \\\\ c & d \\end{drcases}", "\\Overrightarrow{AB} \\utilde{x} \\overgroup{ab} \\undergroup{cd}",
            "A \\xtwoheadrightarrow{f} B \\xhookleftarrow{g} C \\xrightharpoonup{h} D \\xleftequilibrium{} E",
            "\\char\"41 \\verb|a_b| \\href{https://example.org}{x} \\url{a.b} \\raisebox{0.2em}{up} \\vcenter{x}",
            "\\mathstrut \\bgroup x \\egroup \\lparen a \\rparen \\llbracket \\R \\N \\Z \\larr \\Rarr",
            "\\between \\curlyvee \\lessgtr \\ltimes \\nprec \\origof \\Vdash \\sphericalangle \\backprime",
            "\\Alpha \\Beta \\varUpsilon \\varXi \\mathsfit{X} \\frak{g} \\Bbbk",
            "\\dots \\ldots \\cdots \\vdots \\ddots \\iddots \\dotsb \\dotsc \\ldotp \\cdotp",
            "\\begin{pmatrix} a & \\cdots & b \\\\ \\vdots & \\ddots & \\vdots \\\\ c & \\cdots & d \\end{pmatrix}",
            "\\hspace{2em} \\kern{1em} \\kern-0.5em x \\mkern{4mu} \\hskip 1pt",
            "\\colorbox{yellow}{note} \\fcolorbox{red}{#eeeeee}{x}",
            "\\begin{CD} A @>a>> B \\\\ @VbVV @AAcA \\\\ C @= D \\end{CD}",
            "\\begin{CD} X @>{f}>{\\text{单射}}> Y @<g<< Z \\\\ @V{p}VV @| @VV{q}V \\\\ U @>>> V @. W \\end{CD}",
        };
        QStringList l;
        // Some entries hold Chinese, Greek or characters beyond the basic plane, so the bytes are
        // decoded explicitly as UTF-8.
        for (const char *c : cases)
            l << QString::fromUtf8(c);
        return l;
    }();
    return list;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot named with the suffix
// _data is not a test itself: it fills the table for the slot of the same name without the suffix,
// wherever that one stands in the class. Renaming one of a pair breaks the link.
class GlyphtexTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the other slots, and a failure here skips them all. Without the font the
    // measured positions below would mean nothing, so one clear message replaces a long list of
    // misleading ones.
    void initTestCase() { QVERIFY2(mathFontAvailable(), "the math font must be installed (fonts-lmodern)"); }

    void typesets_data()
    {
        QTest::addColumn<QString>("tex");
        // The formula doubles as its row name, so a failure names the source at once.
        for (const QString &c : formulas())
            QTest::newRow(qPrintable(c)) << c;
    }
    // Each formula must succeed in both styles, since fractions, limits and operator sizes take
    // different paths in display and in text.
    void typesets()
    {
        QFETCH(QString, tex);
        for (MathStyle style : {MathStyle::Display, MathStyle::Text}) {
            const TypesetResult r = typeset(tex, style, 20);
            QVERIFY2(r.ok(), qPrintable(r.error));
            QVERIFY(r.error.isEmpty());
            // Only the width is excused, and only for a formula that begins with \phantom. The
            // next check still demands some height or depth from it.
            QVERIFY(r.formula->width() > 0 || tex.startsWith(u"\\phantom"));
            QVERIFY(r.formula->ascent() + r.formula->descent() > 0);
        }
    }

    // Goes through the set in a plain loop instead of a data table, so the first refused formula
    // ends the test. That is why the message carries the formula as well as the error.
    void documentedSetTypesets()
    {
        // One formula per line; blank lines are dropped, as an empty formula is not what this test
        // is about.
        const QStringList lines = QString::fromUtf8(kDocumentedSet).split(u'\n', Qt::SkipEmptyParts);
        // Guards against an empty or badly cut set, with which the loop below would pass without
        // testing anything.
        QVERIFY(lines.size() > 100);
        for (const QString &tex : lines) {
            const TypesetResult r = typeset(tex, MathStyle::Display, 20);
            QVERIFY2(r.ok(), qPrintable(tex + QStringLiteral(": ") + r.error));
        }
    }

    // Size switches are relative to the formula's size, not to each other.
    void sizeSwitches()
    {
        // The unswitched letter is the yardstick, so the check depends on the ratio 1.2 and not on
        // the font's actual letter height.
        const qreal plain = laidOut(QStringLiteral("A"))->height;
        QVERIFY(qAbs(laidOut(QStringLiteral("\\large A"))->height - 1.2 * plain) < 0.01);
        BoxPtr box = laidOut(QStringLiteral("\\Huge x \\tiny A"));
        auto glyphs = findAll(box, [](const Box &b) { return b.kind == Box::Kind::Glyph; });
        QCOMPARE(glyphs.size(), size_t(2));
        // At 40 px the second glyph must be 20 px. Were \tiny applied on top of \Huge, it would be
        // 2.488 * 0.5 * 40 = 49.76 px instead.
        QVERIFY(qAbs(glyphs[1].box->pixelSize - 0.5 * 40) < 0.01);
        QVERIFY(qAbs(glyphs[0].box->pixelSize - 2.488 * 40) < 0.01);
    }

    // A formula cut anywhere (as a stream delivers it) typesets or is refused, never crashes.
    void everyPrefixEndsCleanly()
    {
        for (const QString &tex : formulas()) {
            // Starts with the empty string and stops one short of the full formula, which
            // typesets() covers. The cut counts UTF-16 units, so it can also fall inside a
            // surrogate pair and hand the parser half a character.
            for (int n = 0; n < tex.size(); ++n) {
                const LayoutResult r = layout(tex.left(n), MathStyle::Display, 20);
                // A null box must come with a reason. An empty error with no box would leave the
                // caller with nothing to show.
                QVERIFY(r.box || !r.error.isEmpty());
            }
        }
    }

    // Each reason is a fragment that refuses() looks for in the error, with case respected.
    // Wording around it may change freely, but the fragment has to survive, and it should be
    // specific enough that a refusal for some other cause does not match.
    void refuses_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown command") << "\\foo x" << "\\foo";
        QTest::newRow("unknown environment") << "\\begin{foo} x \\end{foo}" << "foo";
        QTest::newRow("missing argument") << "\\frac{1}" << "missing";
        QTest::newRow("unclosed group") << "{x" << "}";
        QTest::newRow("stray close") << "x}" << "}";
        QTest::newRow("left without right") << "\\left( x" << "\\right";
        QTest::newRow("right without left") << "x \\right)" << "\\left";
        QTest::newRow("double superscript") << "x^1^2" << "double";
        QTest::newRow("double subscript") << "x_1_2" << "double";
        // The expected fragment is the name given to \end, so the message has to mention the
        // environment that was found there.
        QTest::newRow("mismatched end") << "\\begin{pmatrix} a \\end{bmatrix}" << "bmatrix";
        QTest::newRow("ampersand outside") << "a & b" << "&";
        QTest::newRow("unclosed optional") << "\\sqrt[3{x}" << "]";
        QTest::newRow("bad colour") << "\\color{notacolour}{x}" << "colour";
        QTest::newRow("dollar") << "x $ y" << "$";
        QTest::newRow("script without argument") << "x_" << "missing";
        // In the source string this is a single backslash at the very end, with no command name
        // after it.
        QTest::newRow("lone backslash") << "x \\" << "\\";
        QTest::newRow("bad delimiter") << "\\left x \\right)" << "delimiter";
        QTest::newRow("unknown in text") << "\\text{\\foo}" << "\\foo";
        QTest::newRow("limits after a letter") << "x\\limits^2" << "operator";
        // The 5000 opening braces are matched by 5000 closing ones, so nothing but the depth can
        // be the cause. The parser has to stop by its own limit before the recursion uses up the
        // stack.
        QTest::newRow("deep nesting") << QString(5000, u'{') + QString(5000, u'}') << "nested";
        QTest::newRow("two tags") << "x \\tag{1} \\tag{2}" << "tag";
        // Macros: a recursive or exploding definition stops instead of hanging.
        QTest::newRow("recursive def") << "\\def\\a{\\a}\\a" << "too deep";
        // The argument doubles at each call: x, xx, xxxx, and over a million letters after 20
        // calls. The expected words differ from the plain self-call above, which repeats without
        // growing.
        QTest::newRow("recursive def with argument") << "\\def\\a#1{\\a{#1#1}}\\a x" << "macro expansion";
        // Each expansion replaces one call with two, so the pending work grows although no
        // argument is involved.
        QTest::newRow("exploding def") << "\\def\\a{\\a\\a}\\a" << "macro expansion";
        // Neither macro names itself, so a check for direct self-reference alone would miss this
        // loop.
        QTest::newRow("mutual recursion") << "\\def\\a{\\b}\\def\\b{\\a}\\a" << "too deep";
        // The new \textcolor uses \red. The row expects a depth error, so \red has to be expanded
        // by way of the current \textcolor, which closes the circle.
        QTest::newRow("redefined colour macro") << "\\def\\textcolor#1#2{\\red{#2}}\\red{x}" << "deep";
        // The full stop after #1 would make it a parameter that ends at a given text. Such
        // definitions are refused when they are read, not misread as a plain parameter.
        QTest::newRow("delimited parameter") << "\\def\\a#1.{#1}\\a x." << "#1 to #9";
        // \newcommand may not replace an existing name. \renewcommand and \providecommand may meet
        // one, and the formulas list has cases of both that typeset.
        QTest::newRow("newcommand twice") << "\\newcommand{\\a}{x}\\newcommand{\\a}{y}" << "already defined";
        QTest::newRow("missing macro argument") << "\\def\\a#1{#1}\\a" << "missing argument";
        QTest::newRow("bad argument count") << "\\newcommand{\\a}[x]{y}" << "argument count";
        QTest::newRow("def without name") << "\\def{x}" << "command name";
        // Other refusals keep their reason.
        QTest::newRow("picture") << "\\includegraphics{a.png}" << "pictures";
        QTest::newRow("chemistry label") << "\\ce{A ->[x B}" << "\\ce";
        QTest::newRow("matrix alignment") << "\\begin{matrix*}[q] a \\end{matrix*}" << "alignment";
        QTest::newRow("accent in text") << "\\text{\\'{ab}}" << "accent";
        QTest::newRow("diagram arrow") << "\\begin{CD} A @>a> B \\end{CD}" << "diagram arrow";
        QTest::newRow("diagram end") << "\\begin{CD} A @>>> B" << "\\end{CD}";
        QTest::newRow("errmessage") << "\\errmessage{stop here}" << "stop here";
        // Hexadecimal 110000 is one past the last Unicode code point, 10FFFF, so the number itself
        // is invalid. The next row uses a legal code point, which must fail later and for a
        // different reason.
        QTest::newRow("bad char") << "\\char\"110000" << "\\char";
        QTest::newRow("no glyph in any font") << "\\char\"10FFFD" << "no glyph";
    }

    // Fuzz reproducers: a length that is not a finite, sane number fails the formula
    // (so the reader sees its source in red) instead of laying out nothing.
    void absurdLengthsFail_data()
    {
        // Three kinds of bad length are mixed here: not a number, infinite, and finite but too
        // large. 1e308in is a finite double as written, yet an inch is 72.27 points, and 1e308
        // times that passes the largest double, about 1.8e308. The 1001em row and the accepted
        // 999em in absurdLengthsFail() fix the bound between them.
        QTest::addColumn<QString>("tex");
        for (const char *tex : {"\\hspace{nanem}x", "\\hspace{infem}x", "\\hspace{1e308in}x", "\\hspace{1e30em}x",
                                "\\hspace{-infem}x", "\\hspace{1001em}x", "\\hspace{-2000em}x", "\\kern{nanem}x",
                                "\\mkern{1e30mu}x", "\\rule{nanem}{1em}", "\\rule{1em}{infem}", "\\rule[1e300pt]{1em}{1em}",
                                "\\raisebox{nanem}{x}", "\\genfrac{}{}{infpt}{}{a}{b}"})
            QTest::newRow(tex) << QString::fromUtf8(tex);
    }
    void absurdLengthsFail()
    {
        QFETCH(QString, tex);
        for (MathStyle style : {MathStyle::Display, MathStyle::Text}) {
            const TypesetResult r = typeset(tex, style, 16);
            QVERIFY2(!r.ok(), qPrintable(tex));
            // A refusal alone is not enough: the error has to speak of the length, so a formula
            // failing for an unrelated reason does not count.
            QVERIFY2(r.error.contains(u"length"), qPrintable(r.error));
        }
        // The bound is generous: real spaces still typeset.
        QVERIFY(typeset(QStringLiteral("\\hspace{999em}x \\hspace{-3em} \\kern10pt"), MathStyle::Text, 16).ok());
    }

    // Box relations against TeX's rules, in em of the formula's size.
    void boxRelations_data()
    {
        // Each row names a measure that boxRelations() knows how to take from the laid-out tree.
        // Expected values and tolerances are in em, so 0.01 is 0.4 px at the 40 px used there.
        QTest::addColumn<QString>("tex");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("measure");
        QTest::addColumn<double>("expected");
        // A negative tolerance changes the meaning of the row: the value must then be strictly
        // greater than expected, by any amount.
        QTest::addColumn<double>("tolerance");
        // The style column is an int, so the enum is cast here and cast back in boxRelations().
        const int D = int(MathStyle::Display), T = int(MathStyle::Text);
        // Slanted operators: superscript at the advance, subscript left by the italic
        // correction. The reference rendering (TeX's fonts, italic correction 0.44 em) has the
        // superscript at 1.05 em and the subscript at 0.59 em; Latin Modern's display integral has
        // an italic correction of 0.59 em, so the same rule puts its subscript at 0.41 em.
        QTest::newRow("int sup") << "\\int_0^\\infty" << D << "sup-x" << 1.05 << 0.07;
        QTest::newRow("int sub") << "\\int_0^\\infty" << D << "sub-x" << 0.41 << 0.02;
        // Ties the two rows above together. With the subscript at 0.41 em and a difference of 0.59
        // em the superscript stands at 1.00 em, which the wide tolerance of 0.07 around 1.05
        // allows.
        QTest::newRow("int sup minus sub is the italic correction") << "\\int_0^\\infty" << D << "sup-sub" << 0.59 << 0.01;
        QTest::newRow("oint sup") << "\\oint_C^1" << D << "sup-x" << 1.05 << 0.07;
        QTest::newRow("oint sub") << "\\oint_C^1" << D << "sup-sub" << 0.59 << 0.01;
        QTest::newRow("iint sub") << "\\iint_D^1" << D << "sup-sub" << 0.59 << 0.01;
        QTest::newRow("text int") << "\\int_0^1" << T << "sup-sub" << 0.0 << -1.0;  // positive: sub left of sup
        QTest::newRow("letter keeps sup right of sub") << "f_0^1" << D << "sup-sub" << 0.0 << -1.0;
        // Scripts of an accented character drop as the character's (y_i: 0.247 em).
        QTest::newRow("hat y_i") << "\\hat{y}_i" << D << "sub-drop" << 0.247 << 0.01;
        QTest::newRow("dot q_i") << "\\dot{q}_i" << D << "sub-drop" << 0.247 << 0.01;
        QTest::newRow("tilde p_k") << "\\tilde{p}_k" << D << "sub-drop" << 0.247 << 0.01;
        // The bare letter is the control for the accented rows above. All four must drop by the
        // same 0.247 em, 9.88 px at 40 px, so an accent must not push the subscript down.
        QTest::newRow("y_i") << "y_i" << D << "sub-drop" << 0.247 << 0.01;
        // Boxes' subscripts: TeX drops them 0.05 script-em below the box (0.24 em for \log).
        QTest::newRow("log_10") << "\\log_{10}" << T << "sub-drop" << 0.24 << 0.015;
        QTest::newRow("max_x text") << "\\max_x" << T << "sub-drop" << 0.247 << 0.015;
        // Measured from the lowest ink of the base, not from the baseline, because the bar reaches
        // well below it. With scripts at 0.7 of the size, 0.05 of a script em is 0.035 em, or 1.4
        // px here.
        QTest::newRow("bigg bar") << "\\bigg|_{x=0}" << T << "sub-below-base" << 0.035 << 0.005;
        QTest::newRow("right bar") << "\\left. \\frac{a}{b} \\right|_{x=0}" << D << "sub-below-base" << 0.035 << 0.005;
        // A built-up brace sits on its content, as a one-piece brace does.
        QTest::newRow("wide overbrace gap") << "\\overbrace{a+b+c+d+e+f}^{n}" << D << "brace-gap" << 0.167 << 0.01;
        // Short and wide braces must leave the same gap, so a change to the way one kind is built
        // shows up against the other.
        QTest::newRow("short overbrace gap") << "\\overbrace{ab}^{n}" << D << "brace-gap" << 0.167 << 0.01;
        QTest::newRow("wide underbrace gap") << "\\underbrace{a+b+c+d+e+f}_{n}" << D << "brace-gap" << 0.167 << 0.01;
        // CJK text in an ideographic em box.
        QTest::newRow("cjk height") << "\\text{条件}" << T << "height" << 0.88 << 0.01;
        // Height and depth add up to one em, 0.88 + 0.12, whatever ink the characters have.
        QTest::newRow("cjk depth") << "\\text{条件}" << T << "depth" << 0.12 << 0.01;
        // Spacing: \implies and \iff carry a thick space beyond the relation's own.
        QTest::newRow("implies") << "A \\implies B" << T << "gap-1" << 10.0 / 18 << 0.005;
        // The glyphs are A, the arrow and B, so gap-1 lies between the arrow and B. The expected
        // 10/18 em is two thick spaces of 5/18 each; \Longrightarrow in the next row has the
        // relation's single one.
        QTest::newRow("iff") << "A \\iff B" << T << "gap-1" << 10.0 / 18 << 0.005;
        QTest::newRow("Longrightarrow") << "A \\Longrightarrow B" << T << "gap-1" << 5.0 / 18 << 0.005;
        // Sorted by position the pieces are brace, x, bar, y, brace. So gap-1 is the space before
        // the bar and gap-2 the space after it, and both must be zero.
        QTest::newRow("middle left") << "\\left\\{ x \\middle| y \\right\\}" << T << "gap-1" << 0.0 << 0.005;
        QTest::newRow("middle right") << "\\left\\{ x \\middle| y \\right\\}" << T << "gap-2" << 0.0 << 0.005;
        // Text style puts 8/18 em between the letter and the parenthesis, display style a full em.
        QTest::newRow("pmod text") << "a \\pmod{8}" << T << "gap-0" << 8.0 / 18 << 0.005;
        QTest::newRow("pmod display") << "a \\pmod{8}" << D << "gap-0" << 1.0 << 0.005;
        // Ellipses: three dots 1.17 em wide, centred only before an operator or a relation.
        QTest::newRow("ldots width") << "\\ldots" << T << "dots-width" << 7.0 / 6 << 0.01;
        QTest::newRow("cdots width") << "\\cdots" << D << "dots-width" << 7.0 / 6 << 0.01;
        QTest::newRow("dots width") << "\\dots" << T << "dots-width" << 7.0 / 6 << 0.01;
        // The centre is given as a height above the baseline: 0.25 em is raised to the level of
        // the operators, 0.053 em is resting on the line. What follows \dots decides between them,
        // as the comma row shows.
        QTest::newRow("dots before +") << "1 + 2 + \\dots + n" << T << "dots-centre" << 0.25 << 0.01;
        QTest::newRow("dots before =") << "a_1 \\dots = b" << T << "dots-centre" << 0.25 << 0.01;
        QTest::newRow("dots before ,") << "1, 2, \\dots, n" << T << "dots-centre" << 0.053 << 0.01;
        QTest::newRow("cdots") << "a \\cdots b" << T << "dots-centre" << 0.25 << 0.01;
        // Measures the ink from the top of the highest dot to the bottom of the lowest, so the
        // height or depth of the enclosing box does not enter into it.
        QTest::newRow("vdots in a matrix") << "\\begin{matrix} 1 \\\\ \\vdots \\\\ 1 \\end{matrix}" << T << "dots-ink-height" << 0.906 << 0.01;
        QTest::newRow("ddots in a matrix") << "\\begin{matrix} 1 & 0 \\\\ \\ddots & 1 \\end{matrix}" << T << "dots-ink-height" << 0.706 << 0.01;
        // An isotope's numbers end flush against the element.
        QTest::newRow("isotope scripts flush right") << "\\ce{^{235}_{92}U}" << D << "sup-sub-right" << 0.0 << 0.001;
        // The two numbers differ in width, so their left edges cannot both line up while the right
        // edges do. The measure compares the right edges.
        QTest::newRow("prescript") << "\\prescript{14}{2}{C}" << D << "sup-sub-right" << 0.0 << 0.001;
        // Tall bars are as thin as the text's |.
        QTest::newRow("tall bar") << "\\left| \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right|" << D << "bar-width" << 0.04 << 0.002;
        QTest::newRow("tall double bar") << "\\left\\| \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right\\|" << D << "bar-width" << 0.04 << 0.002;
        QTest::newRow("bigg bar width") << "\\Bigg| x" << D << "bar-width" << 0.04 << 0.002;
    }
    // Lays out the row's formula, takes the named measure in pixels, and converts it to em once at
    // the end. A new measure needs a branch below that sets value in pixels.
    void boxRelations()
    {
        QFETCH(QString, tex);
        QFETCH(int, style);
        QFETCH(QString, measure);
        QFETCH(double, expected);
        QFETCH(double, tolerance);
        const qreal px = 40;
        BoxPtr box = laidOut(tex, MathStyle(style), px);
        QVERIFY(box);
        // Takes the first box with the role. When there is none, the result has a null box at the
        // origin, so a measure that reads the box, or calls top() or bottom(), needs the role to
        // be present.
        auto one = [&](const QString &role) {
            auto found = byRole(box, role);
            return found.empty() ? Found{QPointF(), nullptr} : found.front();
        };
        auto glyphs = findAll(box, [](const Box &b) { return b.kind == Box::Kind::Glyph; });
        const Found sup = one(QStringLiteral("superscript")), sub = one(QStringLiteral("subscript"));
        // Starts as NaN so that a misspelt measure name fails. No comparison with NaN is true,
        // neither the greater-than check nor the one against the tolerance.
        qreal value = qQNaN();
        if (measure == u"sup-x") {
            value = sup.at.x();
        } else if (measure == u"sub-x") {
            value = sub.at.x();
        } else if (measure == u"sup-sub-right") {
            value = (sup.at.x() + sup.box->width) - (sub.at.x() + sub.box->width);
        } else if (measure == u"sup-sub") {
            value = sup.at.x() - sub.at.x();
        } else if (measure == u"sub-drop") {
            // The formula's own baseline is at y 0 and y grows downwards, so the position is the
            // drop itself.
            value = sub.at.y();
        } else if (measure == u"sub-below-base") {
            // The base is everything but the subscript: its lowest ink.
            qreal bottom = -1e9;
            // Takes everything drawn that starts left of the subscript. The margin of 0.01 px
            // keeps out the subscript's own first glyph, whose position may differ from its
            // container's by rounding.
            for (const Found &g : findAll(box, [](const Box &b) { return b.kind != Box::Kind::Container; }))
                if (g.at.x() < sub.at.x() - 0.01)
                    bottom = std::max(bottom, g.bottom());
            value = sub.at.y() - bottom;
        } else if (measure == u"brace-gap") {
            const Found brace = one(QStringLiteral("brace")), body = one(QStringLiteral("braced"));
            const bool over = tex.contains(u"over");
            // Always upper edge of the lower box minus lower edge of the upper one, so a proper
            // gap is positive and an overlap negative. For an overbrace the body is the lower box,
            // for an underbrace the brace is.
            value = over ? body.top() - brace.bottom() : brace.top() - body.bottom();
        } else if (measure == u"height") {
            value = box->height;
        } else if (measure == u"depth") {
            value = box->depth;
        } else if (measure.startsWith(u"gap-")) {
            // Between the ends of neighbouring glyphs or bars, left to right.
            auto inked = findAll(box, [](const Box &b) { return b.kind == Box::Kind::Glyph || b.role == u"bar"; });
            // The tree's order need not be the order across the page, and the gap number counts
            // neighbours from left to right.
            std::sort(inked.begin(), inked.end(), [](const Found &a, const Found &b) { return a.at.x() < b.at.x(); });
            const int i = measure.mid(4).toInt();
            // Gap i needs the pieces i and i + 1, so three pieces have gaps 0 and 1 only.
            QVERIFY(i + 1 < int(inked.size()));
            value = inked[i + 1].at.x() - (inked[i].at.x() + inked[i].box->width);
        } else if (measure == u"dots-width") {
            // This branch has to come before the next, whose test for the prefix dots- would match
            // dots-width as well.
            value = one(QStringLiteral("dots")).box->width;
        } else if (measure.startsWith(u"dots-")) {
            const Found dots = one(QStringLiteral("dots"));
            QVERIFY(dots.box);
            // Starting values lie far outside any formula, so the first dot replaces both. The
            // loop then widens the span to hold every dot.
            qreal top = 1e9, bottom = -1e9;
            for (const Placed &p : dots.box->children) {
                top = std::min(top, dots.at.y() + p.at.y() - p.box->height);
                bottom = std::max(bottom, dots.at.y() + p.at.y() + p.box->depth);
            }
            // The sign is turned because up is negative: dots centred at y -10 give 10 px, which
            // is 0.25 em. The ink height is a plain difference and needs no turning.
            value = measure == u"dots-centre" ? -(top + bottom) / 2 : bottom - top;
        } else if (measure == u"bar-width") {
            auto bars = byRole(box, QStringLiteral("bar"));
            QVERIFY(!bars.empty());
            // The widest bar counts, so a pair of bars passes only if neither is too thick.
            value = 0;
            for (const Found &b : bars)
                value = std::max(value, b.box->width);
        }
        value /= px;
        if (tolerance < 0) {
            QVERIFY2(value > expected, qPrintable(QString::number(value)));
            return;
        }
        QVERIFY2(qAbs(value - expected) <= tolerance,
                 qPrintable(QStringLiteral("%1: %2 em, expected %3").arg(measure).arg(value).arg(expected)));
    }

    // A user macro lays out exactly like what it stands for.
    void macrosExpandToTheirBody_data()
    {
        // The second column is the expansion written out by hand. Both sides go through the same
        // layout code, so the rows test expansion and not the font's measures.
        QTest::addColumn<QString>("tex");
        QTest::addColumn<QString>("same");
        // The argument is put in without added braces, so the exponent belongs to y alone and not
        // to the whole sum.
        QTest::newRow("def with argument") << "\\def\\sq#1{#1^2}\\sq{x+y}" << "x+y^2";
        // Pasting the argument in as text would give \alphab, a different command. It must stay
        // the command \alpha followed by the letter b.
        QTest::newRow("def keeps a command word whole") << "\\def\\f#1{#1b}\\f\\alpha" << "\\alpha b";
        QTest::newRow("newcommand default") << "\\newcommand{\\p}[2][0]{#1,#2}\\p{a}" << "0,a";
        // The macro takes two arguments, the first optional with 0 as its default. Given [5] the
        // result is 5,a; without brackets, as in the row above, it is 0,a.
        QTest::newRow("newcommand given") << "\\newcommand{\\p}[2][0]{#1,#2}\\p[5]{a}" << "5,a";
        QTest::newRow("renewcommand of a built-in") << "\\renewcommand{\\vec}[1]{\\mathbf{#1}}\\vec{v}" << "\\mathbf{v}";
        // The script takes only the 1, and the 0 returns to the baseline. Treating the macro's
        // body as a group would raise both digits.
        QTest::newRow("macro in a script takes its first token, as in TeX") << "\\def\\n{10}x^\\n" << "x^10";
        QTest::newRow("let") << "\\let\\al\\alpha \\al" << "\\alpha";
        QTest::newRow("macro in a fraction") << "\\def\\h{\\frac12}\\h+\\h" << "\\frac12+\\frac12";
        QTest::newRow("Set") << "\\Set{x | x>0}" << "\\left\\{\\,x \\;\\middle|\\; x>0\\,\\right\\}";
        QTest::newRow("ce water") << "\\ce{H2O}" << "\\mathrm{H}_{2}\\mathrm{O}";
        // The 4 directly after the letters is a count and goes below; what follows the caret is
        // the charge and goes above. The inner braces around the minus keep it from being spaced
        // as an operator.
        QTest::newRow("ce ion") << "\\ce{SO4^2-}" << "\\mathrm{SO}_{4}^{\\mathrm{2{-}}}";
        // Without a caret the digit is still a count and only the trailing minus becomes the
        // charge.
        QTest::newRow("ce count and charge") << "\\ce{NO3-}" << "\\mathrm{NO}_{3}^{-}";
        QTest::newRow("ce charge") << "\\ce{Ca^2+}" << "\\mathrm{Ca}^{\\mathrm{2+}}";
        // The numbers are attached to an empty base in front of the element, so the element itself
        // carries no scripts.
        QTest::newRow("ce isotope") << "\\ce{^{14}_{6}C}" << "\\prescript{\\mathrm{14}}{\\mathrm{6}}{}\\mathrm{C}";
        QTest::newRow("ce mass number only") << "\\ce{^{14}C}" << "\\prescript{\\mathrm{14}}{}{}\\mathrm{C}";
        QTest::newRow("ce arrow") << "\\ce{A ->[x][y] B}" << "\\mathrm{A} \\xrightarrow[\\mathrm{y}]{\\mathrm{x}} \\mathrm{B}";
        QTest::newRow("ce gas and precipitate") << "\\ce{A ^ + B v}"
                                                << "\\mathrm{A}\\mathord{\\uparrow} + \\mathrm{B}\\mathord{\\downarrow}";
        // The exponent form 1.5e3 becomes a product with a power of ten, and the -1 directly after
        // the unit becomes its exponent.
        QTest::newRow("pu") << "\\pu{1.5e3 kJ mol-1}" << "1.5\\cdot 10^{3}\\,\\mathrm{kJ}\\,\\mathrm{mol}^{-1}";
    }
    // Compares the outer measures first, then the glyphs in tree order. Both are needed, since two
    // different letters can share the same measures.
    void macrosExpandToTheirBody()
    {
        QFETCH(QString, tex);
        QFETCH(QString, same);
        BoxPtr a = laidOut(tex, MathStyle::Text), b = laidOut(same, MathStyle::Text);
        QVERIFY(a && b);
        QCOMPARE(a->width, b->width);
        QCOMPARE(a->height, b->height);
        QCOMPARE(a->depth, b->depth);
        const auto glyphsOf = [](const BoxPtr &root) {
            std::vector<quint32> ids;
            for (const Found &f : findAll(root, [](const Box &x) { return x.kind == Box::Kind::Glyph; }))
                ids.push_back(f.box->glyph);
            return ids;
        };
        QCOMPARE(glyphsOf(a), glyphsOf(b));
    }

    // \mathscr and \mathcal: Latin Modern Math has one script alphabet and no stylistic
    // alternate for a round-hand one, so both name the same letters.
    void scriptAlphabets()
    {
        // Compares glyph numbers rather than measures, so only the very same letter shape passes.
        BoxPtr cal = laidOut(QStringLiteral("\\mathcal{L}")), scr = laidOut(QStringLiteral("\\mathscr{L}"));
        QCOMPARE(findAll(cal, [](const Box &b) { return b.kind == Box::Kind::Glyph; }).front().box->glyph,
                 findAll(scr, [](const Box &b) { return b.kind == Box::Kind::Glyph; }).front().box->glyph);
    }

    // A commutative diagram: arrows between objects, vertical ones under their objects, and
    // every label inside the diagram's measure.
    void diagrams()
    {
        // Objects and arrows share one grid: objects sit at even rows and columns, arrows between
        // them at odd ones. So cell(0, 1) is the arrow from A to B, cell(1, 0) the arrow under A,
        // and cell(2, 2) is D.
        BoxPtr box = laidOut(QStringLiteral("\\begin{CD} A @>a>> B \\\\ @VlongVV @AAcA \\\\ C @= D \\end{CD}"));
        QVERIFY(box);
        auto cell = [&](int r, int c) { return byRole(box, QStringLiteral("cell:%1:%2").arg(r).arg(c)).at(0); };
        // The label "long" stands beside this arrow only on one side. The arrow must still be
        // centred under A, so the label may not shift it.
        QVERIFY(qAbs(cell(1, 0).centerX() - cell(0, 0).centerX()) < 0.01);
        QVERIFY(qAbs(cell(1, 2).centerX() - cell(2, 2).centerX()) < 0.01);
        // A horizontal arrow has a least length of 2.5 em, 100 px here, even when its label is a
        // single letter.
        QVERIFY(cell(0, 1).box->width >= 2.5 * 40 - 0.01);
        for (const Found &f : findAll(box, [](const Box &b) { return b.kind != Box::Kind::Container; })) {
            QVERIFY(f.at.x() >= -0.01);
            QVERIFY(f.at.x() + f.box->width <= box->width + 0.01);
        }
    }

    // Strike-outs cross their content; laps take no width; a rule is as large as asked.
    void strikesLapsAndRules()
    {
        BoxPtr box = laidOut(QStringLiteral("\\xcancel{ab}"));
        auto strikes = byRole(box, QStringLiteral("strike"));
        QCOMPARE(strikes.size(), size_t(2));
        // The two strokes must lean in opposite directions; two equal ones would also satisfy the
        // count.
        QVERIFY(strikes[0].box->falling != strikes[1].box->falling);
        // The stroke has to start more than 16 px above the baseline and end below it, which takes
        // it across the full height of the letters.
        QVERIFY(strikes[0].top() < -0.4 * 40 && strikes[0].bottom() > 0);
        // A lap keeps its ink but adds nothing to the width, so the formula measures the same as
        // the x alone.
        QCOMPARE(laidOut(QStringLiteral("x\\mathrlap{abc}"))->width, laidOut(QStringLiteral("x"))->width);
        QCOMPARE(laidOut(QStringLiteral("\\mathclap{abc}x"))->width, laidOut(QStringLiteral("x"))->width);
        box = laidOut(QStringLiteral("\\rule{2em}{0.5em}"));
        auto rules = byRole(box, QStringLiteral("rule"));
        QCOMPARE(rules.size(), size_t(1));
        QCOMPARE(rules[0].box->width, 80.0);
        QCOMPARE(rules[0].box->height, 20.0);
        // Dashed array lines are dashes; solid ones one rule.
        box = laidOut(QStringLiteral("\\begin{array}{c:c|c} a & b & c \\\\ \\hdashline d & e & f \\end{array}"));
        // Each dash is a box of its own. The solid line between the last two columns adds only
        // one, so more than three means the dashed line was really split.
        QVERIFY(byRole(box, QStringLiteral("vline")).size() > 3);
        QVERIFY(byRole(box, QStringLiteral("hline")).size() > 3);
        QCOMPARE(byRole(laidOut(QStringLiteral("\\begin{array}{c|c} a & b \\\\ \\hline c & d \\end{array}")),
                        QStringLiteral("vline")).size(), size_t(1));
        // A struck-out formula paints its strokes inside its measure.
        const TypesetResult r = typeset(QStringLiteral("\\cancel{x+y}"), MathStyle::Text, 24);
        QVERIFY(r.ok());
        // Leaves 4 px on each side of the formula's measure, which is the offset used when
        // painting.
        QImage image(int(r.formula->width()) + 8, int(r.formula->ascent() + r.formula->descent()) + 8, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own scope so that it has finished with the image before the
            // pixels are read.
            QPainter p(&image);
            // The point passed to paint() is the left end of the baseline, so the ascent is added
            // to bring the formula's top to the margin.
            r.formula->paint(p, QPointF(4, 4 + r.formula->ascent()), Qt::black);
        }
        // The stroke rises to the top right: ink in the top right corner, where x+y has none.
        bool topRight = false;
        // Looks at the upper 30 percent of the ascent and the right-hand quarter of the image.
        for (int y = 4; y < 4 + int(r.formula->ascent() * 0.3); ++y)
            for (int x = int(image.width() * 0.75); x < image.width(); ++x)
                topRight = topRight || qGray(image.pixel(x, y)) < 128;
        QVERIFY(topRight);
    }
    // Takes its rows from refuses_data() further up. It checks that typesetting fails and also
    // that it fails for the stated reason, so one refusal cannot stand in for another.
    void refuses()
    {
        QFETCH(QString, tex);
        QFETCH(QString, reason);
        const TypesetResult r = typeset(tex, MathStyle::Text, 20);
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(reason), qPrintable(r.error));
    }

    void fractionBarSitsOnTheAxis()
    {
        for (MathStyle style : {MathStyle::Display, MathStyle::Text}) {
            BoxPtr box = laidOut(QStringLiteral("\\frac{a+b}{c}"), style);
            QVERIFY(box);
            auto bars = byRole(box, QStringLiteral("fraction-bar"));
            QCOMPARE(bars.size(), size_t(1));
            const qreal centre = (bars[0].top() + bars[0].bottom()) / 2;
            // mathAxis() is a height above the baseline and the bar's centre is a y coordinate
            // pointing down, so the two cancel when the bar is on the axis.
            QVERIFY(qAbs(centre + mathAxis(40)) < 0.01);
            auto num = byRole(box, QStringLiteral("numerator"));
            auto den = byRole(box, QStringLiteral("denominator"));
            QVERIFY(num[0].bottom() < bars[0].top());
            QVERIFY(den[0].top() > bars[0].bottom());
            // The numerator is much wider than the denominator here, so this holds only if the
            // narrower one is centred.
            QVERIFY(qAbs(num[0].centerX() - den[0].centerX()) < 0.01);
        }
    }

    void scriptsAreRaisedAndLowered()
    {
        BoxPtr box = laidOut(QStringLiteral("x^2"));
        auto sup = byRole(box, QStringLiteral("superscript"));
        QCOMPARE(sup.size(), size_t(1));
        QVERIFY(sup[0].at.y() < 0);
        QVERIFY(sup[0].bottom() < 0);  // clear of the baseline
        QVERIFY(sup[0].at.x() > 0);
        box = laidOut(QStringLiteral("x_i^2"));
        auto sub = byRole(box, QStringLiteral("subscript"));
        sup = byRole(box, QStringLiteral("superscript"));
        QVERIFY(sub[0].at.y() > 0);
        QVERIFY(sub[0].top() > sup[0].bottom());  // they do not collide
        // The font's primes are raised already: they keep the base's size and baseline.
        box = laidOut(QStringLiteral("f'"));
        auto primed = findAll(box, [](const Box &b) { return b.kind == Box::Kind::Glyph; });
        QCOMPARE(primed.size(), size_t(2));
        // A prime treated as an ordinary superscript would be both smaller and raised. These two
        // checks rule out each.
        QCOMPARE(primed[1].box->pixelSize, primed[0].box->pixelSize);
        QCOMPARE(primed[1].at.y(), 0.0);
        QVERIFY(primed[1].at.x() >= primed[0].box->width);
        // A script in a script is smaller still.
        box = laidOut(QStringLiteral("x^{y^z}"));
        auto glyphs = findAll(box, [](const Box &b) { return b.kind == Box::Kind::Glyph; });
        QCOMPARE(glyphs.size(), size_t(3));
        // The glyphs come in the order x, y, z, so each step into a script must bring a smaller
        // size.
        QVERIFY(glyphs[0].box->pixelSize > glyphs[1].box->pixelSize);
        QVERIFY(glyphs[1].box->pixelSize > glyphs[2].box->pixelSize);
    }

    void leftRightGrowsWithWhatItWraps()
    {
        BoxPtr plain = laidOut(QStringLiteral("(x)"));
        // The unstretched parentheses give the natural size to compare with; the stretched ones
        // must be over one and a half times as tall.
        const qreal plainHeight = plain->height + plain->depth;
        BoxPtr box = laidOut(QStringLiteral("\\left( \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right)"));
        auto fenced = byRole(box, QStringLiteral("fenced"));
        auto delims = byRole(box, QStringLiteral("delimiter"));
        QCOMPARE(delims.size(), size_t(2));
        const qreal innerHeight = fenced[0].bottom() - fenced[0].top();
        for (const Found &d : delims) {
            const qreal h = d.bottom() - d.top();
            QVERIFY(h > plainHeight * 1.5);
            // A delimiter may fall short of its contents by up to a tenth, so full cover is not
            // demanded.
            QVERIFY(h >= innerHeight * 0.9);
            QVERIFY(d.top() <= fenced[0].top() + 0.1 * 40);
        }
        // Very tall contents need an assembled delimiter, still covering them.
        box = laidOut(QStringLiteral("\\left\\{ \\begin{matrix} 1 \\\\ 2 \\\\ 3 \\\\ 4 \\\\ 5 \\\\ 6 \\\\ 7 \\end{matrix} \\right."));
        // The right-hand side is the empty delimiter, so only the first entry, the left brace, is
        // measured below.
        delims = byRole(box, QStringLiteral("delimiter"));
        fenced = byRole(box, QStringLiteral("fenced"));
        // Shows that the brace was put together from parts. If one ready-made glyph were large
        // enough, the test would no longer reach that code.
        QVERIFY(!byRole(box, QStringLiteral("assembly")).empty());
        QVERIFY(delims[0].bottom() - delims[0].top() >= (fenced[0].bottom() - fenced[0].top()) * 0.9);
    }

    void middleTakesTheFenceSize()
    {
        BoxPtr box = laidOut(QStringLiteral("\\left\\{ x \\middle| \\frac{\\frac{a}{b}}{c} \\right\\}"));
        auto delims = byRole(box, QStringLiteral("delimiter"));
        // Left, middle and right all carry the same role and come in that order, so index 1 is the
        // bar.
        QCOMPARE(delims.size(), size_t(3));
        auto fenced = byRole(box, QStringLiteral("fenced"));
        QVERIFY(delims[1].bottom() - delims[1].top() >= 0.9 * (fenced[0].box->height + fenced[0].box->depth));
        QVERIFY(delims[0].at.x() < delims[1].at.x() && delims[1].at.x() < delims[2].at.x());
        auto numerator = byRole(box, QStringLiteral("numerator"));
        QVERIFY(numerator[0].at.x() > delims[1].at.x() + delims[1].box->width);
        // Nested fences with bars are measured once each, not once per enclosing fence.
        QString nested = QStringLiteral("x");
        // With 40 levels the cost of measuring matters: if each fence laid out its contents twice,
        // the innermost would be done 2 to the power of 40 times, about a trillion, and the test
        // would not end.
        for (int i = 0; i < 40; ++i)
            nested = QStringLiteral("\\left( a \\middle| ") + nested + QStringLiteral(" \\right)");
        QVERIFY(laidOut(nested));
    }

    void matrixColumnsAlign()
    {
        BoxPtr box = laidOut(QStringLiteral("\\begin{pmatrix} 1 & 222 \\\\ 33333 & 4 \\\\ x & y^2 \\end{pmatrix}"));
        // Captures box by reference, so after box is given the aligned formula below the same
        // helper looks up cells in the new tree. A missing cell makes at(0) throw instead of
        // reading past the end.
        auto cell = [&](int r, int c) { return byRole(box, QStringLiteral("cell:%1:%2").arg(r).arg(c)).at(0); };
        // Compares each row with the first. The widths in a column differ widely, such as 1
        // against 33333, so equal centres cannot come about by accident.
        for (int c = 0; c < 2; ++c)
            for (int r = 1; r < 3; ++r)
                QVERIFY(qAbs(cell(r, c).centerX() - cell(0, c).centerX()) < 0.01);
        for (int r = 0; r < 3; ++r) {
            // Cells of one row share a baseline, even where one is taller, as y^2 is in the last
            // row.
            QCOMPARE(cell(r, 0).at.y(), cell(r, 1).at.y());
            QVERIFY(cell(r, 0).at.x() + cell(r, 0).box->width < cell(r, 1).at.x());
        }
        QVERIFY(cell(0, 0).bottom() < cell(1, 0).top());
        // aligned: right edges of the left column and left edges of the right one line up.
        box = laidOut(QStringLiteral("\\begin{aligned} a &= b + c \\\\ xyz + w &= d \\end{aligned}"));
        QVERIFY(qAbs(cell(0, 0).at.x() + cell(0, 0).box->width - cell(1, 0).at.x() - cell(1, 0).box->width) < 0.01);
        QCOMPARE(cell(0, 1).at.x(), cell(1, 1).at.x());
    }

    void operatorLimitsFollowTheStyle()
    {
        BoxPtr display = laidOut(QStringLiteral("\\sum_{i=1}^{n} i"), MathStyle::Display);
        auto lower = byRole(display, QStringLiteral("lower-limit"));
        auto upper = byRole(display, QStringLiteral("upper-limit"));
        auto op = byRole(display, QStringLiteral("operator"));
        QCOMPARE(lower.size(), size_t(1));
        QVERIFY(lower[0].top() > op[0].bottom());
        QVERIFY(upper[0].bottom() < op[0].top());
        // Allows 2 px at this size, as a limit need not sit exactly at the centre of the
        // operator's box.
        QVERIFY(qAbs(lower[0].centerX() - op[0].centerX()) < 0.05 * 40);
        BoxPtr text = laidOut(QStringLiteral("\\sum_{i=1}^{n} i"), MathStyle::Text);
        // In text style the same source puts its limits beside the sign, so they must appear under
        // the script roles and not under the limit ones.
        QVERIFY(byRole(text, QStringLiteral("lower-limit")).empty());
        QCOMPARE(byRole(text, QStringLiteral("subscript")).size(), size_t(1));
        // The display operator is the larger variant.
        QVERIFY(op[0].box->height + op[0].box->depth
                > byRole(text, QStringLiteral("operator"))[0].box->height * 1.2);
        // \limits forces them in text style too.
        text = laidOut(QStringLiteral("\\sum\\limits_{i} i"), MathStyle::Text);
        QCOMPARE(byRole(text, QStringLiteral("lower-limit")).size(), size_t(1));
    }

    void radicalCoversItsBody()
    {
        BoxPtr box = laidOut(QStringLiteral("\\sqrt[3]{\\frac{a}{b}}"));
        auto bar = byRole(box, QStringLiteral("radical-bar"));
        auto sign = byRole(box, QStringLiteral("radical-sign"));
        auto frac = byRole(box, QStringLiteral("numerator"));
        auto degree = byRole(box, QStringLiteral("degree"));
        QCOMPARE(bar.size(), size_t(1));
        // The bar must pass above the numerator without touching it.
        QVERIFY(bar[0].bottom() < frac[0].top());
        QVERIFY(sign[0].bottom() - sign[0].top() > bar[0].bottom() - byRole(box, QStringLiteral("denominator"))[0].bottom());
        // The degree is tucked into the radical sign: it starts before the sign's right edge and
        // ends above its foot.
        QVERIFY(degree[0].at.x() < sign[0].at.x() + sign[0].box->width);
        QVERIFY(degree[0].bottom() < sign[0].bottom());
    }

    void tagColourAndCjk()
    {
        BoxPtr box = laidOut(QStringLiteral("E = mc^2 \\tag{1}"));
        auto tag = byRole(box, QStringLiteral("tag"));
        QCOMPARE(tag.size(), size_t(1));
        QVERIFY(tag[0].at.x() > box->width / 2);
        box = laidOut(QStringLiteral("a + \\color{red}{b}"));
        // Exactly one box carries the colour, so the a and the plus sign before the group are left
        // untouched.
        QCOMPARE(findAll(box, [](const Box &b) { return b.color == QColor(Qt::red); }).size(), size_t(1));
        // \colorbox colours the ground behind its text, not the text.
        box = laidOut(QStringLiteral("\\colorbox{yellow}{ab}"));
        auto ground = byRole(box, QStringLiteral("ground"));
        QCOMPARE(ground.size(), size_t(1));
        QCOMPARE(ground[0].box->color, QColor(Qt::yellow));
        QVERIFY(byRole(box, QStringLiteral("frame")).empty());
        // A glyph without a colour of its own has an invalid QColor, so a valid one here would
        // mean that the box's colour had leaked into the text.
        QVERIFY(findAll(box, [](const Box &b) { return b.kind == Box::Kind::Glyph && b.color.isValid(); }).empty());
        box = laidOut(QStringLiteral("\\fcolorbox{red}{yellow}{ab}"));
        // A frame is drawn as four separate boxes, one for each side.
        QCOMPARE(byRole(box, QStringLiteral("frame")).size(), size_t(4));
        box = laidOut(QStringLiteral("\\text{面积}"));
        auto cjk = findAll(box, [](const Box &b) { return b.kind == Box::Kind::Glyph && b.font == 1; });
        QCOMPARE(cjk.size(), size_t(2));
        // Glyph 0 is the font's sign for a missing character. The count alone would accept two of
        // those.
        QVERIFY(cjk[0].box->glyph != 0);
    }

    void resultsAreCachedBySourceStyleSizeAndScale()
    {
        const QString tex = QStringLiteral("\\frac{x}{y}");
        // Holding on to this result matters for the checks below. While it is alive no new formula
        // can be given its address, so a different pointer really means a new layout.
        const TypesetResult a = typeset(tex, MathStyle::Text, 16);
        // Same source, style and size must return the very same object. Each of the next three
        // lines changes one part of the key and must get another.
        QCOMPARE(typeset(tex, MathStyle::Text, 16).formula, a.formula);
        QVERIFY(typeset(tex, MathStyle::Display, 16).formula != a.formula);
        QVERIFY(typeset(tex, MathStyle::Text, 17).formula != a.formula);
        QVERIFY(typeset(tex, MathStyle::Text, 16, 2.0).formula != a.formula);
        // With room for one entry, typesetting y pushes the fraction out, so asking for it again
        // has to build it anew.
        setCacheCapacity(1);
        typeset(QStringLiteral("y"), MathStyle::Text, 16);
        QVERIFY(typeset(tex, MathStyle::Text, 16).formula != a.formula);
        // The cache is shared by the whole process, so it gets room again for the tests that
        // follow.
        setCacheCapacity(512);
    }

    void paintsInsideItsMeasure()
    {
        const TypesetResult r = typeset(QStringLiteral("\\left( \\int_0^1 \\frac{x^2}{\\sqrt{1+x}} dx \\right)"),
                                        MathStyle::Display, 24);
        QVERIFY(r.ok());
        // The margin is wider than the measure on purpose: ink that strays outside the formula
        // still lands on the image and can be counted.
        const qreal margin = 20;
        QImage image(int(r.formula->width() + 2 * margin), int(r.formula->ascent() + r.formula->descent() + 2 * margin),
                     QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            r.formula->paint(p, QPointF(margin, margin + r.formula->ascent()), Qt::black);
        }
        int inked = 0, outside = 0;
        // The measure is widened by 2 px on each side, so that rounding and smoothed edges do not
        // count as straying.
        const QRectF measure(margin - 2, margin - 2, r.formula->width() + 4,
                             r.formula->ascent() + r.formula->descent() + 4);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    ++inked;
                    if (!measure.contains(QPointF(x, y)))
                        ++outside;
                }
        // Without enough ink the next check would mean nothing, since a blank image has none
        // outside either.
        QVERIFY(inked > 200);
        QCOMPARE(outside, 0);
    }
};

// Supplies main() with the application object that fonts and painting need. The moc output is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(GlyphtexTest)
#include "glyphtex_test.moc"
