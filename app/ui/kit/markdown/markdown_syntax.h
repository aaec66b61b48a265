#pragma once
// What the answer text holds besides markdown: formulas between dollar signs and styled
// spans. The HTML pre-pass turns spans into markers; the three syntaxes below find
// formulas and markers, and `MarkdownSource::protect` hides them from the markdown parser
// behind placeholders so that TeX characters never reach its emphasis or escape rules.

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <vector>

namespace app::ui {

// An element the extra syntaxes add to the parsed text: "latex" (attribute
// "displayMode" = "true"/"false") or "styled" (attribute "style" = the CSS text).
struct MarkdownElement {
    QString tag;
    QString textContent;
    QHash<QString, QString> attributes;
    bool operator==(const MarkdownElement &) const = default;
};

// Each syntax matches only at `position` and reports how much it consumed.
struct SyntaxMatch {
    MarkdownElement element;
    qsizetype length = 0;
};

class LatexInlineSyntax {
public:
    static const QRegularExpression &pattern();
    static std::optional<SyntaxMatch> match(const QString &text, qsizetype position);
};

class LatexBlockSyntax {
public:
    static const QRegularExpression &pattern();
    static std::optional<SyntaxMatch> match(const QString &text, qsizetype position);
};

class StyledTextInlineSyntax {
public:
    static const QRegularExpression &pattern();
    static std::optional<SyntaxMatch> match(const QString &text, qsizetype position);
};

// The pre-passed text with every formula and styled marker replaced by a placeholder
// the markdown parser passes through as plain text.
struct ProtectedSource {
    QString text;
    QList<MarkdownElement> elements;  // by placeholder number
    QList<QString> sources;           // the text each placeholder replaced
};

class MarkdownSource {
public:
    // Placeholders are private-use characters around the element's number.
    static constexpr char16_t kOpen = 0xE000;
    static constexpr char16_t kClose = 0xE001;

    static ProtectedSource protect(const QString &text);
    // Puts the original text back (for link targets and titles).
    static QString restore(const QString &text, const ProtectedSource &source);
};

}  // namespace app::ui

namespace app::ui {

// The four replacements that turn the HTML of an answer into markdown (styled spans
// into markers, other tags removed) and give "##Title" its blank, in linear time.
// No replacement reaches over a blank line (a tag or span that would is left to the tag
// removal), so the text is handled in pieces that end after a blank line, and a piece's
// result never changes when text is added after it.
QString preprocessHtmlToMarkdown(const QString &text);
// The end of the piece that starts at `from`: just after the next blank line; -1 when the
// text holds no blank line from there (the piece is still open).
qsizetype htmlPieceEnd(QStringView text, qsizetype from);
// Appends the pre-passed piece to `out`.
void preprocessHtmlPiece(QStringView piece, QString &out);

}  // namespace app::ui
