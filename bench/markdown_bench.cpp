// A streamed answer in the answer view: a 16 KB answer with formulas, tables and code
// fed in 20-character pieces. Reports the markdown work per piece (parse, re-render of
// the changed tail, the layout the view's height needs and the paint of what shows, the
// view's last 800 px as in the chat list), median and 99th percentile, beside a full
// render of the same text at a few points for comparison. Then the worst cases: a 64 KB
// answer that is one paragraph, and 100 kB of hostile markup (8,000 unclosed span tags)
// beside ordinary text of the same length, both one paragraph.
#include "app/presentation/chat/bubble/chat_bubble.h"
#include "app/ui/kit/markdown/markdown_content_widget.h"

#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

using app::ui::MarkdownContentWidget;
using app::ChatBubble;
using app::ChatBubbleData;
using app::ChatMessage;

namespace {

// Times the markdown view and the chat bubble on synthetic answers that are built in memory. main
// first streams a mixed answer into a PaintedView, calling settle() after each append so that
// layout and paint fall inside the measured time, and then renders prefixes of it in new widgets.
// The one-paragraph cases follow through a shared lambda, and the last part times ChatBubble as
// new, reused and growing. Samples are collected in milliseconds in vectors and reduced by
// percentile(), which needs at least one value.
constexpr qsizetype kDelta = 20;
constexpr qsizetype kAnswerSize = 16 * 1024;

// The number goes into the heading, the sentence and the $E_n$ formula, so these differ between
// sections, while the other formulas, the table and the code block repeat unchanged.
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

// Appends whole sections until the size is reached and then cuts to exactly 16,384 characters, so
// the text may end in the middle of a construct.
QString answer()
{
    QString text;
    for (int n = 1; text.size() < kAnswerSize; ++n)
        text += section(n);
    return text.left(kAnswerSize);
}

// The text goes in twice, as the message's content and as its only content item, so both describe
// the same answer.
ChatBubbleData answerBubble(const QString &id, const QString &text, app::ChatMessageStatus status)
{
    ChatBubbleData data;
    data.message.id = id;
    data.message.role = app::ChatMessageRole::assistant;
    data.message.status = status;
    data.message.content = text;
    app::MessageContentItem item;
    item.type = app::MessageContentType::text;
    item.text = text;
    data.message.contentItems = QList<app::MessageContentItem>{item};
    return data;
}

QString loadavg()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// The view inside an 800 px high host, its end at the host's bottom as a followed answer
// in the list: a piece is laid out, then the host's pending paint runs.
struct PaintedView {
    // Has to stay declared before the view: members are built in this order, and the view's
    // constructor is given the host as its parent.
    QWidget host;
    // Owned by the host through Qt's parent link, so it is not deleted here.
    MarkdownContentWidget *view;
    PaintedView() : view(new MarkdownContentWidget(QString(), &host))
    {
        host.resize(600, 800);
        view->setGeometry(0, 0, 600, 100);
        host.show();
    }
    // Asking for the document's size brings the layout up to date before the height is read. The
    // move then puts the view's lower edge at 800: a view 3,000 high goes to y = -2,200. Posted
    // events would otherwise wait for an event loop, which never runs here, so layout requests are
    // delivered by hand, for all receivers, and after them the host's update request, which paints
    // within the caller's timing.
    void settle()
    {
        (void)view->document()->size();
        view->move(0, 800 - view->height());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(&host, QEvent::UpdateRequest);
    }
};

// Nearest rank on a sorted copy. For 820 samples p = 0.99 gives int(0.99 * 819 + 0.5) = 811, and p
// = 1.0 gives 819, the largest value.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

}  // namespace

