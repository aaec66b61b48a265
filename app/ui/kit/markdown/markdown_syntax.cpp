#include "app/ui/kit/markdown/markdown_syntax.h"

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
    if (isBlank(line))
        return true;
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    const QStringView rest = line.mid(i);
    if (rest.startsWith(u'>') || rest.startsWith(u'#') || rest.startsWith(u'|') || rest.startsWith(u"```")
        || rest.startsWith(u"~~~"))
        return true;
    if (rest.size() >= 2 && (rest[0] == u'-' || rest[0] == u'*' || rest[0] == u'+')
        && (rest[1] == u' ' || rest[1] == u'\t'))
        return true;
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
    if (cssEnd <= cssStart)
        return std::nullopt;
    const qsizetype innerStart = cssEnd + 1;
    const qsizetype innerEnd = text.indexOf(closing, innerStart);
    if (innerEnd < 0)
        return std::nullopt;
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
    QString text = input;
    // Placeholder characters written by someone else must not name an element.
    text.replace(QChar(kOpen), QChar(QChar::ReplacementCharacter));
    text.replace(QChar(kClose), QChar(QChar::ReplacementCharacter));
    out.text.reserve(text.size());

    const qsizetype n = text.size();
    qsizetype i = 0;
    qsizetype copied = 0;  // text[copied, i) is still to be copied to out.text
    QChar fenceMark;
    qsizetype fenceLength = 0;  // zero: not inside a fenced block
    bool tableRow = false;

    while (i < n) {
        if (i == 0 || text[i - 1] == u'\n') {
            const qsizetype end = lineEnd(text, i);
            const QStringView line = QStringView(text).mid(i, end - i);
            const auto here = fenceAt(line);
            if (fenceLength > 0) {
                if (here && here->first == fenceMark && here->second >= fenceLength
                    && line.trimmed().size() == here->second)
                    fenceLength = 0;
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
        if (c == u'\\' && i + 1 < n && isAsciiPunct(text[i + 1])) {
            i += 2;
            continue;
        }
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
        if ((c == u'h' || c == u'w') && (i == 0 || text[i - 1].isSpace() || text[i - 1] == u'('
                                        || text[i - 1] == u'*' || text[i - 1] == u'_' || text[i - 1] == u'~')) {
            const QStringView rest = QStringView(text).mid(i);
            if (rest.startsWith(u"http://") || rest.startsWith(u"https://") || rest.startsWith(u"www.")) {
                while (i < n && !text[i].isSpace() && text[i] != u'<')
                    ++i;
                continue;
            }
        }
        if (c == u']' && i + 1 < n && text[i + 1] == u'(') {
            const qsizetype close = text.indexOf(u')', i + 2);
            if (close >= 0 && close < lineEnd(text, i)) {
                i = close + 1;
                continue;
            }
        }
        std::optional<SyntaxMatch> found;
        if (c == u'$') {
            found = LatexInlineSyntax::match(text, i);
            if (!found)
                found = LatexBlockSyntax::match(text, i);
        } else if (c == u'[') {
            found = StyledTextInlineSyntax::match(text, i);
        }
        if (found && leavesParagraph(text, i, i + found->length, tableRow))
            found.reset();
        if (!found) {
            ++i;
            continue;
        }
        out.text.append(QStringView(text).mid(copied, i - copied));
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
        if (open < 0 || close < 0) {
            out.append(QStringView(text).mid(i));
            break;
        }
        out.append(QStringView(text).mid(i, open - i));
        bool ok = false;
        const qsizetype index = QStringView(text).mid(open + 1, close - open - 1).toLongLong(&ok);
        if (ok && index >= 0 && index < source.sources.size())
            out.append(source.sources[index]);
        i = close + 1;
    }
    return out;
}

}  // namespace app::ui

namespace app::ui {

QString preprocessHtmlToMarkdown(const QString &input)
{
    using RE = QRegularExpression;
    static const RE heading(QStringLiteral(R"(^(#{1,6})([^\s#]))"), RE::MultilineOption);
    static const RE styledSpan(QStringLiteral(R"re(<span[^>]*style="([^"]*)"[^>]*>(.*?)</span>)re"),
                               RE::DotMatchesEverythingOption);
    static const RE plainSpan(QStringLiteral(R"(<span[^>]*>(.*?)</span>)"), RE::DotMatchesEverythingOption);
    // Only what reads as a tag: a bare "<" in "x < y ... y > z" is text, not markup.
    static const RE anyTag(QStringLiteral(R"(</?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?/?>)"));
    QString text = input;
    if (text.contains(QLatin1Char('#')))
        text.replace(heading, QStringLiteral("\\1 \\2"));
    if (!text.contains(QLatin1Char('<')))
        return text;
    text.replace(styledSpan, QStringLiteral("[STYLED:\\1]\\2[/STYLED]"));
    text.replace(plainSpan, QStringLiteral("\\1"));
    text.replace(anyTag, QString());
    return text;
}

}  // namespace app::ui
