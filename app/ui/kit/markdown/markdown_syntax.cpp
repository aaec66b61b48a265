/*
 * Prepares answer text for a Markdown parser in two separate passes. One walks the text once,
 * stepping over code, escapes and link targets, and swaps LaTeX and styled-text markup for
 * numbered placeholders whose original source can be put back later. The other works piece by
 * piece between blank lines, turning styled HTML spans into the bracketed marker that the first
 * pass recognises and then dropping what else reads as a tag. For a styled span to become an
 * element, the HTML pass therefore has to run before the protecting one.
 */
#include "app/ui/kit/markdown/markdown_syntax.h"

#include <algorithm>
#include <vector>

namespace app::ui {

namespace {

MarkdownElement latex(const QString &source, bool display)
{
    MarkdownElement element;
    element.tag = QStringLiteral("latex");
    element.textContent = source;
    element.attributes.insert(QStringLiteral("displayMode"), display ? QStringLiteral("true") : QStringLiteral("false"));
    return element;
}

bool isBlank(QStringView line)
{
    for (QChar c : line) {
        if (c != u' ' && c != u'\t' && c != u'\r')
            return false;
    }
    return true;
}

// A line that opens a block of its own ends the paragraph an inline element lives in.
bool startsBlock(QStringView line)
{
    // A blank line opens nothing, but it ends the paragraph, which is what the callers ask about.
    if (isBlank(line))
        return true;
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    const QStringView rest = line.mid(i);
    if (rest.startsWith(u'>') || rest.startsWith(u'#') || rest.startsWith(u'|') || rest.startsWith(u"```")
        || rest.startsWith(u"~~~"))
        return true;
    // The marker counts only with white space after it, so a line starting with `*emphasis*` or
    // `-5` continues the paragraph.
    if (rest.size() >= 2 && (rest[0] == u'-' || rest[0] == u'*' || rest[0] == u'+')
        && (rest[1] == u' ' || rest[1] == u'\t'))
        return true;
    // Counting stops at ten so that an overlong number fails the limit of nine below: `12. a`
    // gives 2 and is a list item, while `1234567890. a` gives 10 and is plain text.
    qsizetype digits = 0;
    while (digits < rest.size() && digits < 10 && rest[digits].isDigit())
        ++digits;
    return digits > 0 && digits <= 9 && digits + 1 < rest.size() && (rest[digits] == u'.' || rest[digits] == u')')
        && (rest[digits + 1] == u' ' || rest[digits + 1] == u'\t');
}

qsizetype lineEnd(const QString &text, qsizetype from)
{
    const qsizetype end = text.indexOf(u'\n', from);
    return end < 0 ? text.size() : end;
}

// Whether [from, to) runs past the end of the paragraph (or table row) it starts in.
bool leavesParagraph(const QString &text, qsizetype from, qsizetype to, bool tableRow)
{
    // Each line break in the range is judged by the line after it: `$a` followed by a line `- b$`
    // leaves the paragraph, because that line starts a list. In a table row a pipe ends the cell,
    // so `$a|b$` leaves it as well.
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text[i];
        if (tableRow && (c == u'|' || c == u'\n'))
            return true;
        if (c == u'\n' && startsBlock(QStringView(text).mid(i + 1, lineEnd(text, i + 1) - i - 1)))
            return true;
    }
    return false;
}

bool isAsciiPunct(QChar c)
{
    // Both tests are needed because Unicode files `$`, `+`, `<`, `=`, `|` and the backtick under
    // symbols, not punctuation.
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

QString placeholder(qsizetype index)
{
    return QChar(MarkdownSource::kOpen) + QString::number(index) + QChar(MarkdownSource::kClose);
}

// Opening fence: up to any indentation (fences sit indented inside list items), three
// or more backticks or tildes. Returns the fence's character and length.
std::optional<std::pair<QChar, qsizetype>> fenceAt(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ')
        ++i;
    if (i >= line.size() || (line[i] != u'`' && line[i] != u'~'))
        return std::nullopt;
    const QChar mark = line[i];
    qsizetype n = 0;
    while (i + n < line.size() && line[i + n] == mark)
        ++n;
    if (n < 3)
        return std::nullopt;
    return std::make_pair(mark, n);
}

}  // namespace

const QRegularExpression &LatexInlineSyntax::pattern()
{
    static const QRegularExpression re(QStringLiteral(R"(\$([^\$]+)\$)"), QRegularExpression::MultilineOption);
    return re;
}

// The match steps read the text directly (the scan runs on every streamed piece); they
// match exactly what pattern() matches at `position`.
std::optional<SyntaxMatch> LatexInlineSyntax::match(const QString &text, qsizetype position)
{
    // For `$x$` at 0, `open` is 1, `close` is 2 and the length is 3, both dollar signs included. A
    // second `$` right after the first is refused, which leaves `$$` to the block form.
    const qsizetype open = position + 1;
    if (position >= text.size() || text[position] != u'$' || open >= text.size() || text[open] == u'$')
        return std::nullopt;
    const qsizetype close = text.indexOf(u'$', open);
    if (close < 0)
        return std::nullopt;
    return SyntaxMatch{latex(text.mid(open, close - open), false), close + 1 - position};
}

const QRegularExpression &LatexBlockSyntax::pattern()
{
    static const QRegularExpression re(QStringLiteral(R"(\$\$([^\$]+)\$\$)"), QRegularExpression::MultilineOption);
    return re;
}

std::optional<SyntaxMatch> LatexBlockSyntax::match(const QString &text, qsizetype position)
{
    const qsizetype open = position + 2;
    if (open >= text.size() || text[position] != u'$' || text[position + 1] != u'$' || text[open] == u'$')
        return std::nullopt;
    // The first `$` after the opening has to be doubled, since the content may not hold one:
    // `$$x$$` matches with length 5, but `$$a$b$$` does not match at all.
    const qsizetype close = text.indexOf(u'$', open);
    if (close < 0 || close + 1 >= text.size() || text[close + 1] != u'$')
        return std::nullopt;
    return SyntaxMatch{latex(text.mid(open, close - open), true), close + 2 - position};
}

const QRegularExpression &StyledTextInlineSyntax::pattern()
{
    static const QRegularExpression re(QStringLiteral(R"(\[STYLED:([^\]]+)\](.*?)\[/STYLED\])"),
                                       QRegularExpression::MultilineOption);
    return re;
}

std::optional<SyntaxMatch> StyledTextInlineSyntax::match(const QString &text, qsizetype position)
{
    static constexpr QStringView opening = u"[STYLED:";
    static constexpr QStringView closing = u"[/STYLED]";
    if (!QStringView(text).mid(position).startsWith(opening))
        return std::nullopt;
    const qsizetype cssStart = position + opening.size();
    const qsizetype cssEnd = text.indexOf(u']', cssStart);
    // Covers both a missing `]`, where the index is -1, and an empty style, which the pattern's
    // `+` does not accept.
    if (cssEnd <= cssStart)
        return std::nullopt;
    const qsizetype innerStart = cssEnd + 1;
    const qsizetype innerEnd = text.indexOf(closing, innerStart);
    if (innerEnd < 0)
        return std::nullopt;
    // The pattern's `.` does not match a line break, so the inner text must stay on one line; it
    // may be empty.
    const qsizetype lineBreak = text.indexOf(u'\n', innerStart);
    if (lineBreak >= 0 && lineBreak < innerEnd)
        return std::nullopt;
    MarkdownElement element;
    element.tag = QStringLiteral("styled");
    element.textContent = text.mid(innerStart, innerEnd - innerStart);
    element.attributes.insert(QStringLiteral("style"), text.mid(cssStart, cssEnd - cssStart));
    return SyntaxMatch{element, innerEnd + closing.size() - position};
}

ProtectedSource MarkdownSource::protect(const QString &input)
{
    ProtectedSource out;
    QString cleaned = input;
    // Placeholder characters written by someone else must not name an element.
    cleaned.replace(QChar(kOpen), QChar(QChar::ReplacementCharacter));
    cleaned.replace(QChar(kClose), QChar(QChar::ReplacementCharacter));
    // Read through a const reference: a mutable QString checks for sharing on every index.
    const QString &text = cleaned;
    out.text.reserve(text.size());

    const qsizetype n = text.size();
    qsizetype i = 0;
    // Text is copied only when an element is found, so the branches below skip a stretch by moving
    // `i` alone; it still reaches the output unchanged.
    qsizetype copied = 0;  // text[copied, i) is still to be copied to out.text
    QChar fenceMark;
    qsizetype fenceLength = 0;  // zero: not inside a fenced block
    bool tableRow = false;

    while (i < n) {
        // Line-level state is refreshed only when the scan lands on a line start. A code span or
        // element that runs over a line break jumps past that start and leaves `tableRow` as it
        // was.
        if (i == 0 || text[i - 1] == u'\n') {
            const qsizetype end = lineEnd(text, i);
            const QStringView line = QStringView(text).mid(i, end - i);
            const auto here = fenceAt(line);
            if (fenceLength > 0) {
                // A closing fence uses the same character, is at least as long and has nothing
                // else on its line: four backticks close a fence of three, but three backticks
                // followed by `cpp` do not.
                if (here && here->first == fenceMark && here->second >= fenceLength
                    && line.trimmed().size() == here->second)
                    fenceLength = 0;
                // On a last line without a line break this is n + 1, which simply ends the loop.
                i = end + 1;
                continue;
            }
            if (here) {
                fenceMark = here->first;
                fenceLength = here->second;
                i = end + 1;
                continue;
            }
            tableRow = line.trimmed().startsWith(u'|');
        }
        const QChar c = text[i];
        // Both characters are skipped, so the dollar sign in `\$5` cannot open a formula. A
        // backslash before a letter is ordinary text and only moves the scan by one.
        if (c == u'\\' && i + 1 < n && isAsciiPunct(text[i + 1])) {
            i += 2;
            continue;
        }
        // A code span closes at a run of exactly as many backticks as opened it, so shorter or
        // longer runs on the way are stepped over whole. The search gives up where the paragraph
        // ends. Without a closing run only the opening backticks are skipped, and the text after
        // them is still scanned for elements.
        if (c == u'`') {
            qsizetype run = 0;
            while (i + run < n && text[i + run] == u'`')
                ++run;
            qsizetype j = i + run;
            qsizetype close = -1;
            while (j < n) {
                if (text[j] == u'`') {
                    qsizetype other = 0;
                    while (j + other < n && text[j + other] == u'`')
                        ++other;
                    if (other == run) {
                        close = j;
                        break;
                    }
                    j += other;
                    continue;
                }
                if (text[j] == u'\n' && startsBlock(QStringView(text).mid(j + 1, lineEnd(text, j + 1) - j - 1)))
                    break;
                ++j;
            }
            i = close >= 0 ? close + run : i + run;
            continue;
        }
        // Skips a bare web address up to white space or `<`. Otherwise the dollar signs in a query
        // such as `?a=$1&b=$2` would pair up as a formula and break the address.
        if ((c == u'h' || c == u'w') && (i == 0 || text[i - 1].isSpace() || text[i - 1] == u'('
                                        || text[i - 1] == u'*' || text[i - 1] == u'_' || text[i - 1] == u'~')) {
            const QStringView rest = QStringView(text).mid(i);
            if (rest.startsWith(u"http://") || rest.startsWith(u"https://") || rest.startsWith(u"www.")) {
                while (i < n && !text[i].isSpace() && text[i] != u'<')
                    ++i;
                continue;
            }
        }
        // Keeps a link's target as written when its `)` is on the same line. The link's label lies
        // before this point and has already been scanned, so a formula in it is still replaced.
        if (c == u']' && i + 1 < n && text[i + 1] == u'(') {
            const qsizetype close = text.indexOf(u')', i + 2);
            if (close >= 0 && close < lineEnd(text, i)) {
                i = close + 1;
                continue;
            }
        }
        std::optional<SyntaxMatch> found;
        // At most one of the two can match at a given position: the inline form refuses a second
        // `$`, and the block form requires it.
        if (c == u'$') {
            found = LatexInlineSyntax::match(text, i);
            if (!found)
                found = LatexBlockSyntax::match(text, i);
        } else if (c == u'[') {
            found = StyledTextInlineSyntax::match(text, i);
        }
        // A match across a paragraph end is a coincidence of two lone marks, as with `$5` in one
        // paragraph and `$6` in the next. It is dropped and the scan moves on by one character.
        if (found && leavesParagraph(text, i, i + found->length, tableRow))
            found.reset();
        if (!found) {
            ++i;
            continue;
        }
        out.text.append(QStringView(text).mid(copied, i - copied));
        // The index is taken before the appends below, so placeholder n names both `elements[n]`
        // and `sources[n]`; the two lists must grow together.
        out.text.append(placeholder(out.elements.size()));
        out.elements.append(found->element);
        out.sources.append(text.mid(i, found->length));
        i += found->length;
        copied = i;
    }
    out.text.append(QStringView(text).mid(copied));
    return out;
}

QString MarkdownSource::restore(const QString &text, const ProtectedSource &source)
{
    if (!text.contains(QChar(kOpen)))
        return text;
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QChar(kOpen), i);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QChar(kClose), open);
        // An opening mark without a closing one is no placeholder, so the rest is copied as it
        // stands.
        if (open < 0 || close < 0) {
            out.append(QStringView(text).mid(i));
            break;
        }
        out.append(QStringView(text).mid(i, open - i));
        bool ok = false;
        const qsizetype index = QStringView(text).mid(open + 1, close - open - 1).toLongLong(&ok);
        // A placeholder whose content is not a number, or is out of range, leaves nothing in the
        // result.
        if (ok && index >= 0 && index < source.sources.size())
            out.append(source.sources[index]);
        i = close + 1;
    }
    return out;
}

}  // namespace app::ui

