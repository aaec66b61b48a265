// A streamed answer in the answer view: a 16 KB answer with formulas, tables and code
// fed in 20-character pieces. Reports the markdown work per piece (parse, re-render of
// the changed tail and the layout the view's height needs), median and 99th percentile,
// beside a full render of the same text at a few points for comparison.
#include "app/ui/kit/markdown/markdown_content_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

using app::ui::MarkdownContentWidget;

namespace {

constexpr qsizetype kDelta = 20;
constexpr qsizetype kAnswerSize = 16 * 1024;

QString section(int n)
{
    const QString i = QString::number(n);
    return QStringLiteral("## Part ") + i + QStringLiteral("\n\nThe energy of state ") + i
        + QStringLiteral(" is $E_") + i + QStringLiteral(" = \\frac{n^2 \\pi^2 \\hbar^2}{2 m L^2}$, and the sum "
                                         "$\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}$ holds for **every** *n*.\n\n"
                                         "$$\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}$$\n\n"
                                         "| n | $n^2$ | note |\n|---|:-:|--:|\n| 1 | 1 | odd |\n| 2 | 4 | even |\n"
                                         "| 3 | 9 | odd |\n\n"
                                         "```python\ndef square(n):\n    return n * n  # $not a formula$\n```\n\n"
                                         "- first point with `code` and a [link](https://example.com/a.pdf)\n"
                                         "- second point, <span style=\"color: red\">styled</span> text\n\n"
                                         "> A quote that runs for a while so that it wraps over two lines of the view.\n\n");
}

QString answer()
{
    QString text;
    for (int n = 1; text.size() < kAnswerSize; ++n)
        text += section(n);
    return text.left(kAnswerSize);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                        : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const QString full = answer();

    MarkdownContentWidget view;
    view.resize(600, 100);
    view.show();

    std::vector<double> perDelta;
    QElapsedTimer timer;
    for (qsizetype at = 0; at < full.size(); at += kDelta) {
        const QString piece = full.mid(at, kDelta);
        timer.start();
        view.appendText(piece);
        (void)view.document()->size();  // the layout the view's height needs
        perDelta.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> fullRender;
    for (const double share : {0.25, 0.5, 0.75, 1.0}) {
        const QString text = full.left(qsizetype(double(full.size()) * share));
        MarkdownContentWidget fresh;
        fresh.resize(600, 100);
        fresh.show();
        timer.start();
        fresh.setText(text);
        (void)fresh.document()->size();
        fullRender.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("answer: %lld characters in %zu pieces of %lld\n", static_cast<long long>(full.size()),
                perDelta.size(), static_cast<long long>(kDelta));
    std::printf("markdown work per piece: median %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(perDelta, 0.5),
                percentile(perDelta, 0.99), percentile(perDelta, 1.0));
    std::printf("full render for comparison (25/50/75/100%% of the text): %.2f / %.2f / %.2f / %.2f ms\n",
                fullRender[0], fullRender[1], fullRender[2], fullRender[3]);
    std::printf("aim: median at most 1 ms: %s\n", percentile(perDelta, 0.5) <= 1.0 ? "met" : "NOT met");
    return 0;
}