int main(int argc, char **argv)
{
    // Keeps a platform set by the caller and falls back to offscreen; it must come before
    // QApplication, which reads the variable while it is built.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                        : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const QString full = answer();

    std::printf("load average: %s\n", qPrintable(loadavg()));
    PaintedView painted;
    MarkdownContentWidget &view = *painted.view;

    std::vector<double> perDelta;
    QElapsedTimer timer;
    // 16,384 characters make 819 full pieces and a last one of 4, so 820 samples. Each piece is
    // cut out before the timer starts, which keeps that copy out of the result.
    for (qsizetype at = 0; at < full.size(); at += kDelta) {
        const QString piece = full.mid(at, kDelta);
        timer.start();
        view.appendText(piece);
        painted.settle();
        perDelta.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> fullRender;
    // Every share gets a new widget, shown before the timer starts, so no earlier text can be
    // reused and the cost of showing isn't counted. The time covers parsing and layout but no
    // forced paint, unlike the pieces above.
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
    // The verdict is only printed; the exit code is 0 either way.
    std::printf("aim: median at most 1 ms: %s\n", percentile(perDelta, 0.5) <= 1.0 ? "met" : "NOT met");

    // One-paragraph answers: the pieces from `from` on are measured (at most `limitMs` in all).
    auto streamOneParagraph = [&](const char *name, const QString &text, qsizetype from, double limitMs) {
        PaintedView one;
        timer.start();
        // The text before `from` is set in one go and reported apart as the first render, so the
        // samples show the cost of a piece once the paragraph is already long.
        one.view->setText(text.left(from));
        one.settle();
        const double first = double(timer.nsecsElapsed()) / 1e6;
        std::vector<double> pieces;
        QElapsedTimer all;
        all.start();
        // The limit is checked before a piece, so one that has begun is finished and counted even
        // if it runs over. `from` must lie inside the text, or percentile() would get no samples.
        for (qsizetype at = from; at < text.size() && double(all.elapsed()) < limitMs; at += kDelta) {
            timer.start();
            one.view->appendText(text.mid(at, kDelta));
            one.settle();
            pieces.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("%s: %lld characters, %zu pieces measured from %lld on (first render %.1f ms): median %.3f ms, "
                    "p99 %.3f ms, max %.3f ms [load %s]\n",
                    name, static_cast<long long>(text.size()), pieces.size(), static_cast<long long>(from), first,
                    percentile(pieces, 0.5), percentile(pieces, 0.99), percentile(pieces, 1.0), qPrintable(loadavg()));
        std::fflush(stdout);
    };
    QString paragraph;
    const QString unit = QStringLiteral("A long answer that never ends its paragraph, with 中文 too, and **bold** words. ");
    while (paragraph.size() < 64 * 1024)
        paragraph += unit;
    paragraph.truncate(64 * 1024);
    // Starts at 65,536 - 20,000 = 45,536, which leaves 1,000 pieces unless the minute runs out
    // first.
    streamOneParagraph("one-paragraph answer, 64 KB", paragraph, paragraph.size() - 1000 * kDelta, 60000);

    QString hostile;
    // Steps by two because each round opens two spans: 4,000 rounds of 25 characters give 8,000
    // tags and 100,000 characters.
    for (int tag = 0; tag < 8000; tag += 2)
        hostile += QStringLiteral("<span style=\"a\">x<span>y ");
    QString ordinary;
    while (ordinary.size() < hostile.size())
        ordinary += QStringLiteral("Plain words of ordinary text ");
    // Equal lengths and the same number of pieces make the two results comparable, leaving the
    // markup as the difference.
    ordinary.truncate(hostile.size());
    streamOneParagraph("ordinary text, one paragraph", ordinary, ordinary.size() - 300 * kDelta, 30000);
    streamOneParagraph("hostile markup, 8,000 unclosed span tags", hostile, hostile.size() - 300 * kDelta, 30000);

    // The chat bubble around the same answer, in a row 870 wide as the message list lays it.
    constexpr int kRow = 870;
    std::vector<double> fresh;
    std::vector<double> recycled;
    std::vector<double> cachedHeight;
    // Lives across the runs, so from the second run on setData() replaces an earlier answer. The
    // first run fills an empty bubble, but the median of seven is the fourth value, which a single
    // odd sample hardly moves.
    ChatBubble reused(nullptr);
    reused.resize(kRow, 100);
    reused.show();
    for (int run = 0; run < 7; ++run) {
        // A different answer each run, different from its first block on.
        const QString text = QStringLiteral("# Answer %1\n\n").arg(run) + full.left(full.size() - 16);
        ChatBubble bubble(nullptr);
        bubble.resize(kRow, 100);
        bubble.show();
        timer.start();
        bubble.setData(answerBubble(QStringLiteral("a%1").arg(run), text, app::ChatMessageStatus::completed));
        const int height = bubble.heightForWidth(kRow);
        fresh.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        reused.setData(answerBubble(QStringLiteral("r%1").arg(run), text, app::ChatMessageStatus::completed));
        (void)reused.heightForWidth(kRow);
        recycled.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Same bubble, data and width as before, so this measures a repeated question; a different
        // height would be reported.
        timer.start();
        if (bubble.heightForWidth(kRow) != height)
            std::printf("height changed between two asks\n");
        cachedHeight.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    ChatBubble streaming(nullptr);
    streaming.resize(kRow, 100);
    streaming.show();
    std::vector<double> bubbleDelta;
    // Each step hands over the whole text so far under the same id, not just the new piece. It
    // runs from 20 to 16,380, giving 819 samples; the last 4 characters are never sent. The data
    // is built before the timer starts.
    for (qsizetype at = kDelta; at <= full.size(); at += kDelta) {
        const ChatBubbleData data = answerBubble(QStringLiteral("s"), full.left(at), app::ChatMessageStatus::streaming);
        timer.start();
        streaming.setData(data);
        (void)streaming.heightForWidth(kRow);
        bubbleDelta.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("bubble, 16 KB answer, setData + heightForWidth(%d): new bubble median %.2f ms (max %.2f), "
                "recycled bubble median %.2f ms, height asked again %.4f ms\n",
                kRow, percentile(fresh, 0.5), percentile(fresh, 1.0), percentile(recycled, 0.5),
                percentile(cachedHeight, 0.5));
    std::printf("bubble while streaming (%zu deltas of %lld): setData + layout median %.3f ms, p99 %.3f ms, "
                "max %.3f ms\n",
                bubbleDelta.size(), static_cast<long long>(kDelta), percentile(bubbleDelta, 0.5),
                percentile(bubbleDelta, 0.99), percentile(bubbleDelta, 1.0));
    return 0;
}