namespace app::ui {

namespace {

// ASCII white space as the patterns' "\s" reads it.
bool isPatternSpace(QChar c)
{
    // Narrower than QChar::isSpace, which also accepts Unicode spaces such as the no-break space.
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

// "^(#{1,6})([^\s#])" with multi-line anchors, replaced by "\1 \2".
void spaceHeadings(QString &text)
{
    if (!text.contains(QLatin1Char('#')))
        return;
    QString out;
    qsizetype copied = 0;
    for (qsizetype line = 0; line < text.size();) {
        qsizetype hashes = 0;
        while (line + hashes < text.size() && text[line + hashes] == u'#')
            ++hashes;
        const qsizetype after = line + hashes;
        // `##Title` gives `hashes` 2 and becomes `## Title`; seven or more hashes are no heading
        // and stay as they are.
        if (hashes >= 1 && hashes <= 6 && after < text.size() && !isPatternSpace(text[after]) && text[after] != u'#') {
            out.append(QStringView(text).mid(copied, after - copied));
            out.append(QLatin1Char(' '));
            copied = after;
        }
        const qsizetype end = text.indexOf(u'\n', after);
        if (end < 0)
            break;
        line = end + 1;
    }
    // An insertion always comes after at least one hash, so zero means that nothing changed and
    // the text can be left alone.
    if (copied == 0)
        return;
    out.append(QStringView(text).mid(copied));
    text = out;
}

std::vector<qsizetype> positionsOf(QStringView text, QStringView needle)
{
    std::vector<qsizetype> at;
    // The positions come out in ascending order, which the binary searches over them rely on.
    for (qsizetype i = text.indexOf(needle); i >= 0; i = text.indexOf(needle, i + 1))
        at.push_back(i);
    return at;
}

// The first of the sorted positions at or after `from`; -1 when none.
qsizetype firstFrom(const std::vector<qsizetype> &sorted, qsizetype from)
{
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), from);
    return it == sorted.end() ? -1 : *it;
}

// "<span[^>]*style="([^"]*)"[^>]*>(.*?)</span>" ("." matching line breaks), replaced by the
// styled marker. Read without backtracking: at each "<span" the pattern takes the last
// `style="` before the tag's first ">" for which the value's closing quote, a ">" after it
// and a "</span>" after that exist; those three only move on as the candidate does, so the
// usable candidates are the first ones and a binary search finds the last of them.
void markStyledSpans(QString &text)
{
    // The view reads the caller's string, so `text` must not change until the result is assigned
    // at the end.
    const QStringView view(text);
    const std::vector<qsizetype> opens = positionsOf(view, u"<span");
    if (opens.empty())
        return;
    const std::vector<qsizetype> closes = positionsOf(view, u"</span>");
    if (closes.empty())
        return;
    const std::vector<qsizetype> styles = positionsOf(view, u"style=\"");
    std::vector<qsizetype> quotes;
    std::vector<qsizetype> ends;
    for (qsizetype i = 0; i < view.size(); ++i) {
        if (view[i] == u'"')
            quotes.push_back(i);
        else if (view[i] == u'>')
            ends.push_back(i);
    }
    const qsizetype lastClose = closes.back();
    // Where the value, the tag and the span of a `style="` at `s` end; -1 when they do not.
    struct Span {
        qsizetype valueEnd = -1;
        qsizetype tagEnd = -1;
    };
    auto spanAt = [&](qsizetype s) {
        Span span;
        // 7 is the length of `style="`, as it is of `</span>` further down; 5 is that of `<span`.
        span.valueEnd = firstFrom(quotes, s + 7);
        if (span.valueEnd >= 0)
            span.tagEnd = firstFrom(ends, span.valueEnd + 1);
        return span;
    };
    auto usable = [&](qsizetype s) {
        const Span span = spanAt(s);
        // A tag end before the last `</span>` proves that some closing tag follows it, without a
        // search for which one.
        return span.tagEnd >= 0 && span.tagEnd < lastClose;
    };
    QString out;
    qsizetype copied = 0;
    for (const qsizetype open : opens) {
        // An opening inside a span already replaced was copied along with the inner text and is
        // left to the later steps.
        if (open < copied)
            continue;
        const qsizetype tagEnd = firstFrom(ends, open + 5);
        // No `>` follows this opening, so none follows a later one either.
        if (tagEnd < 0)
            break;
        auto first = std::lower_bound(styles.begin(), styles.end(), open + 5);
        auto last = std::lower_bound(first, styles.end(), tagEnd);
        if (first == last || !usable(*first))
            continue;
        // The usable candidates are [first, good): find `good`.
        auto lo = first + 1;
        auto hi = last;
        while (lo < hi) {
            const auto mid = lo + (hi - lo) / 2;
            if (usable(*mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        // `lo - 1` is the last usable candidate; it exists because the first was tested above. In
        // `<span style="color:red">a</span>` it is 6, the value runs from 13 to 22, the tag ends
        // at 23 and the span closes at 25, which gives `[STYLED:color:red]a[/STYLED]`.
        const qsizetype style = *(lo - 1);
        const Span span = spanAt(style);
        // Always found, since `usable` required a `</span>` after this tag end.
        const qsizetype close = firstFrom(closes, span.tagEnd + 1);
        out.append(view.mid(copied, open - copied));
        out.append(QLatin1String("[STYLED:"));
        out.append(view.mid(style + 7, span.valueEnd - style - 7));
        out.append(QLatin1Char(']'));
        out.append(view.mid(span.tagEnd + 1, close - span.tagEnd - 1));
        out.append(QLatin1String("[/STYLED]"));
        copied = close + 7;
    }
    if (copied == 0)
        return;
    out.append(view.mid(copied));
    text = out;
}

// "<span[^>]*>(.*?)</span>" ("." matching line breaks), replaced by the inner text.
void unwrapPlainSpans(QString &text)
{
    const QStringView view(text);
    QString out;
    qsizetype copied = 0;
    qsizetype tagEnd = -1;  // the first ">" at or after the last place asked
    qsizetype close = -1;   // the first "</span>" at or after the last place asked
    for (qsizetype open = view.indexOf(u"<span"); open >= 0; open = view.indexOf(u"<span", open + 1)) {
        if (open < copied)
            continue;
        // Both marks are searched again only once the scan has passed them. They move only
        // forward, so many openings do not cause repeated reading of the same text.
        if (tagEnd < open + 5)
            tagEnd = view.indexOf(u'>', open + 5);
        if (tagEnd < 0)
            break;
        if (close < tagEnd + 1)
            close = view.indexOf(u"</span>", tagEnd + 1);
        if (close < 0)
            break;
        out.append(view.mid(copied, open - copied));
        out.append(view.mid(tagEnd + 1, close - tagEnd - 1));
        copied = close + 7;
    }
    if (copied == 0)
        return;
    out.append(view.mid(copied));
    text = out;
}

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// "</?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?/?>" removed: only what reads as a tag, so a bare
// "<" in "x < y ... y > z" stays text.
void removeTags(QString &text)
{
    const QStringView view(text);
    const qsizetype n = view.size();
    QString out;
    qsizetype copied = 0;
    qsizetype open = view.indexOf(u'<');
    while (open >= 0) {
        qsizetype i = open + 1;
        if (i < n && view[i] == u'/')
            ++i;
        // Stays -1 unless a complete tag is read: `<br>`, `<br/>` and `</p>` end right after the
        // name, while `<br />` and tags with attributes go through the white space branch, which
        // must reach `>` before another `<`.
        qsizetype end = -1;
        if (i < n && isAsciiLetter(view[i])) {
            ++i;
            while (i < n && (isAsciiLetter(view[i]) || (view[i] >= u'0' && view[i] <= u'9') || view[i] == u'-'))
                ++i;
            if (i < n && view[i] == u'>') {
                end = i;
            } else if (i + 1 < n && view[i] == u'/' && view[i + 1] == u'>') {
                end = i + 1;
            } else if (i < n && isPatternSpace(view[i])) {
                qsizetype j = i + 1;
                while (j < n && view[j] != u'<' && view[j] != u'>')
                    ++j;
                if (j < n && view[j] == u'>')
                    end = j;
                i = j;
            }
        }
        if (end < 0) {
            // Resumes where reading stopped, because the characters passed over hold no `<`; one
            // that stopped the attribute scan is itself tried next.
            open = view.indexOf(u'<', std::max(open + 1, i));
            continue;
        }
        out.append(view.mid(copied, open - copied));
        copied = end + 1;
        open = view.indexOf(u'<', copied);
    }
    if (copied == 0)
        return;
    out.append(view.mid(copied));
    text = out;
}

}  // namespace

qsizetype htmlPieceEnd(QStringView text, qsizetype from)
{
    qsizetype line = from;
    while (line < text.size()) {
        const qsizetype end = text.indexOf(u'\n', line);
        // A last line without its line break never ends a piece, even when blank so far, since
        // later text may still fill it. For `a\n\nb` from 0 the result is 3, just past the blank
        // line.
        if (end < 0)
            return -1;
        bool blank = true;
        for (qsizetype i = line; i < end && blank; ++i)
            blank = text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r';
        if (blank)
            return end + 1;
        line = end + 1;
    }
    return -1;
}

void preprocessHtmlPiece(QStringView piece, QString &out)
{
    QString text = piece.toString();
    spaceHeadings(text);
    if (text.contains(QLatin1Char('<'))) {
        // The order matters: unwrapping first would lose the styles, and removing tags first would
        // leave neither span step a tag to pair.
        markStyledSpans(text);
        unwrapPlainSpans(text);
        removeTags(text);
    }
    // Appends, so a caller can build up the result over successive pieces.
    out.append(text);
}

QString preprocessHtmlToMarkdown(const QString &input)
{
    QString out;
    out.reserve(input.size());
    qsizetype from = 0;
    while (from < input.size()) {
        qsizetype end = htmlPieceEnd(input, from);
        // The remainder without a closing blank line forms the last piece. Since pieces are
        // handled apart, a span that runs across a blank line is not paired; its two tags are
        // removed separately and its text stays.
        if (end < 0)
            end = input.size();
        preprocessHtmlPiece(QStringView(input).mid(from, end - from), out);
        from = end;
    }
    return out;
}

}  // namespace app::ui
