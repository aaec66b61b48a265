// Answers as the chat shows them: a long mixed answer in English and in Chinese, and a
// streamed answer cut in the middle of a table.

#include "tests/gallery/gallery.h"

#include "app/ui/kit/markdown/markdown_content_widget.h"

#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

using app::ui::MarkdownContentWidget;

namespace gallery_markdown {

// Builds chat answers as fixed Markdown strings and registers one gallery entry for each case.
// Every entry passes a size and a lambda, and the lambda feeds one of the text functions to
// bubble(), which puts a MarkdownContentWidget on a white page. The two sizes have to agree:
// bubble() adds 16 pixels on each side, so a 560 wide entry asks for a 528 wide view and a 420
// wide one for 388. Registration runs as a side effect of initialising `added`, so nothing calls
// it by name.
QString englishAnswer()
{
    // The pieces join into one literal, so a line ends only where \n is written. The first heading
    // has no space after its hash while "## Steps" has one, and the last formula lacks a closing
    // brace. The literal ends in a space, so the long text continues the same paragraph.
    return QStringLiteral(
               "#Solving quadratics\n"
               "A quadratic $ax^2 + bx + c = 0$ has the roots\n\n"
               "$$x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}$$\n\n"
               "## Steps\n"
               "1. Compute the **discriminant** $\\Delta = b^2 - 4ac$.\n"
               "2. If $\\Delta < 0$ there are *no real roots*.\n"
               "3. Otherwise use the formula above; see [the notes](https://example.com/notes.pdf).\n\n"
               "- [x] read the question\n- [ ] check the units\n  - nested point with `inline code`\n\n"
               "> A quoted remark that is long enough to wrap over more than one line of the bubble, "
               "with a formula $e^{i\\pi} + 1 = 0$ inside.\n\n"
               "| Case | Roots | Note |\n|:--|:-:|--:|\n| $\\Delta > 0$ | two | distinct |\n"
               "| $\\Delta = 0$ | one | double |\n| $\\Delta < 0$ | none | ~~real~~ complex |\n\n"
               "```python\ndef roots(a, b, c):\n    d = b * b - 4 * a * c\n    return d\n```\n\n"
               "<span style=\"color: red; font-weight: bold\">Important:</span> "
               "<span style=\"color:#1A6FE8; font-size: 18px\">check the sign</span> and "
               "<span style='color: green'>single quotes</span> stay plain.<br>Joined words.\n\n"
               "An unbalanced formula $\\frac{1}{2$ falls back. Prices: \\$5 and \\$10. ")
        + gallery::longEnglish();
}

QString chineseAnswer()
{
    // Ends in a blank line, so the long text starts a paragraph of its own, unlike in
    // englishAnswer(). Emphasis marks touch Chinese characters here without spaces between them.
    return QStringLiteral(
               "# 二次方程的解法\n"
               "对于方程 $ax^2+bx+c=0$，求根公式为：\n\n"
               "$$x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}$$\n\n"
               "### 步骤\n"
               "- 先计算**判别式** $\\Delta$；\n- 再判断*根的个数*；\n- 详见[讲义](https://example.com/讲义)。\n\n"
               "> 引用：数学是科学的语言，公式 $E=mc^2$ 也不例外。\n\n"
               "| 情形 | 根 |\n|---|---|\n| $\\Delta>0$ | 两个不等实根 |\n| $\\Delta=0$ | 两个相等实根 |\n\n"
               "```\nprint(\"你好\")\n```\n\n"
               "<span style=\"color: blue; font-style: italic\">蓝色斜体</span>与"
               "<span style=\"color: #FF0000; font-size: 12pt\">红色默认大小</span>。\n\n")
        + gallery::longChinese();
}

// The caller takes over the parentless page; the layout makes the view its child, so both go
// together.
QWidget *bubble(const QString &text, int width)
{
    auto *page = new QWidget;
    // A child widget does not paint its palette's Window colour unless this is set, so the white
    // would be lost once the page is placed in another widget.
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::white);
    page->setPalette(p);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    auto *view = new MarkdownContentWidget(text);
    view->setFixedWidth(width);
    column->addWidget(view);
    // Takes the spare height, which keeps a short answer at the top of the page.
    column->addStretch(1);
    return page;
}

QString formulasEnglish()
{
    // Four backslashes in the source leave two in the text, which is the TeX row break that the
    // matrix and the aligned block need. The display formulas follow each other with no blank line
    // between them.
    return QStringLiteral(
        "# Energy $E = mc^2$ in a heading\n"
        "xxxx $xxxx$ xxxx: the baseline of **bold $a_i^2$ text**, *slanted $\\frac{p}{q}$ text* and plain "
        "$\\sqrt{b^2-4ac}$ words, with $\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}$ in a line that wraps over the "
        "width of the bubble so that the next line shows its spacing.\n\n"
        "## Display\n"
        "$$\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}$$\n"
        "$$\\sum_{n=1}^{\\infty} \\frac{1}{n^2} = \\frac{\\pi^2}{6}$$\n"
        "$$A = \\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}, \\quad \\det A = ad - bc$$\n"
        "$$\\begin{aligned} f(x) &= (x+1)^2 \\\\ &= x^2 + 2x + 1 \\end{aligned}$$\n"
        "$$\\ce{2H2 + O2 -> 2H2O}$$\n\n"
        "1. First $x_1 = 3$\n2. Second $\\frac{a}{b}$ item\n\n"
        "- bullet with $\\alpha$\n- bullet two\n  - nested $\\beta^2$\n\n"
        "| Case | Value |\n|---|---|\n| $\\Delta > 0$ | two roots |\n| $x^2$ | $\\frac{1}{2}$ |\n");
}

