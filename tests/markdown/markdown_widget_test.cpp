// The answer view offscreen: the red fallback of a formula that cannot be typeset,
// streaming that lays out only the changed tail yet ends where a full render ends,
// selection, and link taps against the loopback service.
#include "app/ui/kit/markdown/markdown_builders.h"
#include "app/ui/kit/markdown/markdown_content_widget.h"
#include "app/ui/kit/markdown/markdown_link_handler.h"
#include "app/core/services/download/plain_http.h"
#include "app/di/service_locator.h"
#include "fakeservice/fake_service.h"
#include "tests/shell/shell_support.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QTest>
#include <QBackingStore>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>
#include <QPaintEvent>

using namespace app::ui;
using fakeservice::Response;

namespace {

// The fragment holding `needle`, or an invalid one.
QTextFragment fragmentWith(const QTextDocument *document, const QString &needle)
{
    // A fragment is a run of text in one character format, so `needle` has to lie within a single
    // format: a phrase that is partly bold is never found. Blocks are taken in document order and
    // the first match wins.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains(needle))
                return it.fragment();
        }
    }
    // Callers that pass the result straight on get the format of an empty fragment, which then
    // fails their comparisons; the formula test checks isValid() first to print the document text.
    return {};
}

// One answer with most block kinds side by side, so that nearly every cut of it falls inside some
// open construct. The broken formula sits in the middle of a line with a span before it and bold
// text after it, which have to come out right at each step as well.
QString streamedAnswer()
{
    return QStringLiteral(
        "#Roots\nA quadratic $ax^2 + bx + c = 0$ has the roots\n\n$$x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}$$\n\n"
        "1. Compute $\\Delta$.\n2. Check *the sign*; see [notes](https://h.test/notes.pdf).\n\n"
        "- [x] done\n- [ ] open\n  - nested `code`\n\n> quoted $e^{i\\pi}$ text\n> - inside\n\n"
        "| Case | Roots |\n|:--|--:|\n| $\\Delta > 0$ | two |\n| $\\Delta = 0$ | one |\n\n"
        "```cpp\nint main() { return 0; }\n```\n\n"
        "<span style=\"color: red\">red</span> then a broken $\\frac{1}{2$ and **bold** text.\n\n---\n\nend");
}

// A long paragraph of words and markup pieces in a random order, mostly words.
QString generatedParagraph(int seed)
{
    // Some words end in a space and others do not, so a mark from the list below can land both at
    // a word boundary and right against a letter or a Chinese character.
    static const QStringList words = {QStringLiteral("word "), QStringLiteral("other "), QStringLiteral("中文字"),
                                      QStringLiteral("字 "), QStringLiteral("text, "), QStringLiteral(" ")};
    // Openers and closers are separate entries and are drawn independently, so the text holds
    // unbalanced and crossed markup as well as pairs that happen to close. The entries that start
    // with a line break can end the paragraph or turn it into another block.
    static const QStringList marks = {
        QStringLiteral("**"), QStringLiteral("*"), QStringLiteral("_"), QStringLiteral("`"), QStringLiteral("["),
        QStringLiteral("](https://h.test/x)"), QStringLiteral("$"), QStringLiteral("x^2"), QStringLiteral("~~"),
        QStringLiteral("\n"), QStringLiteral("2*3"), QStringLiteral("a_b"), QStringLiteral("&amp;"),
        QStringLiteral("\\*"), QStringLiteral("!"), QStringLiteral("\n- "), QStringLiteral("\n1. "),
        QStringLiteral("|"), QStringLiteral("\n---"), QStringLiteral("\n: "), QStringLiteral("]"),
        QStringLiteral("$$"), QStringLiteral("  \n"), QStringLiteral("\n#")};
    // The seed alone decides the text, so a failing row fails again with the same input. Changing
    // either list, or the number of draws per turn, gives each seed a different text.
    QRandomGenerator random{quint32(seed)};
    QString text;
    // The size is tested before a piece is added, so the text ends at 500 characters or a little
    // over: at 499 the longest piece, the 19 characters of the link end, makes it 518.
    while (text.size() < 500) {
        // bounded(5) yields 0 to 4, so one piece in five is a mark on average.
        const bool mark = random.bounded(5) == 0;
        text += mark ? marks[random.bounded(int(marks.size()))] : words[random.bounded(int(words.size()))];
    }
    return text;
}

}  // namespace

// All tests share one loopback service and one set of link hooks. The hooks write what they are
// given into the members below, and the tests compare those members after a tap, so init() has to
// empty them before each test function and each data row.
class MarkdownWidgetTest : public QObject {
    Q_OBJECT

    fakeservice::FakeService service;
    // Targets passed to the preview hook since the last init(), in order and unaltered.
    QStringList previews;
    QList<QUrl> opened;
    // What the openExternal hook answers. False plays a system that cannot open the link, and the
    // tap is then expected to copy it instead.
    bool systemOpens = true;

