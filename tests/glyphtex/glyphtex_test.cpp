// The formula typesetter: what must typeset, what must be refused, and layout facts
// read off the box tree.

#include "glyphtex/box.h"
#include "glyphtex/glyphtex.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <functional>

using namespace glyphtex;

namespace {

struct Found {
    QPointF at;  // baseline origin, absolute
    const Box *box;
    qreal top() const { return at.y() - box->height; }
    qreal bottom() const { return at.y() + box->depth; }
    qreal centerX() const { return at.x() + box->width / 2; }
};

std::vector<Found> findAll(const BoxPtr &root, const std::function<bool(const Box &)> &match)
{
    std::vector<Found> out;
    std::function<void(const Box &, QPointF)> walk = [&](const Box &b, QPointF at) {
        if (match(b))
            out.push_back({at, &b});
        for (const Placed &p : b.children)
            walk(*p.box, at + p.at);
    };
    walk(*root, QPointF());
    return out;
}

std::vector<Found> byRole(const BoxPtr &root, const QString &role)
{
    return findAll(root, [&](const Box &b) { return b.role == role; });
}

BoxPtr laidOut(const QString &tex, MathStyle style = MathStyle::Display, qreal px = 40)
{
    LayoutResult r = layout(tex, style, px);
    if (!r.box)
        qWarning() << tex << r.error;
    return r.box;
}

const QStringList &formulas()
{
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
        };
        QStringList l;
        for (const char *c : cases)
            l << QString::fromUtf8(c);
        return l;
    }();
    return list;
}

}  // namespace

class GlyphtexTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(mathFontAvailable(), "the math font must be installed (fonts-lmodern)"); }

    void typesets_data()
    {
        QTest::addColumn<QString>("tex");
        for (const QString &c : formulas())
            QTest::newRow(qPrintable(c)) << c;
    }
    void typesets()
    {
        QFETCH(QString, tex);
        for (MathStyle style : {MathStyle::Display, MathStyle::Text}) {
            const TypesetResult r = typeset(tex, style, 20);
            QVERIFY2(r.ok(), qPrintable(r.error));
            QVERIFY(r.error.isEmpty());
            QVERIFY(r.formula->width() > 0 || tex.startsWith(u"\\phantom"));
            QVERIFY(r.formula->ascent() + r.formula->descent() > 0);
        }
    }

    // A formula cut anywhere (as a stream delivers it) typesets or is refused, never crashes.
    void everyPrefixEndsCleanly()
    {
        for (const QString &tex : formulas()) {
            for (int n = 0; n < tex.size(); ++n) {
                const LayoutResult r = layout(tex.left(n), MathStyle::Display, 20);
                QVERIFY(r.box || !r.error.isEmpty());
            }
        }
    }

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
        QTest::newRow("mismatched end") << "\\begin{pmatrix} a \\end{bmatrix}" << "bmatrix";
        QTest::newRow("ampersand outside") << "a & b" << "&";
        QTest::newRow("unclosed optional") << "\\sqrt[3{x}" << "]";
        QTest::newRow("bad colour") << "\\color{notacolour}{x}" << "colour";
        QTest::newRow("dollar") << "x $ y" << "$";
        QTest::newRow("script without argument") << "x_" << "missing";
        QTest::newRow("lone backslash") << "x \\" << "\\";
        QTest::newRow("bad delimiter") << "\\left x \\right)" << "delimiter";
        QTest::newRow("unknown in text") << "\\text{\\foo}" << "\\foo";
        QTest::newRow("limits after a letter") << "x\\limits^2" << "operator";
        QTest::newRow("deep nesting") << QString(5000, u'{') + QString(5000, u'}') << "nested";
        QTest::newRow("two tags") << "x \\tag{1} \\tag{2}" << "tag";
    }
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
            QVERIFY(qAbs(centre + mathAxis(40)) < 0.01);
            auto num = byRole(box, QStringLiteral("numerator"));
            auto den = byRole(box, QStringLiteral("denominator"));
            QVERIFY(num[0].bottom() < bars[0].top());
            QVERIFY(den[0].top() > bars[0].bottom());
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
        QCOMPARE(primed[1].box->pixelSize, primed[0].box->pixelSize);
        QCOMPARE(primed[1].at.y(), 0.0);
        QVERIFY(primed[1].at.x() >= primed[0].box->width);
        // A script in a script is smaller still.
        box = laidOut(QStringLiteral("x^{y^z}"));
        auto glyphs = findAll(box, [](const Box &b) { return b.kind == Box::Kind::Glyph; });
        QCOMPARE(glyphs.size(), size_t(3));
        QVERIFY(glyphs[0].box->pixelSize > glyphs[1].box->pixelSize);
        QVERIFY(glyphs[1].box->pixelSize > glyphs[2].box->pixelSize);
    }

    void leftRightGrowsWithWhatItWraps()
    {
        BoxPtr plain = laidOut(QStringLiteral("(x)"));
        const qreal plainHeight = plain->height + plain->depth;
        BoxPtr box = laidOut(QStringLiteral("\\left( \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right)"));
        auto fenced = byRole(box, QStringLiteral("fenced"));
        auto delims = byRole(box, QStringLiteral("delimiter"));
        QCOMPARE(delims.size(), size_t(2));
        const qreal innerHeight = fenced[0].bottom() - fenced[0].top();
        for (const Found &d : delims) {
            const qreal h = d.bottom() - d.top();
            QVERIFY(h > plainHeight * 1.5);
            QVERIFY(h >= innerHeight * 0.9);
            QVERIFY(d.top() <= fenced[0].top() + 0.1 * 40);
        }
        // Very tall contents need an assembled delimiter, still covering them.
        box = laidOut(QStringLiteral("\\left\\{ \\begin{matrix} 1 \\\\ 2 \\\\ 3 \\\\ 4 \\\\ 5 \\\\ 6 \\\\ 7 \\end{matrix} \\right."));
        delims = byRole(box, QStringLiteral("delimiter"));
        fenced = byRole(box, QStringLiteral("fenced"));
        QVERIFY(!byRole(box, QStringLiteral("assembly")).empty());
        QVERIFY(delims[0].bottom() - delims[0].top() >= (fenced[0].bottom() - fenced[0].top()) * 0.9);
    }

    void middleTakesTheFenceSize()
    {
        BoxPtr box = laidOut(QStringLiteral("\\left\\{ x \\middle| \\frac{\\frac{a}{b}}{c} \\right\\}"));
        auto delims = byRole(box, QStringLiteral("delimiter"));
        QCOMPARE(delims.size(), size_t(3));
        auto fenced = byRole(box, QStringLiteral("fenced"));
        QVERIFY(delims[1].bottom() - delims[1].top() >= 0.9 * (fenced[0].box->height + fenced[0].box->depth));
        QVERIFY(delims[0].at.x() < delims[1].at.x() && delims[1].at.x() < delims[2].at.x());
        auto numerator = byRole(box, QStringLiteral("numerator"));
        QVERIFY(numerator[0].at.x() > delims[1].at.x() + delims[1].box->width);
        // Nested fences with bars are measured once each, not once per enclosing fence.
        QString nested = QStringLiteral("x");
        for (int i = 0; i < 40; ++i)
            nested = QStringLiteral("\\left( a \\middle| ") + nested + QStringLiteral(" \\right)");
        QVERIFY(laidOut(nested));
    }

    void matrixColumnsAlign()
    {
        BoxPtr box = laidOut(QStringLiteral("\\begin{pmatrix} 1 & 222 \\\\ 33333 & 4 \\\\ x & y^2 \\end{pmatrix}"));
        auto cell = [&](int r, int c) { return byRole(box, QStringLiteral("cell:%1:%2").arg(r).arg(c)).at(0); };
        for (int c = 0; c < 2; ++c)
            for (int r = 1; r < 3; ++r)
                QVERIFY(qAbs(cell(r, c).centerX() - cell(0, c).centerX()) < 0.01);
        for (int r = 0; r < 3; ++r) {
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
        QVERIFY(qAbs(lower[0].centerX() - op[0].centerX()) < 0.05 * 40);
        BoxPtr text = laidOut(QStringLiteral("\\sum_{i=1}^{n} i"), MathStyle::Text);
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
        QVERIFY(bar[0].bottom() < frac[0].top());
        QVERIFY(sign[0].bottom() - sign[0].top() > bar[0].bottom() - byRole(box, QStringLiteral("denominator"))[0].bottom());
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
        QCOMPARE(findAll(box, [](const Box &b) { return b.color == QColor(Qt::red); }).size(), size_t(1));
        box = laidOut(QStringLiteral("\\text{面积}"));
        auto cjk = findAll(box, [](const Box &b) { return b.kind == Box::Kind::Glyph && b.font == 1; });
        QCOMPARE(cjk.size(), size_t(2));
        QVERIFY(cjk[0].box->glyph != 0);
    }

    void resultsAreCachedBySourceStyleSizeAndScale()
    {
        const QString tex = QStringLiteral("\\frac{x}{y}");
        const TypesetResult a = typeset(tex, MathStyle::Text, 16);
        QCOMPARE(typeset(tex, MathStyle::Text, 16).formula, a.formula);
        QVERIFY(typeset(tex, MathStyle::Display, 16).formula != a.formula);
        QVERIFY(typeset(tex, MathStyle::Text, 17).formula != a.formula);
        QVERIFY(typeset(tex, MathStyle::Text, 16, 2.0).formula != a.formula);
        setCacheCapacity(1);
        typeset(QStringLiteral("y"), MathStyle::Text, 16);
        QVERIFY(typeset(tex, MathStyle::Text, 16).formula != a.formula);
        setCacheCapacity(512);
    }

    void paintsInsideItsMeasure()
    {
        const TypesetResult r = typeset(QStringLiteral("\\left( \\int_0^1 \\frac{x^2}{\\sqrt{1+x}} dx \\right)"),
                                        MathStyle::Display, 24);
        QVERIFY(r.ok());
        const qreal margin = 20;
        QImage image(int(r.formula->width() + 2 * margin), int(r.formula->ascent() + r.formula->descent() + 2 * margin),
                     QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            r.formula->paint(p, QPointF(margin, margin + r.formula->ascent()), Qt::black);
        }
        int inked = 0, outside = 0;
        const QRectF measure(margin - 2, margin - 2, r.formula->width() + 4,
                             r.formula->ascent() + r.formula->descent() + 4);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    ++inked;
                    if (!measure.contains(QPointF(x, y)))
                        ++outside;
                }
        QVERIFY(inked > 200);
        QCOMPARE(outside, 0);
    }
};

QTEST_MAIN(GlyphtexTest)
#include "glyphtex_test.moc"
