#pragma once
// An answer's text rendered into a QTextDocument, again on every change of the text, at
// the cost of its changed tail: the text is parsed whole (cheap), each top-level block
// is compared with what was rendered last time, and only the blocks from the first
// difference on are removed and laid out again.

#include "app/ui/kit/markdown/markdown_syntax.h"

#include <QString>

#include <vector>

class QTextDocument;

namespace app::ui {

// One parser event of a top-level block, with everything it renders from, so that two
// equal lists render the same.
struct MarkdownEvent {
    enum class Kind : quint8 { enterBlock, leaveBlock, enterSpan, leaveSpan, text, element };
    Kind kind = Kind::text;
    int type = 0;    // the parser's block, span or text type
    int a = 0;       // heading level, list start, task mark, column count, alignment
    int b = 0;       // row count
    QString text;    // text; link target; element content
    QString extra;   // link title; element attributes
    bool operator==(const MarkdownEvent &) const = default;
};

struct MarkdownBlock {
    std::vector<MarkdownEvent> events;
    bool operator==(const MarkdownBlock &) const = default;
};

class MarkdownDocument {
public:
    explicit MarkdownDocument(QTextDocument *document);

    // Renders `text` (the whole answer so far).
    void setText(const QString &text);
    QString text() const { return m_text; }

    // Parses the pre-passed text into top-level blocks.
    static std::vector<MarkdownBlock> parse(const QString &text);

    // How the last setText went: blocks kept as they were and blocks laid out anew.
    int keptBlocks() const { return m_kept; }
    int renderedBlocks() const { return m_rendered; }

private:
    QTextDocument *m_document;
    QString m_text;
    std::vector<MarkdownBlock> m_blocks;
    std::vector<int> m_starts;      // document position where each block's content starts
    std::vector<bool> m_startsFresh; // whether that position was an empty block to reuse
    bool m_endFresh = true;
    int m_kept = 0;
    int m_rendered = 0;
};

}  // namespace app::ui
