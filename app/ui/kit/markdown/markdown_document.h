#pragma once
// An answer's text rendered into a QTextDocument, again on every change of the text, at
// the cost of its changed tail. Text that only grows (a streamed answer) is pre-passed
// once per piece that ends after a blank line and parsed from the start of the last
// top-level block that can still change; each block from there is compared with what was
// rendered last time, and only the blocks from the first difference on are removed and
// laid out again; in a last paragraph, only from its first changed event on.
//
// A long last paragraph is cut, while it grows, into blocks of whole lines: the head keeps
// the lines it has (their breaks are those of the whole paragraph at this width) and only
// the last few lines are laid out again as text comes. `joinSegments` makes it one block
// again (the view does so when its width changes and before a selection by paragraph).

#include "app/ui/kit/markdown/markdown_syntax.h"

#include <QString>
#include <QStringView>
#include <QTextFormat>
#include <QTextCharFormat>
#include <QTextBlockFormat>

#include <optional>
#include <utility>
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

    // Parses the text (pre-passed here) into top-level blocks.
    static std::vector<MarkdownBlock> parse(const QString &text);
    static std::vector<MarkdownBlock> parsePrepassed(QStringView prepassed);

    // Makes a cut paragraph whole again, as a full render has it.
    void joinSegments();
    bool hasSegments() const { return m_segments > 0; }
    // Marks a block that goes on with the paragraph before it (no line break when copied).
    static constexpr int kContinuesParagraph = QTextFormat::UserProperty + 40;
    static constexpr int kSplitLines = 12;
    static constexpr int kLiveLines = 4;
    // A last paragraph longer than this is parsed from a tail of about this length.
    static constexpr qsizetype kTailLength = 64;

    // How the last setText went: blocks kept as they were and blocks laid out anew.
    int keptBlocks() const { return m_kept; }
    int renderedBlocks() const { return m_rendered; }
    // Where the last paragraph's text is parsed from on the next change; -1 when it is not
    // parsed apart from the rest.
    qsizetype tailStart() const { return m_tail.active ? m_tail.start : -1; }

private:
    struct Fence {
        QChar mark;
        qsizetype length = 0;  // zero: outside
    };

    // Renders the whole text from its first changed top-level block.
    void renderWhole(const QString &text);
    void resetStreamState();
    // Follows fences over the newly pre-passed lines and notes where top-level blocks may start.
    void scanPrepassed();
    // Where the document changed; -1 when the paragraph could not be updated in place.
    int updateLastParagraph(const MarkdownBlock &was, const MarkdownBlock &now);
    // Removes the document from `start` on and renders the last block from event `from` on
    // (`skip` characters of its text are there), the spans open there opened from `replayFrom`.
    int renderParagraphFrom(const MarkdownBlock &block, size_t from, qsizetype skip, int start, size_t replayFrom);
    // Tells the view that the document changed from `changedFrom` on.
    void announceFrom(int changedFrom);
    // The last paragraph's tail (see the .cpp): parsed alone, with "a " before it when `spaced`.
    static std::optional<std::vector<MarkdownEvent>> parseTail(QStringView raw, bool spaced);
    void openTail();
    // Renders `text` by parsing only the tail; false when it needs the whole way.
    bool appendToTail(const QString &text);
    // Moves the tail's start on as far as the text before it is final.
    void advanceTail();
    bool cutTail(qsizetype at);
    // Where the paragraph was cut; -1 when it was not.
    int splitLastParagraph();
    // The last paragraph's format for its live block (one that goes on a cut-off head).
    QTextBlockFormat liveFormat(bool continues) const;

    QTextDocument *m_document;
    QString m_text;
    qsizetype m_done = 0;       // m_text[0, m_done): whole pieces, pre-passed into m_prepassed
    QString m_prepassed;
    qsizetype m_scanned = 0;    // m_prepassed[0, m_scanned) read by scanPrepassed
    Fence m_protectFence;
    Fence m_parserFence;
    std::vector<qsizetype> m_cuts;  // line starts after a blank line, outside fences
    qsizetype m_cut = 0;        // m_prepassed[0, m_cut) gave the final blocks
    size_t m_finalBlocks = 0;   // leading blocks that no later text changes
    bool m_references = false;
    std::vector<int> m_ends;    // where the output of each event of the last block ends
    int m_segments = 0;         // blocks cut off the last paragraph's head
    qreal m_segmentWidth = -1;
    QTextBlockFormat m_segmentFormat;
    std::vector<MarkdownBlock> m_blocks;
    std::vector<int> m_starts;      // document position where each block's content starts
    std::vector<bool> m_startsFresh; // whether that position was an empty block to reuse
    std::vector<std::pair<QTextBlockFormat, QTextCharFormat>> m_startFormats;  // of that block then
    bool m_endFresh = true;
    bool m_openIsParagraph = false;  // the text after the last cut is one paragraph
    struct Tail {
        bool active = false;
        qsizetype start = 0;    // m_text[start, end) is parsed on each change
        size_t head = 1;        // the last block's events before this one are final...
        qsizetype seam = 0;     // ...and this many characters of the text event before it
        qsizetype retryAt = 0;  // the tail's length at which a failed cut is tried again
    };
    Tail m_tail;
    int m_kept = 0;
    int m_rendered = 0;
};

}  // namespace app::ui