QString formulasChinese()
{
    return QStringLiteral(
        "### 公式 $F = ma$ 的含义\n"
        "牛顿第二定律 $F = ma$ 说明，物体的加速度 $a$ 与所受合力 $F$ 成正比，与质量 $m$ 成反比；"
        "当 $\\Delta t \\to 0$ 时，平均速度 $\\bar{v} = \\frac{\\Delta x}{\\Delta t}$ 趋于瞬时速度。\n\n"
        "$$v = \\lim_{\\Delta t \\to 0} \\frac{\\Delta x}{\\Delta t} = \\frac{dx}{dt}$$\n\n"
        "1. 先求导 $f'(x) = 2x$；\n2. 再令 $f'(x) = 0$。\n\n"
        "| 物理量 | 公式 |\n|---|---|\n| 动能 | $E_k = \\frac{1}{2}mv^2$ |\n| 势能 | $E_p = mgh$ |\n\n"
        "化学方程式：$\\ce{CH4 + 2O2 -> CO2 + 2H2O}$。");
}

QString wideFormula()
{
    // The braces in a_{10} and x^{10} matter: without them TeX would lower or raise only the 1.
    return QStringLiteral(
        "A wide formula scrolls in its own box; the text around it wraps as usual in this narrow view.\n\n"
        "$$f(x) = a_0 + a_1 x + a_2 x^2 + a_3 x^3 + a_4 x^4 + a_5 x^5 + a_6 x^6 + a_7 x^7 + a_8 x^8 + a_9 x^9 + a_{10} x^{10}$$\n\n"
        "Text after the formula, and an inline one: $x = 1$.");
}

QString listsAnswer()
{
    // The code block between items 1 and 2 is not indented, so the numbering has to go on after an
    // interruption. The last list runs from 8 to 10, where the marker grows from one digit to two.
    return QStringLiteral(
        "1. Install the package\n\n```\npip install numpy\n```\n\n2. Import it\n3. Use it\n\n"
        "4. A list that starts at four\n5. and goes on\n\n"
        "- disc\n- second disc\n  - circle\n    - square\n\n"
        "- [x] done task\n- [ ] open task\n\n"
        "8. eight\n9. nine\n10. ten, with a long text that wraps onto a second line under the first one");
}

QString imageAnswer()
{
    // Put together at run time because the addresses come from gallery::imageUrl(). The second
    // picture has an empty alt text.
    return QStringLiteral("A picture: ![a wide picture](") + gallery::imageUrl(QStringLiteral("wide"))
        + QStringLiteral(")\n\nWithout alt text: ![](") + gallery::imageUrl(QStringLiteral("p1"))
        + QStringLiteral(")\n\nBroken: ![the broken picture](") + gallery::imageUrl(QStringLiteral("broken"))
        + QStringLiteral(")\n\nLoading: ![still loading](") + gallery::imageUrl(QStringLiteral("slow"))
        + QStringLiteral(")");
}

// The returned value only gives the lambda a variable to initialise. gallery::add() must therefore
// work during static initialisation.
const bool added = [] {
    gallery::add("markdown", "formulas_english", {560, 1000}, [] { return bubble(formulasEnglish(), 528); });
    gallery::add("markdown", "formulas_chinese", {560, 520}, [] { return bubble(formulasChinese(), 528); });
    gallery::add("markdown", "formulas_narrow", {420, 300}, [] { return bubble(wideFormula(), 388); });
    gallery::add("markdown", "lists", {420, 560}, [] { return bubble(listsAnswer(), 388); });
    gallery::add("markdown", "images", {560, 700}, [] { return bubble(imageAnswer(), 528); }, 1500);
    gallery::add("markdown", "answer_english", {560, 900}, [] { return bubble(englishAnswer(), 528); });
    gallery::add("markdown", "answer_chinese", {420, 640}, [] { return bubble(chineseAnswer(), 388); });
    gallery::add("markdown", "answer_streaming", {420, 420}, [] {
        // Cuts just before the table's second body row, leaving the header, the separator and one
        // row. The searched text must match that row in englishAnswer() exactly: indexOf() would
        // otherwise give -1, and left(-1) returns the whole answer.
        const QString full = englishAnswer();
        return bubble(full.left(full.indexOf(QStringLiteral("| $\\Delta = 0$"))), 388);
    });
    return true;
}();

}  // namespace