    // Nothing is put between the two parts, so `path` has to begin with a slash.
    QString url(const QString &path) const { return service.baseUrl().toString() + path; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        // The hooks are shared state reached through current() and these lambdas hold `this`, so
        // they must not outlive the test object; cleanupTestCase() puts the defaults back.
        MarkdownLinkHooks::current().openPreview = [this](const QString &target) { previews << target; };
        MarkdownLinkHooks::current().openExternal = [this](const QUrl &target) {
            opened << target;
            return systemOpens;
        };
    }
    // Runs before every data row too. Without it a route set by one row would answer the next, and
    // the request counts and recorded targets would add up across rows.
    void init()
    {
        service.clearRoutes();
        service.clearLog();
        previews.clear();
        opened.clear();
        systemOpens = true;
    }
    void cleanupTestCase() { MarkdownLinkHooks::current() = MarkdownLinkHooks::defaults(); }

    // Each source has a brace left open before its closing dollar. `shown` carries one dollar on
    // each side even for display formulas: `$$\frac{1}{2$$` falls back to `$\frac{1}{2$`.
    void brokenFormulaShowsRedFallback_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("display");
        QTest::newRow("inline") << "a $\\frac{1}{2$ b" << "$\\frac{1}{2$" << false;
        QTest::newRow("display") << "a\n\n$$\\frac{1}{2$$\n\nb" << "$\\frac{1}{2$" << true;
        QTest::newRow("display mid-paragraph") << "before $$\\sqrt{$$ after" << "$\\sqrt{$" << true;
    }
    void brokenFormulaShowsRedFallback()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, display);
        MarkdownContentWidget view(text);
        view.resize(400, 10);
        const QTextFragment fragment = fragmentWith(view.document(), shown);
        QVERIFY2(fragment.isValid(), qPrintable(view.document()->toPlainText()));
        // fragmentWith() only asks for containment. Equality shows that the fallback format covers
        // the formula and nothing else; a format that spilled over would take in the neighbouring
        // words.
        QCOMPARE(fragment.text(), shown);
        QCOMPARE(fragment.charFormat().foreground().color().rgba(), LatexElementBuilder::kFallbackColor);
        QCOMPARE(fragment.charFormat().font().pixelSize(), 12);
        const QTextBlock block = view.document()->findBlock(fragment.position());
        if (display) {
            // The block holds the formula alone. In the mid-paragraph row this means that "before"
            // and "after" have been moved to blocks of their own.
            QCOMPARE(block.text(), shown);
            // alignment() also carries vertical flags, so these are masked off before the
            // comparison.
            QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            QCOMPARE(block.blockFormat().topMargin(), 8.0);
            QCOMPARE(block.blockFormat().bottomMargin(), 8.0);
        } else {
            QCOMPARE(block.text(), QStringLiteral("a ") + shown + QStringLiteral(" b"));
        }
        // The rest of the message renders normally.
        QVERIFY(view.document()->toPlainText().contains(QStringLiteral("b")));
    }

    void styleSheet()
    {
        // The heading is written without a space after its marks and still has to become one, as
        // the 16 pixel bold check on "Title" shows.
        MarkdownContentWidget view(QStringLiteral("##Title\n\nplain **strong** *em* `code` [link](https://h.test)\n\n"
                                                  "> quoted\n\nx <span style=\"color:#1A6FE8; font-size: 18px\">big</span>"));
        const QTextDocument *doc = view.document();
        // A failing QCOMPARE returns from the function it stands in, which here is the lambda: the
        // remaining calls of check() still run, and one run can report several wrong styles.
        const auto check = [&](const QString &text, QRgb color, int size, int weight, bool italic) {
            const QTextCharFormat f = fragmentWith(doc, text).charFormat();
            QCOMPARE(f.foreground().color().rgba(), color);
            QCOMPARE(f.font().pixelSize(), size);
            QCOMPARE(f.fontWeight(), weight);
            QCOMPARE(f.fontItalic(), italic);
        };
        check(QStringLiteral("Title"), 0xFF333333, 16, 700, false);
        check(QStringLiteral("plain"), 0xFF333333, 14, 400, false);
        check(QStringLiteral("strong"), 0xFF333333, 14, 700, false);
        check(QStringLiteral("em"), 0xFF333333, 14, 400, true);
        check(QStringLiteral("quoted"), 0xFF666666, 14, 400, true);
        // The span sets its own colour and size, which take the place of the body's 0xFF333333 and
        // 14 pixels, while weight and slant stay those of the body.
        check(QStringLiteral("big"), 0xFF1A6FE8, 18, 400, false);
        const QTextCharFormat link = fragmentWith(doc, QStringLiteral("link")).charFormat();
        QCOMPARE(link.foreground().color().rgba(), 0xFF0068FDu);
        QVERIFY(link.fontUnderline());
        QCOMPARE(link.anchorHref(), QStringLiteral("https://h.test"));
        QCOMPARE(fragmentWith(doc, QStringLiteral("code")).charFormat().background().color().rgba(), 0xFFE5E7EBu);
        const QTextBlock paragraph = fragmentWith(doc, QStringLiteral("plain")).position() >= 0
            ? doc->findBlock(fragmentWith(doc, QStringLiteral("plain")).position())
            : QTextBlock();
        // A paragraph without a line height gives an empty optional; value_or(0) turns that into
        // an ordinary mismatch, 0 against 1.4.
        QCOMPARE(MarkdownStyleSheet::lineHeightOf(paragraph.blockFormat()).value_or(0), 1.4);
    }

    // Every piece of a streamed answer leaves the view as a full render of the text so far
    // would, whatever the pieces, for answers whose later text changes what came before
    // (lists that go on after a blank line, fences with blank lines, a link defined later).
    void streamingMatchesFullRender_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("mixed") << streamedAnswer();
        // A blank line after an item leaves open whether the list goes on, so the last block can
        // still change after it looked finished. "-not a list" and "3.5" begin like items but lack
        // the space after the marker.
        QTest::newRow("loose lists") << QStringLiteral(
            "Intro line\n\n- one\n\n- two $x$\n\n  continued in the item\n\n1. first\n\n2) second\n10. tenth\n\n"
            "-not a list\n\n+ plus\n* star\n\n3.5 is a number\n\nend");
        // Until its closing fence arrives, all later text belongs to a fence, blank lines
        // included. The backtick line inside the tilde fence is code and must not close it, and
        // "lazy" continues the quote without a mark of its own.
        QTest::newRow("fences and quotes") << QStringLiteral(
            "```\ncode\n\n\nmore $x$ code\n```\n\n~~~~\n```\n\n~~~~\n\n    indented\n\n    code\n\nafter\n\n"
            "> quote\n\n> another\nlazy\n\n- item\n\n  ```\n  in item\n\n  ```\n\nout");
        // Dollar pairs are tried across a line break, which stays within one paragraph, and across
        // a blank line, which does not. The table with a header and no rows checks a table that is
        // complete as soon as its second line is.
        QTest::newRow("tables and formulas") << QStringLiteral(
            "| a | b |\n|---|:-:|\n| $x^2$ | 1 |\n| 2 | $$y$$ |\n\n$$\\int_0^1 f$$\n\nText $a\nb$ and $c\n\nd$ e\n\n"
            "# Head\n##Sub\n\n| c |\n|---|\n\nlast");
        // The definition of `n` comes after its first use, so when it arrives a paragraph well
        // before the tail turns from plain brackets into a link. Keeping that earlier block as it
        // was would break the match.
        QTest::newRow("markup and references") << QStringLiteral(
            "<span style=\"color:red\">red\n\nstill</span> <b>bold</b>\n\n<span style=\"color:blue\">blue</span>\n\n"
            "see [the notes][n] and <br>\n\n[n]: https://h.test/n \"Notes\"\n\nmore [n]");
        QTest::newRow("one long paragraph") << QString(QStringLiteral("words and *more* words, 中文也有 ")).repeated(12);
        // Long paragraphs are parsed from their tail: constructs opened in one piece and closed
        // in a later one, openers that never close, and paragraphs that turn into other blocks.
        const QString words = QString(QStringLiteral("plain words before the markup ")).repeated(3);
        // `words` puts 90 characters of plain text, three times 30, ahead of the markup, so that
        // there is settled text in front of the tail before the first opener arrives.
        QTest::newRow("tail: spans closed later") << words + QStringLiteral(
            "then **bold that runs on for a while** and *emphasis over words* and `code with spaces` and "
            "[a link with words](https://h.test/a_b) and $x^2 + y^2$ and ~~struck words~~ and __under__ "
            "snake_case_name and 2 * 3 and a [bracket] and x](y z) and a_b_ and ***both*** end.");
        // An opener that may still close much later keeps everything after it undecided, so the
        // tail must not start beyond it. The asterisk in `2*3` looks like such an opener, and so
        // do the lone bracket, dollar and backtick.
        QTest::newRow("tail: openers left open") << words + QStringLiteral(
            "2*3 keeps an opener open for many words of text until x* closes it much later on, then "
            "a lone [ bracket stays until ](https://h.test) and $5 stays until $ and `tick until` the end.");
        // Without spaces there are no word boundaries to cut at, and the marks stand directly
        // against letters.
        QTest::newRow("tail: cjk") << QString(QStringLiteral(
            "中文段落里有很多字，没有空格也能一直写下去，**加粗的中文**和`代码`还有$x^2$公式，"
            "再来一段很长很长的中文文字")).repeated(4);
        QTest::newRow("tail: becomes a list") << words + words + QStringLiteral("\n- an item\n- another");
        // A line of dashes directly under a paragraph makes the whole paragraph a heading, so its
        // very first word changes style long after it was laid out.
        QTest::newRow("tail: becomes a heading") << words + words + QStringLiteral("\n---\n\nafter");
        QTest::newRow("tail: heading line") << words + words + QStringLiteral("\n#Head\nmore words here");
        QTest::newRow("tail: becomes a table") << QStringLiteral("| a | b |") + words + QStringLiteral(
            "\n|---|---|\n| 1 | 2 |");
        QTest::newRow("tail: lines") << words + QStringLiteral("\nsecond line   with spaces\n  indented third line "
            "and a hard break  \nafter it\\\nand a backslash break ") + words;
        QTest::newRow("tail: display formula and picture") << words + QStringLiteral(
            "then $$x = 1$$ in the middle ") + words + QStringLiteral("and ![a picture](https://h.test/p.png) ")
            + words;
        for (int seed = 1; seed <= 6; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("tail: generated %1").arg(seed))) << generatedParagraph(seed);
        QTest::newRow("tail: text right after a picture") << words + QStringLiteral(
            "![alt 字](https://h.test/p.png)中文 and more ") + words;
        // `&#42;` is an asterisk given as an entity: it shows as one but opens no emphasis, just
        // as the escaped ones do not. A piece can also end inside an entity, which then reads as
        // plain text until the rest arrives.
        QTest::newRow("tail: entities and escapes") << words + QStringLiteral(
            "&amp; and &#42;not bold&#42; and \\*escaped\\* and www.example.com/path and mail@example.com ") + words;
    }
    void streamingMatchesFullRender()
    {
        QFETCH(QString, answer);
        // Shown, as in the chat list: a hidden text view is laid out at no width of its own.
        QWidget host;
        // Wide enough for both views side by side: the streamed one covers 0 to 420 and the fresh
        // one 440 to 860. They need the same width, since their wrapped heights are compared.
        host.resize(900, 400);
        host.show();
        // Step 1 passes through every possible prefix of the answer. The larger steps bring
        // several characters at once, so an opener and its closer, or the end of one block and the
        // start of the next, can arrive together.
        for (const int step : {1, 7, 20}) {
            MarkdownContentWidget streamed(QString(), &host);
            streamed.setGeometry(0, 0, 420, 10);
            streamed.show();
            for (qsizetype at = 0; at < answer.size(); at += step) {
                streamed.appendText(answer.mid(at, step));
                // A new view for each piece, so the reference carries nothing over from an earlier
                // state.
                MarkdownContentWidget fresh(QString(), &host);
                fresh.setGeometry(440, 0, 420, 10);
                fresh.show();
                fresh.setText(streamed.text());
                // QCOMPARE leaves the function when it fails, so the text that led to the
                // difference has to be printed before it.
                if (streamed.document()->toHtml() != fresh.document()->toHtml())
                    qWarning() << "after" << streamed.text();
                // The HTML covers structure and formats but not where lines wrap; the height
                // comparison after it covers the layout.
                QCOMPARE(streamed.document()->toHtml(), fresh.document()->toHtml());
                QCOMPARE(streamed.height(), fresh.height());
            }
            // The reference is built from streamed.text(), so a lost or doubled piece would show
            // in both views alike. Only this check against the answer catches it.
            QCOMPARE(streamed.text(), answer);
        }
    }

    // A long last paragraph is cut at its line breaks while it streams: every piece paints as
    // the whole paragraph does, a copy has no break at a cut, and the cuts go when the text
    // rests or the width changes.
    void longParagraphIsCutAtLineBreaks()
    {
        const QString answer = QString(QStringLiteral("words and **more** words $x^2$, 中文也有一些 ")).repeated(60);
        MarkdownContentWidget streamed;
        streamed.resize(420, 10);
        streamed.show();
        bool cut = false;
        for (qsizetype at = 0; at < answer.size(); at += 20) {
            streamed.appendText(answer.mid(at, 20));
            // Recorded for every piece, ahead of the `continue`, so a cut that comes and goes
            // between two picture comparisons still counts.
            cut = cut || streamed.markdown().hasSegments();
            // Pictures are compared at every seventh piece, where `at` is 0, 140, 280 and so on,
            // and at the last piece, whatever its position.
            if (at % 140 != 0 && at + 20 < answer.size())
                continue;
            MarkdownContentWidget fresh(streamed.text());
            fresh.resize(420, 10);
            fresh.show();
            QCOMPARE(streamed.height(), fresh.height());
            // Pixels rather than HTML: while the paragraph is cut, its document may be divided
            // differently from the whole one, but it must not look different.
            QCOMPARE(streamed.grab().toImage(), fresh.grab().toImage());
        }
        QVERIFY(cut);
        QVERIFY(streamed.markdown().hasSegments());
        MarkdownContentWidget whole(streamed.text());
        whole.selectAll();
        whole.copy();
        // Both views copy to the same clipboard, so this text has to be taken out before the
        // streamed view overwrites it.
        const QString copied = QGuiApplication::clipboard()->text();
        streamed.selectAll();
        streamed.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        // The answer is one paragraph without a line break, so a newline in the copy could only
        // come from a cut.
        QVERIFY(!copied.contains(QLatin1Char('\n')));

        // At rest it stays cut and paints as the whole paragraph; a double click (a third
        // would select the paragraph) makes it whole.
        MarkdownContentWidget fresh(answer);
        fresh.resize(420, 10);
        fresh.show();
        // A new cursor at the start drops the selection left by selectAll(), whose highlight would
        // otherwise be in the picture.
        streamed.setTextCursor(QTextCursor(streamed.document()));
        QCoreApplication::processEvents();
        fresh.clearFocus();  // no caret in either
        QVERIFY(streamed.markdown().hasSegments());
        QCOMPARE(streamed.height(), fresh.height());
        QCOMPARE(streamed.grab().toImage(), fresh.grab().toImage());
        // The point lies near the top left corner, on the first line of text. The double click
        // also selects a word, so the cursor is set anew before the next grab.
        QTest::mouseDClick(streamed.viewport(), Qt::LeftButton, {}, QPoint(20, 8));
        QVERIFY(!streamed.markdown().hasSegments());
        // With the cuts gone the two documents can be compared as HTML again, which was not
        // possible above.
        QCOMPARE(streamed.document()->toHtml(), fresh.document()->toHtml());
        streamed.setTextCursor(QTextCursor(streamed.document()));
        QCOMPARE(streamed.grab().toImage(), fresh.grab().toImage());

        // Cut again, then narrower: whole again, and laid out as the narrower full render.
        streamed.appendText(QString(QStringLiteral(" more words")).repeated(30));
        QVERIFY(streamed.markdown().hasSegments());
        // Only the width differs from the current size, so it is the width change that has to
        // remove the cuts.
        streamed.resize(300, streamed.height());
        QVERIFY(!streamed.markdown().hasSegments());
        MarkdownContentWidget narrow(streamed.text());
        narrow.resize(300, 10);
        narrow.show();
        QCOMPARE(streamed.document()->toHtml(), narrow.document()->toHtml());
        QCOMPARE(streamed.height(), narrow.height());
    }

    // A long last paragraph is parsed from a short tail while it grows, whatever its script.
    void longParagraphParsesItsTail_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("latin") << QStringLiteral("words with **bold**, `code` and $x^2$ in them. ");
        QTest::newRow("cjk") << QStringLiteral("没有空格的中文句子里也有**加粗**和`代码`，");
    }
    void longParagraphParsesItsTail()
    {
        QFETCH(QString, unit);
        // The heading is a finished block ahead of the paragraph, so the tail start has to be
        // counted from the beginning of the text and not of the paragraph.
        const QString answer = QStringLiteral("# Title\n\n") + unit.repeated(100);
        MarkdownContentWidget streamed;
        streamed.resize(420, 10);
        streamed.show();
        qsizetype longestTail = 0;
        for (qsizetype at = 0; at < answer.size(); at += 20) {
            streamed.appendText(answer.mid(at, 20));
            // Measured in the second half only, when the paragraph is already many units long.
            // From there on a negative tail start, meaning no tail to parse from, fails the test.
            if (at > answer.size() / 2) {
                QVERIFY(streamed.markdown().tailStart() >= 0);
                longestTail = std::max(longestTail, streamed.text().size() - streamed.markdown().tailStart());
            }
        }
        // The limit depends on the unit and not on the answer: the latin unit has 47 characters,
        // so the tail must stay below 188 while the text grows to 4709. Reparsing the whole
        // paragraph for each piece would exceed it at once.
        QVERIFY2(longestTail < 4 * unit.size(), qPrintable(QString::number(longestTail)));
        MarkdownContentWidget fresh(answer);
        fresh.resize(420, 10);
        fresh.show();
        QCOMPARE(streamed.height(), fresh.height());
        QCOMPARE(streamed.grab().toImage(), fresh.grab().toImage());
        // Any other change goes the whole way.
        streamed.setText(answer.left(answer.size() - 30));
        MarkdownContentWidget shorter(answer.left(answer.size() - 30));
        shorter.resize(420, 10);
        shorter.show();
        QCOMPARE(streamed.height(), shorter.height());
        QCOMPARE(streamed.grab().toImage(), shorter.grab().toImage());
        // Going to 421 and back makes the width really change, since resizing to the current size
        // would do nothing. Back at 420 the view can be compared with `shorter`.
        streamed.resize(421, streamed.height());
        streamed.resize(420, streamed.height());
        QVERIFY(!streamed.markdown().hasSegments());
        QCOMPARE(streamed.document()->toHtml(), shorter.document()->toHtml());
    }

    // What the window shows after a streamed answer's partial repaints is a full paint of it,
    // also where a closed emphasis makes a word shorter than its markup.
    void streamedScreenMatchesAFullPaint()
    {
        const QString answer =
            QString(QStringLiteral("words with **bold**, `code` and $x^2$ in them, 中文**加粗**的字 ")).repeated(30);
        QWidget host;
        // Tall enough to hold the whole answer, so that the lines painted last are on screen too.
        // The view is a child of the host and is deleted with it.
        host.resize(420, 4000);
        auto *view = new MarkdownContentWidget(QString(), &host);
        view->setGeometry(0, 0, 420, 10);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (qsizetype at = 0; at < answer.size(); at += 7) {
            view->appendText(answer.mid(at, 7));
            // Events are run after each piece so that each one gets its own partial repaint. Left
            // to gather, the updates could merge into one large repaint and hide a line that was
            // missed.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The backing store holds what the partial repaints have left there. grab() paints
        // everything anew, so it serves as the reference and could not reveal stale pixels itself.
        QPaintDevice *device = host.backingStore()->paintDevice();
        // The cast below is valid only if the paint device is a QImage, so its type is checked
        // first.
        QCOMPARE(device->devType(), int(QInternal::Image));
        const QImage screen = static_cast<QImage *>(device)->copy(view->geometry());
        // The grabbed picture may have another pixel format than the backing store, so it is
        // converted before the two are compared.
        QCOMPARE(screen, view->grab().toImage().convertToFormat(screen.format()));
    }

    // Text added to a long paragraph repaints the lines that changed, not the answer.
    void streamingRepaintsOnlyTheChangedLines()
    {
        QWidget host;
        host.resize(420, 5000);
        // A view that showed another answer before, as the chat list hands views on.
        auto *view = new MarkdownContentWidget(QStringLiteral("an earlier answer\n\n- with\n- a list"), &host);
        view->setGeometry(0, 0, 420, 10);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The long text, 200 times 33 characters, is set in one go; the small append after it
        // makes the view treat the paragraph as streamed, and the test waits until it is cut.
        view->setText(QString(QStringLiteral("plenty of words in one paragraph ")).repeated(200));
        view->appendText(QStringLiteral(" more"));
        QTRY_VERIFY(view->markdown().hasSegments());
        // Joins the bounds of all paint events it sees. It returns false, so the viewport still
        // gets each event and paints as usual.
        struct PaintSpy : QObject {
            QRect painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted |= static_cast<QPaintEvent *>(event)->region().boundingRect();
                return false;
            }
        } spy;
        // Repaints still due from the long text have to be over before the spy is installed;
        // counted in, they would cover most of the view.
        QCoreApplication::sendPostedEvents();
        QTest::qWait(20);
        view->viewport()->installEventFilter(&spy);
        const int height = view->height();
        view->appendText(QStringLiteral(" a"));
        // A precondition of the measurement: if the added text wrapped to a new line, the view
        // would grow and more than the changed lines could be repainted.
        QCOMPARE(view->height(), height);
        QTRY_VERIFY(!spy.painted.isEmpty());
        QVERIFY2(spy.painted.height() < height / 4,
                 qPrintable(QStringLiteral("%1 of %2").arg(spy.painted.height()).arg(height)));
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        // A small painted area alone could be the wrong one. The end of the text, where the new
        // letter stands, has to be inside it; both rectangles are in viewport coordinates.
        QVERIFY(spy.painted.contains(view->cursorRect(end).center()));
    }

    void appendLaysOutOnlyTheTail()
    {
        MarkdownContentWidget view(QStringLiteral("first\n\n| a |\n|---|\n| b |\n\n```\ncode\n```\n\nlast par"));
        view.resize(400, 10);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTextTable *table = nullptr;
        // A QTextTable is a QTextFrame, so it is found by its type among the child frames of the
        // root.
        for (QTextFrame *frame : view.document()->rootFrame()->childFrames()) {
            if (auto *t = qobject_cast<QTextTable *>(frame))
                table = t;
        }
        QVERIFY(table);
        // The QPointer becomes null when the table is deleted, so it tells a kept table from a
        // rebuilt one, which a plain pointer could not do.
        const QPointer<QTextTable> kept(table);
        const int before = view.height();

        view.appendText(QStringLiteral("tly done\n\nand a new paragraph that is long enough to wrap over two lines "
                                       "of this narrow view"));
        // The text has four blocks: "first", the table, the code and "last par". The append
        // completes the fourth and adds a fifth, so three are kept and two rendered.
        QCOMPARE(view.markdown().keptBlocks(), 3);
        QCOMPARE(view.markdown().renderedBlocks(), 2);
        QVERIFY(kept);  // the table was not rebuilt
        QVERIFY(view.document()->toPlainText().endsWith(QStringLiteral("of this narrow view")));
        QVERIFY(view.height() > before);

        // A change earlier in the text lays out again from there.
        view.setText(QStringLiteral("first!\n\nsecond"));
        // The new text shares its first five letters with the old, but the change lies in the
        // first block, and blocks are kept whole or not at all.
        QCOMPARE(view.markdown().keptBlocks(), 0);
        QCOMPARE(view.document()->toPlainText(), QStringLiteral("first!\nsecond"));
    }

    void heightFollowsContentAndWidth()
    {
        // Each of the 40 letters is replaced by "word ", which gives 200 characters with places to
        // wrap.
        MarkdownContentWidget view(QString(40, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")));
        view.resize(600, 10);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int wide = view.height();
        // The height of 10 is only asked for; the view sets its own height from the wrapped text,
        // so a quarter of the width has to make it taller, with no scroll bar needed.
        view.resize(150, 10);
        QVERIFY(view.height() > wide);
        QVERIFY(!view.verticalScrollBar()->isVisible());
    }

    void textIsSelectable()
    {
        MarkdownContentWidget view(QStringLiteral("select **this** text"));
        view.resize(300, 10);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.textInteractionFlags() & Qt::TextSelectableByMouse);
        const QRect first = view.cursorRect(QTextCursor(view.document()));
        QTextCursor end(view.document());
        end.movePosition(QTextCursor::End);
        const QRect last = view.cursorRect(end);
        // The drag runs from the caret position before the first letter to the one after the last,
        // so exactly the whole text should be selected.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseMove(view.viewport(), last.center());
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, last.center());
        // The selection is taken from the rendered document, so the asterisks around "this" are
        // not in it, nor in the copy.
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("select this text"));
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("select this text"));
    }

    void linkTap_data()
    {
        QTest::addColumn<QString>("target");   // "{base}" stands for the loopback service
        QTest::addColumn<bool>("systemOpens");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("headRequests");
        const int preview = int(MarkdownLinkHandler::Outcome::preview);
        const int external = int(MarkdownLinkHandler::Outcome::external);
        const int copied = int(MarkdownLinkHandler::Outcome::copied);
        const int none = int(MarkdownLinkHandler::Outcome::none);
        QTest::newRow("pdf opens the preview") << "{base}/files/report.pdf" << true << preview << 1;
        // No route is set for this path. The look-up is still sent, hence the count of 1, and the
        // name of the file is enough for the preview.
        QTest::newRow("pdf refused by HEAD still previews") << "{base}/gone/report.pdf" << true << preview << 1;
        QTest::newRow("web page opens the browser") << "{base}/files/page" << true << external << 1;
        // The route answers with a PDF content type, but the path has no .pdf ending, and the link
        // goes to the browser: the type alone does not lead to the preview.
        QTest::newRow("pdf content type without the name is a page") << "{base}/files/report" << true << external << 1;
        QTest::newRow("system cannot open: copied") << "{base}/files/page" << false << copied << 1;
        QTest::newRow("mailto opens the mail program") << "mailto:someone@h.test" << true << external << 0;
        // This row and the next two use neither a web nor a mail address. They are copied although
        // the hook would report success, and without any look-up.
        QTest::newRow("file target copied") << "file:///etc/passwd" << true << copied << 0;
        QTest::newRow("custom handler copied") << "someapp://run?x=1" << true << copied << 0;
        QTest::newRow("UNC path copied") << "\\\\server\\share\\a.pdf" << true << copied << 0;
        // The bracket opens an IPv6 address that never ends, so there is no valid URL to request,
        // open or copy.
        QTest::newRow("unparseable target does nothing") << "http://[broken" << true << none << 0;
    }
    void linkTap()
    {
        QFETCH(QString, target);
        QFETCH(bool, systemOpens);
        QFETCH(int, outcome);
        QFETCH(int, headRequests);
        service.route("GET", QStringLiteral("/files/report.pdf"), Response::text("%PDF", 200, "application/pdf"));
        service.route("GET", QStringLiteral("/files/report"), Response::text("%PDF", 200, "application/pdf"));
        service.route("GET", QStringLiteral("/files/page"), Response::text("<html>", 200, "text/html"));
        // The local made by QFETCH hides the member of the same name; the hook reads the member.
        this->systemOpens = systemOpens;
        target.replace(QStringLiteral("{base}"), service.baseUrl().toString());

        // The widget has to be visible for a preview, as previewOnlyWhileTheViewIsShown() checks
        // from the other side.
        QWidget shown;
        shown.show();
        shelltest::ToastRecorder toasts;
        // Otherwise a target copied by an earlier test could pass for a copy made by this tap.
        QGuiApplication::clipboard()->clear();
        const auto result = shelltest::run(MarkdownLinkHandler::tap(target, &shown));
        QCOMPARE(int(result), outcome);
        QCOMPARE(service.requests().size(), headRequests);
        // The look-up may ask only for the headers; a GET would fetch the document on a mere tap.
        for (const auto &request : service.requests())
            QCOMPARE(request.method, QByteArray("HEAD"));
        QCOMPARE(previews, outcome == int(MarkdownLinkHandler::Outcome::preview) ? QStringList{target} : QStringList{});
        if (outcome == int(MarkdownLinkHandler::Outcome::copied)) {
            QCOMPARE(QGuiApplication::clipboard()->text(), target);
            QCOMPARE(toasts.successes, QStringList{QStringLiteral("链接已复制到剪贴板")});
        } else {
            QVERIFY(toasts.successes.isEmpty());
        }
    }

    // Hostile mail links: the mail program never sees an item that attaches a local file.
    void mailLinksDropAttachments_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("opened");
        QTest::newRow("attach") << "mailto:a@h.test?attach=/etc/passwd" << "mailto:a@h.test";
        // The other items keep their order and their escapes. The `%26` in the body has to stay
        // encoded: as a plain `&` it would split the body and start a new item.
        QTest::newRow("attachment among others")
            << "mailto:a@h.test?subject=Hi%20there&attachment=C:%5Ckeys.txt&body=x%26y"
            << "mailto:a@h.test?subject=Hi%20there&body=x%26y";
        // `%61` is the letter a, so `%61ttach` is the key "attach". Keys therefore have to be
        // compared decoded and without regard to case.
        QTest::newRow("any case, encoded key") << "mailto:a@h.test?ATTACH=a&%61ttach=b&Attachment=c&cc=b@h.test"
                                               << "mailto:a@h.test?cc=b@h.test";
        QTest::newRow("no query") << "mailto:a@h.test" << "mailto:a@h.test";
        // Only keys count; the same word as a value is ordinary text.
        QTest::newRow("attachments as a value stay") << "mailto:a@h.test?subject=attach" << "mailto:a@h.test?subject=attach";
    }
    void mailLinksDropAttachments()
    {
        QFETCH(QString, target);
        QFETCH(QString, opened);
        // Unlike in linkTap(), this widget is never shown: handing a link to the mail program does
        // not depend on it, while a preview does.
        QWidget shown;
        const auto result = shelltest::run(MarkdownLinkHandler::tap(target, &shown));
        QCOMPARE(result, MarkdownLinkHandler::Outcome::external);
        QCOMPARE(this->opened.size(), 1);
        // The fetched `opened` hides the member, hence `this->`. FullyEncoded keeps the escapes in
        // the string, so a decoded `%26` or `%20` would be noticed.
        QCOMPARE(this->opened.first().toString(QUrl::FullyEncoded), opened);
    }

    // A host that never answers the look-up: after the download client's time-outs the link
    // goes by its name, a document to the preview and a page to the browser.
    void stalledHostGoesByTheName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("preview");
        QTest::newRow("document") << "/stalled/report.pdf" << true;
        QTest::newRow("page") << "/stalled/page.html" << false;
    }
    void stalledHostGoesByTheName()
    {
        QFETCH(QString, path);
        QFETCH(bool, preview);
        Response silent;
        silent.stall = true;
        service.route("HEAD", path, silent);
        auto client = std::make_shared<app::DownloadHttpClient>();
        // Short time-outs let the silent host be given up within the test's patience. The client
        // has to be registered before the tap for the look-up to use it.
        client->options.connectTimeout = std::chrono::milliseconds(300);
        client->options.receiveTimeout = std::chrono::milliseconds(300);
        app::serviceLocator().registerSingleton<app::DownloadHttpClient>(client);
        QWidget shown;
        shown.show();
        shelltest::ToastRecorder toasts;
        const QString target = url(path);
        const auto result = shelltest::run(MarkdownLinkHandler::tap(target, &shown));
        // Done before the checks, because a failing QCOMPARE returns at once and would leave this
        // client with its short time-outs to the tests that follow.
        app::serviceLocator().reset();
        // A time-out must not lead to a second attempt; the name decides right after the first.
        QCOMPARE(service.count("HEAD", path), 1);
        QCOMPARE(result, preview ? MarkdownLinkHandler::Outcome::preview : MarkdownLinkHandler::Outcome::external);
        QCOMPARE(previews, preview ? QStringList{target} : QStringList{});
        QCOMPARE(opened, preview ? QList<QUrl>{} : QList<QUrl>{QUrl(target)});
        QVERIFY(toasts.successes.isEmpty());
    }

    void previewOnlyWhileTheViewIsShown()
    {
        service.route("GET", QStringLiteral("/files/report.pdf"), Response::text("%PDF", 200, "application/pdf"));
        // Never shown, so the tap ends with no outcome at all, though the same path gives a
        // preview in linkTap() when the widget is visible.
        QWidget hidden;
        const auto result = shelltest::run(MarkdownLinkHandler::tap(url(QStringLiteral("/files/report.pdf")), &hidden));
        QCOMPARE(result, MarkdownLinkHandler::Outcome::none);
        QVERIFY(previews.isEmpty());
    }

    void clickOnALinkTapsIt()
    {
        service.route("GET", QStringLiteral("/files/report.pdf"), Response::text("%PDF", 200, "application/pdf"));
        const QString target = url(QStringLiteral("/files/report.pdf"));
        MarkdownContentWidget view(QStringLiteral("open [the report](") + target + QStringLiteral(") now"));
        view.resize(300, 10);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The tap finishes only after the look-up, later than the click itself, so the spy is
        // connected before the click and the test waits for the signal.
        QSignalSpy finished(&view, &MarkdownContentWidget::linkTapFinished);
        QTextCursor onLink(view.document());
        // The position is taken in the rendered text "open the report now", where the address does
        // not appear: "report" starts at 9, so the caret goes to 11, well inside the link.
        onLink.setPosition(view.document()->toPlainText().indexOf(QStringLiteral("report")) + 2);
        const QPoint at = view.cursorRect(onLink).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(previews, QStringList{target});
    }
};

// Runs all the tests on one object and returns the result of qExec, which is 0 when every test
// passed. The caller has to have created the application object first, since the tests build
// widgets.
int runMarkdownWidgetTest(int argc, char **argv)
{
    MarkdownWidgetTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "markdown_widget_test.moc"
