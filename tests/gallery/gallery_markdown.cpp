// Answers as the chat shows them: a long mixed answer in English and in Chinese, and a
// streamed answer cut in the middle of a table.

#include "tests/gallery/gallery.h"

#include "app/ui/kit/markdown/markdown_content_widget.h"

#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

using app::ui::MarkdownContentWidget;

namespace gallery_markdown {

QString englishAnswer()
{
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

QWidget *bubble(const QString &text, int width)
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::white);
    page->setPalette(p);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    auto *view = new MarkdownContentWidget(text);
    view->setFixedWidth(width);
    column->addWidget(view);
    column->addStretch(1);
    return page;
}

const bool added = [] {
    gallery::add("markdown", "answer_english", {560, 900}, [] { return bubble(englishAnswer(), 528); });
    gallery::add("markdown", "answer_chinese", {420, 640}, [] { return bubble(chineseAnswer(), 388); });
    gallery::add("markdown", "answer_streaming", {420, 420}, [] {
        const QString full = englishAnswer();
        return bubble(full.left(full.indexOf(QStringLiteral("| $\\Delta = 0$"))), 388);
    });
    return true;
}();

}  // namespace
