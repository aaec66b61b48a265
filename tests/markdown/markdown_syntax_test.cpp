// The text side of answers: the HTML pre-pass, which runs become formulas and styled
// spans (and which stay markdown or text), and the styled spans' CSS.
#include "app/ui/kit/markdown/markdown_builders.h"
#include "app/ui/kit/markdown/markdown_content_widget.h"
#include "app/ui/kit/markdown/markdown_document.h"

#include <QRegularExpression>
#include <QTest>

#include <md4c.h>

using namespace app::ui;

namespace {

// A compact form of the parsed blocks: "p{text ⟨latex:false:x⟩ [em]e[/em]}".
QString describe(const std::vector<MarkdownBlock> &blocks)
{
    // One string per top-level block, joined by single spaces at the end, so "p{a $x} p{y$ b}"
    // means two separate blocks, while nested ones such as list items stay inside their parent's
    // braces.
    QStringList out;
    for (const MarkdownBlock &block : blocks) {
        QString s;
        for (const MarkdownEvent &e : block.events) {
            using K = MarkdownEvent::Kind;
            switch (e.kind) {
            case K::enterBlock:
                // Only the block types named here get a prefix. Tables, their sections, rows and
                // lists fall to the default and show as a bare brace, which is why a table starts
                // with "{{{th{": table, head section, row, then the first cell.
                switch (e.type) {
                case MD_BLOCK_P: s += QStringLiteral("p{"); break;
                // For a heading, e.a is the level, so "##Title" comes out as h2.
                case MD_BLOCK_H: s += QStringLiteral("h%1{").arg(e.a); break;
                case MD_BLOCK_CODE: s += QStringLiteral("code{"); break;
                case MD_BLOCK_TD: s += QStringLiteral("td{"); break;
                case MD_BLOCK_TH: s += QStringLiteral("th{"); break;
                case MD_BLOCK_LI: s += QStringLiteral("li{"); break;
                default: s += QStringLiteral("{"); break;
                }
                break;
            // Closing is the same for every block type, so an enter event without its leave event
            // shows up as unbalanced braces in the compared string.
            case K::leaveBlock: s += QLatin1Char('}'); break;
            case K::enterSpan:
                switch (e.type) {
                case MD_SPAN_EM: s += QStringLiteral("[em]"); break;
                case MD_SPAN_STRONG: s += QStringLiteral("[b]"); break;
                case MD_SPAN_CODE: s += QStringLiteral("[code]"); break;
                // For a link span the event's text is the target, while the label arrives in the
                // events that follow. That lets the rows check target and label separately.
                case MD_SPAN_A: s += QStringLiteral("[a ") + e.text + QLatin1Char(']'); break;
                default: s += QStringLiteral("[span]"); break;
                }
                break;
            case K::leaveSpan: s += QStringLiteral("[/]"); break;
            case K::text: s += e.text; break;
            case K::element:
                // Type 0 is a formula, whose extra reads "false" for inline and "true" for
                // display; otherwise extra is the CSS of a styled span. In both cases the text is
                // the raw content between the delimiters.
                s += (e.type == 0 ? QStringLiteral("⟨latex:") : QStringLiteral("⟨styled:")) + e.extra + QLatin1Char(':')
                    + e.text + QStringLiteral("⟩");
                break;
            }
        }
        out << s;
    }
    return out.join(QLatin1Char(' '));
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Slots without such a partner run once.
class MarkdownSyntaxTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void prePass_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("heading without blank") << "##Title\n#word" << "## Title\n# word";
        // A heading needs one to six hashes followed directly by something that is neither blank
        // nor a hash. Seven hashes therefore fail at every count, "##" at the end of a line has
        // nothing to separate, and only "#!" gains a blank.
        QTest::newRow("seven hashes, blank after hash") << "#######a\n# a\n##\n#!" << "#######a\n# a\n##\n# !";
        QTest::newRow("hashes inside a line") << "a ##b" << "a ##b";
        QTest::newRow("styled span") << "x <span style=\"color: red; font-weight: bold\">hot</span> y"
                                     << "x [STYLED:color: red; font-weight: bold]hot[/STYLED] y";
        QTest::newRow("span across lines") << "<span class=\"a\" style=\"color:blue\" id=\"b\">one\ntwo</span>"
                                           << "[STYLED:color:blue]one\ntwo[/STYLED]";
        // Only a double-quoted style attribute makes a marker; this span is treated like one
        // without a style, and just its content stays.
        QTest::newRow("single-quoted style") << "<span style='color:red'>plain</span>" << "plain";
        QTest::newRow("span without style") << "<span>plain</span>" << "plain";
        // The outer opening tag pairs with the first closing tag, not with its own. The marker
        // therefore ends after "ab", and the leftover tags are dropped around "c".
        QTest::newRow("nested spans") << "<span style=\"color:red\">a<span>b</span>c</span>"
                                      << "[STYLED:color:red]ab[/STYLED]c";
        QTest::newRow("line-break tag joins") << "one<br>two<br/>three" << "onetwothree";
        QTest::newRow("bold tags removed") << "<b>word</b> <div class=\"x\">in</div>" << "word in";
        // A tag needs a letter straight after the "<", then blank space, a slash or ">" after its
        // name. "< 2" fails the first condition and "<y$" the second, so formulas with comparisons
        // survive.
        QTest::newRow("comparisons are not tags") << "1 < 2 and 3 > 2, $x<y$ and $y>z$"
                                                  << "1 < 2 and 3 > 2, $x<y$ and $y>z$";
        // Nothing reaches over a blank line: the tags go, their text stays, no marker leaks.
        QTest::newRow("styled span over a blank line") << "<span style=\"color:red\">a\n \nb</span>"
                                                       << "a\n \nb";
        // Here the tag itself is cut by the blank line, so it never completes and remains as text,
        // unlike the complete tags of the row above.
        QTest::newRow("tag over a blank line") << "<b\n\nx>y" << "<b\n\nx>y";
        // The first opening tag finds no partner before the blank line and is removed without a
        // marker. It must not claim the closing tag that belongs to the second span.
        QTest::newRow("span closed after a blank line, then one closed in place")
            << "<span style=\"a\">x\n\n<span style=\"b\">y</span>" << "x\n\n[STYLED:b]y[/STYLED]";
        // With no closing tag at all, each opening tag goes and leaves its text. The repetition
        // makes several unclosed openings follow one another.
        QTest::newRow("unclosed styled spans") << QString(QStringLiteral("<span style=\"a\">x<span>y ")).repeated(3)
                                               << "xy xy xy ";
    }
    void prePass()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(MarkdownContentWidget::_preprocessHtmlToMarkdown(input), expected);
    }

    void inlineSyntaxes_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("heading") << "##Title" << "h2{Title}";
        QTest::newRow("inline formula") << "a $x^2$ b" << "p{a ⟨latex:false:x^2⟩ b}";
        QTest::newRow("display formula") << "$$\\frac{a}{b}$$" << "p{⟨latex:true:\\frac{a}{b}⟩}";
        QTest::newRow("display over lines") << "$$\nx\n$$" << "p{⟨latex:true:\nx\n⟩}";
        QTest::newRow("four dollars") << "$$$$" << "p{$$$$}";
        // The first dollar pairs with the second, so "5 to " becomes the formula and "10 now"
        // stays text. Amounts of money get no special treatment; the next row shows that escaping
        // the first dollar leaves the other without a partner.
        QTest::newRow("two prices") << "from $5 to $10 now" << "p{from ⟨latex:false:5 to ⟩10 now}";
        QTest::newRow("escaped dollar") << "from \\$5 to $10" << "p{from $5 to $10}";
        QTest::newRow("formula across a soft break") << "a $x\ny$ b" << "p{a ⟨latex:false:x\ny⟩ b}";
        QTest::newRow("no formula across paragraphs") << "a $x\n\ny$ b" << "p{a $x} p{y$ b}";
        // A list item can interrupt a paragraph without a blank line, so the two dollars land in
        // different blocks and cannot pair.
        QTest::newRow("no formula into a list") << "a $x\n- y$" << "p{a $x} {li{y$}}";
        // The underscores and the star inside the formula must reach it unchanged, while the same
        // star characters outside still make emphasis.
        QTest::newRow("markdown characters inside TeX") << "$a_1 * b_2$ and *em*"
                                                        << "p{⟨latex:false:a_1 * b_2⟩ and [em]em[/]}";
        QTest::newRow("code span keeps dollars") << "`$x$` $y$" << "p{[code]$x$[/] ⟨latex:false:y⟩}";
        QTest::newRow("fenced code keeps dollars") << "```\n$x$\n```" << "code{$x$\n}";
        // Cells are split at the pipes before formulas are looked for. "$y|z$" is thus cut into
        // "$y" and "z$"; the second piece is a third cell in a table of two columns and is
        // dropped.
        QTest::newRow("table cell") << "| a | b |\n|---|---|\n| $x$ | $y|z$ |"
                                    << "{{{th{a}th{b}}}{{td{⟨latex:false:x⟩}td{$y}}}}";
        // Dollars in the target stay as they are, but the label is ordinary inline text and its
        // formula is recognised.
        QTest::newRow("link target untouched") << "[t $x$](https://h.test/$a$)"
                                               << "p{[a https://h.test/$a$]t ⟨latex:false:x⟩[/]}";
        QTest::newRow("autolink untouched") << "see https://h.test/$a$b" << "p{see [a https://h.test/$a$b]https://h.test/$a$b[/]}";
        // The content of a styled span is passed on raw: neither the emphasis nor the formula
        // inside it is turned into events.
        QTest::newRow("styled span") << "x <span style=\"color: red; font-weight: bold\">*hot* $y$</span>"
                                     << "p{x ⟨styled:color: red; font-weight: bold:*hot* $y$⟩}";
        // Unlike a formula, which may cross a soft break, a styled marker has to close on its own
        // line. Otherwise the whole marker is plain text, with the break shown as a space.
        QTest::newRow("styled marker across a line break stays") << "[STYLED:color:red]a\nb[/STYLED]"
                                                                 << "p{[STYLED:color:red]a b[/STYLED]}";
        QTest::newRow("soft break and paragraphs") << "one\ntwo\n\nthree" << "p{one two} p{three}";
        // U+E000 and U+E001 come out as the replacement character U+FFFD, and the digit between
        // them is kept as ordinary text.
        QTest::newRow("placeholder characters in the text") << QString(QChar(0xE000)) + "0" + QChar(0xE001)
                                                            << "p{\uFFFD0\uFFFD}";
    }
    void inlineSyntaxes()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(describe(MarkdownDocument::parse(input)), expected);
    }

    // The match steps read the text by hand; they must agree with the patterns everywhere.
    void matchStepsAgreeWithPatterns()
    {
        // The samples mix complete, empty, unclosed and line-crossing delimiters, since those are
        // where a hand-written scan and a pattern are most likely to part ways.
        const QStringList texts{
            QStringLiteral("a $x$ b $$y$$ c $$$$ d $ e"), QStringLiteral("$$x$ y$$ $\n$ $$a\nb$$ $"),
            QStringLiteral("[STYLED:color:red]a[/STYLED] [STYLED:]x[/STYLED] [STYLED:a\nb]c[/STYLED]"),
            QStringLiteral("[STYLED:x]a\nb[/STYLED] [STYLED:c]d[/STYLED][/STYLED] [STYLED:e]]f[/STYLED]"),
        };
        // Anchoring makes the pattern match only at the given offset; without it, the search would
        // run ahead and report a later match. Zero stands for no match, as it does for the match
        // steps below.
        const auto viaPattern = [](const QRegularExpression &re, const QString &text, qsizetype at) {
            const QRegularExpressionMatch m =
                re.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            return m.hasMatch() ? m.capturedLength(0) : qsizetype(0);
        };
        for (const QString &text : texts) {
            // Every offset is tried, including those inside a delimiter, such as the second dollar
            // of "$$y$$".
            for (qsizetype at = 0; at < text.size(); ++at) {
                const auto inl = LatexInlineSyntax::match(text, at);
                const auto blk = LatexBlockSyntax::match(text, at);
                const auto sty = StyledTextInlineSyntax::match(text, at);
                QCOMPARE(inl ? inl->length : 0, viaPattern(LatexInlineSyntax::pattern(), text, at));
                QCOMPARE(blk ? blk->length : 0, viaPattern(LatexBlockSyntax::pattern(), text, at));
                QCOMPARE(sty ? sty->length : 0, viaPattern(StyledTextInlineSyntax::pattern(), text, at));
            }
        }
    }

    // The pre-pass reads the text without backtracking; within a piece without a blank line
    // it gives what the four patterns give, on a seeded corpus of tag soup.
    void prePassAgreesWithPatterns()
    {
        using RE = QRegularExpression;
        // (Plain literals: moc misreads raw strings that hold quotes.)
        const RE heading(QStringLiteral("^(#{1,6})([^\\s#])"), RE::MultilineOption);
        const RE styledSpan(QStringLiteral("<span[^>]*style=\"([^\"]*)\"[^>]*>(.*?)</span>"),
                            RE::DotMatchesEverythingOption);
        const RE plainSpan(QStringLiteral("<span[^>]*>(.*?)</span>"), RE::DotMatchesEverythingOption);
        // After the name, attributes are accepted only behind a blank and may not hold angle
        // brackets, which keeps text like "x<y$" from being taken for a tag.
        const RE anyTag(QStringLiteral("</?[A-Za-z][A-Za-z0-9-]*(?:\\s[^<>]*)?/?>"));
        // The order matters. Styled spans go first, because the plain span pattern matches them
        // too and would lose their CSS; the general tag pattern goes last, because it would strip
        // the span tags the other two need. The text is taken by value, so the caller's string is
        // untouched.
        const auto viaPatterns = [&](QString text) {
            text.replace(heading, QStringLiteral("\\1 \\2"));
            text.replace(styledSpan, QStringLiteral("[STYLED:\\1]\\2[/STYLED]"));
            text.replace(plainSpan, QStringLiteral("\\1"));
            text.replace(anyTag, QString());
            return text;
        };
        // Many atoms are fragments of tags, so joining them at random yields unfinished, nested
        // and wrongly closed tags as well as proper ones.
        const QStringList atoms{
            QStringLiteral("<span"), QStringLiteral("</span>"), QStringLiteral(" style=\""), QStringLiteral("style=\""),
            QStringLiteral("\""), QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("a"), QStringLiteral(" "),
            QStringLiteral("\n"), QStringLiteral("#"), QStringLiteral("##x"), QStringLiteral("<b>"), QStringLiteral("</i>"),
            QStringLiteral("<br/>"), QStringLiteral("<a href=x>"), QStringLiteral("/"), QStringLiteral("-"),
            QStringLiteral("中"), QStringLiteral("\t"),
        };
        quint32 seed = 12345;
        // A linear congruential generator that relies on unsigned wrap-around. The fixed seed
        // gives the same texts on each run, so a failure can be repeated; the shift drops the low
        // bits, which repeat after short cycles.
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int round = 0; round < 3000; ++round) {
            QString text;
            // Zero to 23 atoms, so the empty text is covered too.
            const int length = int(next() % 24);
            for (int i = 0; i < length; ++i)
                text += atoms[qsizetype(next() % quint32(atoms.size()))];
            // One piece: a line break never follows another (no blank line inside).
            while (text.contains(QStringLiteral("\n\n")) || text.contains(QStringLiteral("\n\t\n"))
                   || text.contains(QStringLiteral("\n \n")) || text.contains(QStringLiteral("\n\t \n")))
                text.replace(QStringLiteral("\n\n"), QStringLiteral("\na\n"))
                    .replace(QStringLiteral("\n\t\n"), QStringLiteral("\na\n"))
                    .replace(QStringLiteral("\n \n"), QStringLiteral("\na\n"))
                    .replace(QStringLiteral("\n\t \n"), QStringLiteral("\na\n"));
            // A break at the very start leaves a blank first line that has no break before it, so
            // the loop above does not find it. The leading letter fills that line.
            if (text.startsWith(QLatin1Char('\n')) || text.startsWith(QStringLiteral(" \n"))
                || text.startsWith(QStringLiteral("\t\n")))
                text.prepend(QLatin1Char('a'));
            QCOMPARE(MarkdownContentWidget::_preprocessHtmlToMarkdown(text), viaPatterns(text));
        }
    }

    void css_data()
    {
        // Each row's values must have exactly the column types, hence the unsigned suffix on
        // colours and the decimal point in sizes such as 14.0. Without a preferred style, whatever
        // the CSS leaves open is expected as 0xFF333333, size 14, line height 1.4.
        QTest::addColumn<QString>("css");
        QTest::addColumn<bool>("withPreferred");
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<qreal>("height");
        // The preferred style, when given: 0xFF666666 at 16 with line height 1.2.
        QTest::newRow("red bold") << "color: red; font-weight: bold" << false << 0xFFF44336u << 14.0 << 700 << false
                                  << 1.4;
        QTest::newRow("hex and px") << "color:#1A6FE8; font-size: 18px" << false << 0xFF1A6FE8u << 18.0 << 400
                                    << false << 1.4;
        QTest::newRow("pt is no size") << "font-size: 18pt" << false << 0xFF333333u << 14.0 << 400 << false << 1.4;
        QTest::newRow("names are case-sensitive") << "color: Red" << false << 0xFF333333u << 14.0 << 400 << false
                                                  << 1.4;
        // Colour names give the kit's own shades rather than the CSS ones: gray is 9E9E9E, red
        // F44336 and blue 2196F3.
        QTest::newRow("gray and grey") << "color:gray" << false << 0xFF9E9E9Eu << 14.0 << 400 << false << 1.4;
        // The opaque alpha is added to the parsed number, not merged into it: 0x80FF0000 +
        // 0xFF000000 = 0x17FFF0000, whose low 32 bits are 0x7FFF0000.
        QTest::newRow("hex with alpha keeps low 32 bits") << "color:#80FF0000" << false << 0x7FFF0000u << 14.0 << 400
                                                          << false << 1.4;
        // Three digits are not doubled as in CSS. FFF is read as the number 0x00000FFF, and adding
        // the alpha gives 0xFF000FFF.
        QTest::newRow("short hex") << "color:#FFF" << false << 0xFF000FFFu << 14.0 << 400 << false << 1.4;
        // An unreadable colour counts as not given, so the preferred style's colour shows through.
        QTest::newRow("bad hex") << "color:#zz0000" << true << 0xFF666666u << 16.0 << 400 << false << 1.2;
        QTest::newRow("bare hash") << "color:#" << false << 0xFF333333u << 14.0 << 400 << false << 1.4;
        QTest::newRow("pieces trimmed, junk skipped, last wins")
            << " ; color : red ;; nonsense ; color:blue ; font-weight:700 ;font-style: italic"
            << false << 0xFF2196F3u << 14.0 << 700 << true << 1.4;
        // Of the weights in these rows, only bold and 700 have an effect; 600 leaves the weight
        // unset, and oblique does not count as italic.
        QTest::newRow("other weights and styles ignored") << "font-weight: 600; font-style: oblique" << false
                                                          << 0xFF333333u << 14.0 << 400 << false << 1.4;
        QTest::newRow("preferred style fills in") << "font-weight: bold" << true << 0xFF666666u << 16.0 << 700 << false
                                                  << 1.2;
        QTest::newRow("decimal px") << "font-size: 13.5px" << true << 0xFF666666u << 13.5 << 400 << false << 1.2;
        QTest::newRow("malformed number") << "font-size: 1.2.3px" << false << 0xFF333333u << 14.0 << 400 << false
                                          << 1.4;
        // The value is everything after the first colon, "#00FF00: x", which is not a valid hex
        // number, so the default colour remains.
        QTest::newRow("value after the first colon") << "color: #00FF00: x" << false << 0xFF333333u << 14.0 << 400
                                                      << false << 1.4;
    }
    void css()
    {
        QFETCH(QString, css);
        QFETCH(bool, withPreferred);
        std::optional<MarkdownTextStyle> preferred;
        if (withPreferred)
            preferred = MarkdownTextStyle{QColor::fromRgba(0xFF666666), 16, 1.2, std::nullopt, false};
        const MarkdownTextStyle style = StyledTextElementBuilder::styleFor(css, preferred);
        // Colour, size and line height are read without a check, so styleFor has to fill them even
        // when neither the CSS nor a preferred style does. The weight may stay unset and is then
        // compared as 400.
        QTEST(style.color->rgba(), "color");
        QTEST(*style.fontSize, "size");
        QTEST(style.weight.value_or(400), "weight");
        QTEST(style.italic, "italic");
        QTEST(*style.height, "height");
    }

    void parseStyleKeepsColonsInValues()
    {
        // Each piece is split at its first colon only. An empty name and an empty value are both
        // kept as entries.
        const auto parsed = StyledTextElementBuilder::_parseStyle(QStringLiteral("background: url(a:b); :x; y:"));
        QCOMPARE(parsed.value(QStringLiteral("background")), QStringLiteral("url(a:b)"));
        QCOMPARE(parsed.value(QString()), QStringLiteral("x"));
        QCOMPARE(parsed.value(QStringLiteral("y")), QString());
        // The count is what proves that "y" was stored, since looking up a missing name would also
        // give an empty string.
        QCOMPARE(parsed.size(), 3);
    }
};

// Returns qExec's result, which is zero when all tests pass. The moc file included below is needed
// because the Q_OBJECT class is defined in a source file, not a header.
int runMarkdownSyntaxTest(int argc, char **argv)
{
    MarkdownSyntaxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "markdown_syntax_test.moc"
