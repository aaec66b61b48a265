// Formulas from the typesetter: display and inline, at the sizes answers use.

#include "tests/gallery/gallery.h"

#include "glyphtex/glyphtex.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

namespace gallery_formulas {

// A page of formulas, one a line; inline lines put a formula between words so the
// baselines can be compared.
class FormulaSheet : public QWidget {
public:
    // One row of the sheet, drawn left to right as before, tex, after. The style goes to the
    // typesetter and also decides the gap below the row.
    struct Line {
        QString before;
        QString tex;
        QString after;
        glyphtex::MathStyle style;
    };
    // Takes the lines by value so that callers can move a list in. pixelSize is the formula size;
    // the surrounding words are drawn smaller, see paintEvent.
    FormulaSheet(std::vector<Line> lines, qreal pixelSize) : m_lines(std::move(lines)), m_size(pixelSize)
    {
        // With this set, Qt fills the widget with the palette's Window colour before paintEvent
        // runs, so the painting code never clears the background itself.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    // Lays out and draws in a single pass: each line is typeset, measured together with its words,
    // drawn on one shared baseline, and then y moves below it. Nothing is cached, so a repaint
    // typesets all the lines again.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        // Words are set at 0.8 of the formula size, cut down to whole pixels: 20 gives 16, 16
        // gives 12 and 32 gives 25.
        font.setPixelSize(int(m_size * 0.8));
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        // The device's pixel ratio is handed to the typesetter along with the size, so the result
        // is made for the screen or image being painted on.
        const qreal dpr = painter.device()->devicePixelRatioF();
        qreal y = 12;
        for (const Line &line : m_lines) {
            const glyphtex::TypesetResult r = glyphtex::typeset(line.tex, line.style, m_size, dpr);
            // The taller of words and formula sets the line's height above the baseline. A formula
            // that failed counts as 0, so the font's metrics decide alone and r.formula is not
            // touched.
            const qreal ascent = std::max(metrics.ascent(), r.ok() ? r.formula->ascent() : 0);
            const qreal descent = std::max(metrics.descent(), r.ok() ? r.formula->descent() : 0);
            // y is the top of the line, while text and formula are both placed by their baseline.
            // With y = 12 and an ascent of 30 the baseline is at 42.
            const qreal baseline = y + ascent;
            qreal x = 12;
            painter.setPen(QColor(0x33, 0x33, 0x33));
            painter.drawText(QPointF(x, baseline), line.before);
            x += metrics.horizontalAdvance(line.before);
            if (r.ok()) {
                r.formula->paint(painter, QPointF(x, baseline), QColor(0x1a, 0x1a, 0x1a));
                x += r.formula->width();
            } else {
                // A formula that cannot be typeset appears as its source between dollar signs, in
                // red, and x advances by that text's width so the words after it do not overlap.
                painter.setPen(Qt::red);
                const QString fallback = QStringLiteral("$") + line.tex + QStringLiteral("$");
                painter.drawText(QPointF(x, baseline), fallback);
                x += metrics.horizontalAdvance(fallback);
            }
            // Sets the pen back to grey, since the fallback branch leaves it red and would colour
            // the words that follow.
            painter.setPen(QColor(0x33, 0x33, 0x33));
            painter.drawText(QPointF(x, baseline), line.after);
            // The next line starts below the descent plus a gap of 14 for display style or 6
            // otherwise. A display line with its baseline at 42 and a descent of 18 puts the next
            // top at 74.
            y = baseline + descent + (line.style == glyphtex::MathStyle::Display ? 14 : 6);
        }
    }

private:
    std::vector<Line> m_lines;
    qreal m_size;
};

using S = glyphtex::MathStyle;

// Wraps plain TeX strings as display lines with no words around them. N is deduced from the
// argument, so it needs a real array; a plain pointer would not compile.
template <size_t N>
std::vector<FormulaSheet::Line> displayed(const char *const (&formulas)[N])
{
    std::vector<FormulaSheet::Line> lines;
    // The literals include Chinese text, hence the decoding as UTF-8.
    for (const char *f : formulas)
        lines.push_back({QString(), QString::fromUtf8(f), QString(), S::Display});
    return lines;
}

// Order matters here: the display_large entry keeps the first five formulas only, so inserting one
// near the top changes that entry too.
std::vector<FormulaSheet::Line> displayLines()
{
    const char *formulas[] = {
        "x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}",
        "\\int_{-\\infty}^{\\infty} e^{-x^2}\\,dx = \\sqrt{\\pi}",
        "\\sum_{n=1}^{\\infty} \\frac{1}{n^2} = \\frac{\\pi^2}{6} \\qquad \\prod_{k=1}^{n} k = n!",
        "\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1, \\quad \\max_{\\theta} \\log p(x \\mid \\theta)",
        "\\left( \\frac{a}{b} \\right)^2 \\left[ \\sum_i x_i \\right] \\left\\{ x \\middle| x > 0 \\right\\}",
        "\\big( \\Big( \\bigg( \\Bigg( x \\Bigg) \\bigg) \\Big) \\big) \\quad \\sqrt[3]{x^3 + y^3}",
        "\\hat{x}\\ \\bar{y}\\ \\vec{v}\\ \\dot{x}\\ \\ddot{x}\\ \\tilde{n}\\ \\widehat{xyz}\\ \\overline{AB}\\ \\overrightarrow{AB}",
        "\\overbrace{a + b + c}^{\\text{三项}} = \\underbrace{x + y}_{2}",
        "\\mathbb{R}^n \\ \\mathcal{L} \\ \\mathfrak{g} \\ \\mathbf{F} = m\\mathbf{a} \\ \\boldsymbol{\\mu} \\ \\mathrm{d}x",
        "A \\xrightarrow{f} B \\xleftarrow[g]{h} C, \\quad a \\equiv b \\pmod{n}, \\quad a \\neq b \\notin C",
        "\\boxed{E = mc^2} \\quad \\color{#d0021b}{F = ma} \\tag{1}",
    };
    return displayed(formulas);
}

// Matrices, cases, aligned rows, arrays and stacked limits. Four backslashes in the source are two
// in the TeX, which is a row break.
std::vector<FormulaSheet::Line> environmentLines()
{
    // The first and fourth formulas are each written as two adjacent literals that the compiler
    // joins. A comma between them would split the formula, and a comma left out elsewhere would
    // merge two.
    const char *formulas[] = {
        "A = \\begin{pmatrix} 1 & 2 & 3 \\\\ 4 & 5 & 6 \\\\ 7 & 8 & 9 \\end{pmatrix} \\quad "
        "\\begin{bmatrix} a \\\\ b \\end{bmatrix} \\quad \\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix}",
        "f(x) = \\begin{cases} x^2 & x \\ge 0 \\\\ -x & \\text{否则 (otherwise)} \\end{cases}",
        "\\begin{aligned} (a+b)^2 &= a^2 + 2ab + b^2 \\\\ &= \\frac{1}{2}\\left(x + y\\right) \\end{aligned}",
        "\\begin{array}{c|cc} x & 0 & 1 \\\\ \\hline f(x) & 1 & e \\end{array} \\qquad "
        "\\begin{Bmatrix} x \\end{Bmatrix} \\begin{Vmatrix} v \\end{Vmatrix}",
        "\\sum_{\\substack{0 \\le i \\le m \\\\ 0 < j < n}} P(i, j) \\qquad \\binom{n}{k} = \\frac{n!}{k!(n-k)!}",
    };
    return displayed(formulas);
}

// Formulas within running text, in Chinese and English, from short ones to a matrix that is taller
// than the words beside it. The last line uses an unknown command to reach the red fallback in
// paintEvent.
std::vector<FormulaSheet::Line> inlineLines()
{
    return {
        {QStringLiteral("勾股定理 "), QStringLiteral("a^2 + b^2 = c^2"), QStringLiteral(" 成立。"), S::Text},
        {QStringLiteral("The mean "), QStringLiteral("\\bar{x} = \\frac{1}{n}\\sum_{i=1}^n x_i"),
         QStringLiteral(" is unbiased."), S::Text},
        {QStringLiteral("当 "), QStringLiteral("x \\to \\infty"), QStringLiteral(" 时，"), S::Text},
        {QStringLiteral("Euler: "), QStringLiteral("e^{i\\pi} + 1 = 0"), QStringLiteral(", and "), S::Text},
        {QStringLiteral("面积 "), QStringLiteral("S = \\pi r^2 \\text{（平方米）}"), QString(), S::Text},
        {QStringLiteral("Roots "), QStringLiteral("\\sqrt{2}, \\sqrt[3]{8}, \\left(\\frac{1}{2}\\right)"),
         QStringLiteral(" inline."), S::Text},
        {QStringLiteral("Matrix "), QStringLiteral("\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix}"),
         QStringLiteral(" inline."), S::Text},
        {QStringLiteral("Unknown "), QStringLiteral("\\foo{x}"), QStringLiteral(" falls back."), S::Text},
    };
}

// Runs during static initialisation. Each factory builds its line list when it is called, so no
// widget is created here.
const bool formulaEntries = [] {
    gallery::add("formulas", "display", {560, 760}, [] { return new FormulaSheet(displayLines(), 20); });
    gallery::add("formulas", "environments", {560, 560}, [] { return new FormulaSheet(environmentLines(), 20); });
    gallery::add("formulas", "inline", {420, 460}, [] { return new FormulaSheet(inlineLines(), 16); });
    gallery::add("formulas", "display_large", {760, 640}, [] {
        auto lines = displayLines();
        // Cuts the eleven formulas down to five, ending with the stretched brackets. With fewer
        // than five in the list, resize would add empty lines instead of cutting.
        lines.resize(5);
        return new FormulaSheet(std::move(lines), 32);
    });
    return true;
}();

}  // namespace
