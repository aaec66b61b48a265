#include "app/ui/kit/markdown/markdown_document.h"

#include "app/core/services/sse/html_entities.h"
#include "app/ui/kit/markdown/markdown_builders.h"

#include <QBrush>
#include <QByteArray>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <md4c.h>

namespace app::ui {

namespace {

using Kind = MarkdownEvent::Kind;
constexpr QChar kLineStrut(0x200B);

// Collects the parser's events, one list per top-level block, with the placeholders
// turned back into elements.
class Collector {
public:
    explicit Collector(const ProtectedSource &source) : m_source(source) {}

    std::vector<MarkdownBlock> blocks;

    static int enterBlock(MD_BLOCKTYPE type, void *detail, void *self)
    {
        static_cast<Collector *>(self)->onBlock(true, type, detail);
        return 0;
    }
    static int leaveBlock(MD_BLOCKTYPE type, void *detail, void *self)
    {
        static_cast<Collector *>(self)->onBlock(false, type, detail);
        return 0;
    }
    static int enterSpan(MD_SPANTYPE type, void *detail, void *self)
    {
        static_cast<Collector *>(self)->onSpan(true, type, detail);
        return 0;
    }
    static int leaveSpan(MD_SPANTYPE type, void *detail, void *self)
    {
        static_cast<Collector *>(self)->onSpan(false, type, detail);
        return 0;
    }
    static int text(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *self)
    {
        static_cast<Collector *>(self)->onText(type, QString::fromUtf8(text, qsizetype(size)));
        return 0;
    }

private:
    const ProtectedSource &m_source;
    int m_depth = 0;

    std::vector<MarkdownEvent> &events() { return blocks.back().events; }

    QString attribute(const MD_ATTRIBUTE &attr) const
    {
        return MarkdownSource::restore(QString::fromUtf8(attr.text, qsizetype(attr.size)), m_source);
    }

    void onBlock(bool enter, MD_BLOCKTYPE type, void *detail)
    {
        if (type == MD_BLOCK_DOC)
            return;
        if (enter && m_depth++ == 0)
            blocks.emplace_back();
        if (!enter)
            --m_depth;
        MarkdownEvent e;
        e.kind = enter ? Kind::enterBlock : Kind::leaveBlock;
        e.type = type;
        if (enter) {
            switch (type) {
            case MD_BLOCK_H: e.a = int(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level); break;
            case MD_BLOCK_OL: e.a = int(static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start); break;
            case MD_BLOCK_LI: {
                const auto *li = static_cast<MD_BLOCK_LI_DETAIL *>(detail);
                e.a = li->is_task ? int(li->task_mark) : 0;
                break;
            }
            case MD_BLOCK_TABLE: {
                const auto *table = static_cast<MD_BLOCK_TABLE_DETAIL *>(detail);
                e.a = int(table->col_count);
                e.b = int(table->head_row_count + table->body_row_count);
                break;
            }
            case MD_BLOCK_TH:
            case MD_BLOCK_TD: e.a = int(static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align); break;
            default: break;
            }
        }
        events().push_back(std::move(e));
    }

    void onSpan(bool enter, MD_SPANTYPE type, void *detail)
    {
        MarkdownEvent e;
        e.kind = enter ? Kind::enterSpan : Kind::leaveSpan;
        e.type = type;
        if (enter && type == MD_SPAN_A) {
            const auto *a = static_cast<MD_SPAN_A_DETAIL *>(detail);
            e.text = attribute(a->href);
            e.extra = attribute(a->title);
        } else if (enter && type == MD_SPAN_IMG) {
            const auto *img = static_cast<MD_SPAN_IMG_DETAIL *>(detail);
            e.text = attribute(img->src);
            e.extra = attribute(img->title);
        }
        events().push_back(std::move(e));
    }

    void addText(int type, const QString &text)
    {
        if (text.isEmpty())
            return;
        auto &list = events();
        if (!list.empty() && list.back().kind == Kind::text && list.back().type == type) {
            list.back().text += text;
            return;
        }
        MarkdownEvent e;
        e.kind = Kind::text;
        e.type = type;
        e.text = text;
        list.push_back(std::move(e));
    }

    void onText(MD_TEXTTYPE type, const QString &text)
    {
        switch (type) {
        case MD_TEXT_NULLCHAR: addText(MD_TEXT_NORMAL, QString(QChar::ReplacementCharacter)); return;
        case MD_TEXT_BR: addText(MD_TEXT_NORMAL, QString(QChar::LineSeparator)); return;
        case MD_TEXT_SOFTBR: addText(MD_TEXT_NORMAL, QStringLiteral(" ")); return;
        case MD_TEXT_ENTITY: addText(MD_TEXT_NORMAL, decodeHtmlEntities(text)); return;
        case MD_TEXT_CODE: addText(MD_TEXT_CODE, MarkdownSource::restore(text, m_source)); return;
        default: break;
        }
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype open = text.indexOf(QChar(MarkdownSource::kOpen), i);
            const qsizetype close = open < 0 ? -1 : text.indexOf(QChar(MarkdownSource::kClose), open);
            if (open < 0 || close < 0) {
                addText(MD_TEXT_NORMAL, text.mid(i));
                return;
            }
            addText(MD_TEXT_NORMAL, text.mid(i, open - i));
            bool ok = false;
            const qsizetype index = QStringView(text).mid(open + 1, close - open - 1).toLongLong(&ok);
            if (ok && index >= 0 && index < m_source.elements.size()) {
                const MarkdownElement &element = m_source.elements[index];
                MarkdownEvent e;
                e.kind = Kind::element;
                e.type = element.tag == QLatin1String("latex") ? 0 : 1;
                e.text = element.textContent;
                e.extra = e.type == 0 ? element.attributes.value(QStringLiteral("displayMode"))
                                      : element.attributes.value(QStringLiteral("style"));
                events().push_back(std::move(e));
            }
            i = close + 1;
        }
    }
};

// Replays the events of top-level blocks into the document at the cursor.
class Renderer {
public:
    Renderer(QTextDocument *document, QTextCursor cursor, bool fresh)
        : m_document(document), m_cursor(cursor), m_fresh(fresh)
    {
    }

    QTextCursor &cursor() { return m_cursor; }
    bool fresh() const { return m_fresh; }

    void render(const MarkdownBlock &block)
    {
        for (const MarkdownEvent &e : block.events) {
            switch (e.kind) {
            case Kind::enterBlock: enterBlock(e); break;
            case Kind::leaveBlock: leaveBlock(e); break;
            case Kind::enterSpan: enterSpan(e); break;
            case Kind::leaveSpan: leaveSpan(e); break;
            case Kind::text: text(e); break;
            case Kind::element: element(e); break;
            }
        }
        m_needBlock = false;
    }

private:
    using Sheet = MarkdownStyleSheet;
    struct ListState {
        bool ordered = false;
        int next = 1;  // the next item's number
    };

    QTextDocument *m_document;
    QTextCursor m_cursor;
    bool m_fresh;
    bool m_needBlock = false;
    bool m_resuming = false;  // the pending block only continues a paragraph after a display formula
    bool m_pendingItem = false;
    QString m_taskPrefix;
    QTextBlockFormat m_pendingFormat;
    QTextBlockFormat m_leafFormat;  // of the paragraph being written, to resume after a display formula
    std::vector<QTextCharFormat> m_chars{Sheet::text(Sheet::Block::paragraph)};
    std::vector<ListState> m_lists;
    std::vector<QTextFrame *> m_frames;  // null for a quote beyond the nesting cap
    int m_builtFrames = 0;
    std::vector<size_t> m_frameLists;    // list depth where each open frame began
    std::optional<QString> m_imageAlt;   // while inside an image's alt text
    QString m_imageUrl;
    int m_images = 0;                    // images open (md4c allows one inside another's alt)
    bool m_breakAfterImage = false;
    struct TableState {
        QTextTable *table = nullptr;
        int row = -1;
        int column = -1;
    };
    std::vector<TableState> m_tables;
    bool m_inCode = false;
    QString m_code;
    int m_quotes = 0;

    QTextCharFormat top() const { return m_chars.back(); }
    void pushChar(const QTextCharFormat &format) { m_chars.push_back(format); }
    void popChar()
    {
        if (m_chars.size() > 1)
            m_chars.pop_back();
    }

    // The indent of the lists open inside the innermost frame, flat beyond the cap.
    qreal listIndent() const
    {
        const size_t base = m_frameLists.empty() ? 0 : m_frameLists.back();
        const size_t depth = m_lists.size() - qMin(base, m_lists.size());
        return Sheet::kListIndent * qreal(qMin<size_t>(depth, Sheet::kMaxNesting));
    }

    // An empty block left before a frame or table takes no room.
    void collapseFreshBlock()
    {
        QTextBlockFormat collapsed;
        collapsed.setLineHeight(0, QTextBlockFormat::FixedHeight);
        m_cursor.setBlockFormat(collapsed);
        QTextCharFormat tiny;
        tiny.setFontPointSize(1);
        m_cursor.setBlockCharFormat(tiny);
    }

    void openBlock(QTextBlockFormat format, const QTextCharFormat &chars)
    {
        if (m_quotes > 0) {
            // The frame's padding gives 8 on every side; the sides take 12.
            const qreal side = Sheet::kQuoteInsetX - Sheet::kQuoteInsetY;
            format.setLeftMargin(side);
            format.setRightMargin(side);
        }
        format.setLeftMargin(format.leftMargin() + listIndent());
        // An item's first line hangs out by the marker's room.
        if (m_pendingItem)
            format.setTextIndent(-Sheet::kListIndent);
        m_pendingFormat = format;
        m_leafFormat = format;
        m_needBlock = true;
        pushChar(chars);
    }

    void ensureBlock()
    {
        if (!m_needBlock)
            return;
        m_needBlock = false;
        m_resuming = false;
        m_breakAfterImage = false;
        if (m_fresh) {
            m_cursor.setBlockFormat(m_pendingFormat);
            m_cursor.setBlockCharFormat(top());
        } else {
            m_cursor.insertBlock(m_pendingFormat, top());
        }
        m_fresh = false;
        if (m_pendingItem) {
            m_pendingItem = false;
            ListState &state = m_lists.back();
            using Bullet = ListMarkerObject::Bullet;
            Bullet shape = Bullet::text;
            QString marker = m_taskPrefix;  // a task item shows its box in place of the bullet
            if (marker.isEmpty() && state.ordered) {
                marker = QString::number(state.next) + QLatin1Char('.');
            } else if (marker.isEmpty()) {
                const size_t level = m_lists.size() - (m_frameLists.empty() ? 0 : m_frameLists.back());
                shape = level <= 1 ? Bullet::disc : level == 2 ? Bullet::circle : Bullet::square;
                marker = shape == Bullet::disc ? QStringLiteral("\u2022")
                                               : shape == Bullet::circle ? QStringLiteral("\u25E6")
                                                                         : QStringLiteral("\u25AA");
            }
            ++state.next;
            m_cursor.insertText(QString(QChar::ObjectReplacementCharacter),
                                ListMarkerObject::format(marker, shape, top()));
        }
    }

    void pushFrame(QTextFrameFormat format)
    {
        ensureBlock();
        format.setLeftMargin(format.leftMargin() + listIndent());
        if (m_fresh)
            collapseFreshBlock();
        m_frames.push_back(m_cursor.insertFrame(format));
        m_frameLists.push_back(m_lists.size());
        ++m_builtFrames;
        m_fresh = true;
    }

    void leaveFrame(QTextFrame *frame)
    {
        m_cursor = frame->lastCursorPosition();
        m_cursor.movePosition(QTextCursor::NextCharacter);
        m_fresh = true;
        m_needBlock = false;
    }

    void popFrame()
    {
        if (m_frames.empty())
            return;
        QTextFrame *frame = m_frames.back();
        m_frames.pop_back();
        if (!frame)
            return;
        m_frameLists.pop_back();
        --m_builtFrames;
        leaveFrame(frame);
    }

    void enterBlock(const MarkdownEvent &e)
    {
        switch (MD_BLOCKTYPE(e.type)) {
        case MD_BLOCK_QUOTE: {
            if (m_builtFrames >= Sheet::kMaxNesting) {
                m_frames.push_back(nullptr);
                ++m_quotes;
                pushChar(Sheet::text(Sheet::Block::quote));
                break;
            }
            QTextFrameFormat frame;
            frame.setBackground(QColor::fromRgba(Sheet::kQuoteBackground));
            frame.setBorderStyle(QTextFrameFormat::BorderStyle_None);
            frame.setBorder(0);
            frame.setPadding(Sheet::kQuoteInsetY);
            frame.setBottomMargin(Sheet::kBlockSpacing);
            pushFrame(frame);
            ++m_quotes;
            pushChar(Sheet::text(Sheet::Block::quote));
            break;
        }
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            m_lists.push_back({e.type == MD_BLOCK_OL, e.type == MD_BLOCK_OL ? e.a : 1});
            break;
        case MD_BLOCK_LI:
            m_pendingItem = !m_lists.empty();
            m_taskPrefix = e.a == 0 ? QString()
                                    : (e.a == ' ' ? QStringLiteral("\u2610") : QStringLiteral("\u2611"));
            {
                // Items of a tight list sit closer than paragraphs.
                QTextBlockFormat item = Sheet::block(Sheet::Block::paragraph);
                item.setBottomMargin(Sheet::kBlockSpacing / 2);
                openBlock(item, top());
            }
            popChar();
            break;
        case MD_BLOCK_HR: {
            QTextBlockFormat format = Sheet::block(Sheet::Block::paragraph);
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                               QTextLength(QTextLength::PercentageLength, 100));
            openBlock(format, top());
            ensureBlock();
            popChar();
            break;
        }
        case MD_BLOCK_H: {
            const Sheet::Block kind = e.a == 1   ? Sheet::Block::heading1
                                      : e.a == 2 ? Sheet::Block::heading2
                                      : e.a == 3 ? Sheet::Block::heading3
                                                 : Sheet::Block::heading4to6;
            openBlock(Sheet::block(kind), Sheet::text(kind));
            break;
        }
        case MD_BLOCK_CODE: {
            QTextFrameFormat frame;
            frame.setBackground(QColor::fromRgba(Sheet::kCodeBackground));
            frame.setPadding(Sheet::kCodePadding);
            frame.setBottomMargin(Sheet::kBlockSpacing);
            pushFrame(frame);
            QTextBlockFormat block;
            openBlock(block, Sheet::text(Sheet::Block::code));
            m_inCode = true;
            m_code.clear();
            break;
        }
        case MD_BLOCK_P: {
            QTextCharFormat chars = m_quotes > 0 ? Sheet::text(Sheet::Block::quote) : Sheet::text(Sheet::Block::paragraph);
            openBlock(Sheet::block(Sheet::Block::paragraph), chars);
            break;
        }
        case MD_BLOCK_TABLE: {
            ensureBlock();
            if (m_fresh)
                collapseFreshBlock();
            QTextTableFormat format;
            format.setBorder(1);
            format.setBorderBrush(QColor::fromRgba(Sheet::kTableBorder));
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
            format.setCellPadding(6);
            format.setCellSpacing(0);
            format.setBottomMargin(Sheet::kBlockSpacing);
            format.setLeftMargin(listIndent());
            QTextTable *table = m_cursor.insertTable(qMax(1, e.b), qMax(1, e.a), format);
            m_tables.push_back({table, -1, -1});
            break;
        }
        case MD_BLOCK_TR:
            if (!m_tables.empty()) {
                ++m_tables.back().row;
                m_tables.back().column = -1;
            }
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: {
            if (m_tables.empty())
                break;
            TableState &state = m_tables.back();
            ++state.column;
            const QTextTableCell cell = state.table->cellAt(state.row, state.column);
            if (cell.isValid())
                m_cursor = cell.firstCursorPosition();
            m_fresh = true;
            QTextBlockFormat block;
            Sheet::setLineHeight(block, 14);
            block.setAlignment(e.a == MD_ALIGN_CENTER ? Qt::AlignHCenter
                               : e.a == MD_ALIGN_RIGHT ? Qt::AlignRight
                                                       : Qt::AlignLeft);
            QTextCharFormat chars = Sheet::text(Sheet::Block::paragraph);
            if (e.type == MD_BLOCK_TH)
                Sheet::strong(chars);
            const bool item = m_pendingItem;
            m_pendingItem = false;
            m_frameLists.push_back(m_lists.size());  // the table already sits at the list's indent
            openBlock(block, chars);
            m_frameLists.pop_back();
            m_pendingItem = item;
            break;
        }
        default: break;
        }
    }

    void leaveBlock(const MarkdownEvent &e)
    {
        switch (MD_BLOCKTYPE(e.type)) {
        case MD_BLOCK_QUOTE:
            --m_quotes;
            popChar();
            popFrame();
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            if (!m_lists.empty())
                m_lists.pop_back();
            break;
        case MD_BLOCK_LI:
            if (m_pendingItem)
                ensureBlock();
            m_pendingItem = false;
            m_needBlock = false;
            break;
        case MD_BLOCK_H:
        case MD_BLOCK_P:
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            if (!m_resuming)
                ensureBlock();
            m_resuming = false;
            m_needBlock = false;
            popChar();
            break;
        case MD_BLOCK_CODE: {
            m_inCode = false;
            if (m_code.endsWith(QLatin1Char('\n')))
                m_code.chop(1);
            ensureBlock();
            m_cursor.insertText(m_code, top());
            popChar();
            popFrame();
            break;
        }
        case MD_BLOCK_TABLE:
            if (!m_tables.empty()) {
                QTextTable *table = m_tables.back().table;
                m_tables.pop_back();
                leaveFrame(table);
            }
            break;
        default: break;
        }
    }

    void enterSpan(const MarkdownEvent &e)
    {
        if (e.type == MD_SPAN_IMG && m_images++ == 0) {
            m_imageAlt = QString();
            m_imageUrl = e.text;
        }
        QTextCharFormat format = top();
        switch (MD_SPANTYPE(e.type)) {
        case MD_SPAN_EM: Sheet::emphasis(format); break;
        case MD_SPAN_STRONG: Sheet::strong(format); break;
        case MD_SPAN_A: Sheet::link(format, e.text); break;
        case MD_SPAN_CODE: Sheet::code(format); break;
        case MD_SPAN_DEL: format.setFontStrikeOut(true); break;
        case MD_SPAN_U: format.setFontUnderline(true); break;
        default: break;
        }
        pushChar(format);
    }

    void leaveSpan(const MarkdownEvent &e)
    {
        popChar();
        if (e.type != MD_SPAN_IMG || --m_images > 0 || !m_imageAlt)
            return;
        const QString alt = *m_imageAlt;
        m_imageAlt.reset();
        ensureBlock();
        // A picture takes a line of its own: Qt counts an object that wraps to the next
        // line into the height of the line it left as well.
        if (m_cursor.block().length() > 1 && m_document->characterAt(m_cursor.position() - 1) != QChar::LineSeparator)
            m_cursor.insertText(QString(QChar::LineSeparator), top());
        m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), ImageObject::format(m_imageUrl, alt, top()));
        m_breakAfterImage = true;
    }

    // What follows a picture in its paragraph starts on a new line.
    bool breakAfterImage(QString *text)
    {
        if (!m_breakAfterImage)
            return true;
        if (text) {
            qsizetype blank = 0;
            while (blank < text->size() && text->at(blank).isSpace())
                ++blank;
            text->remove(0, blank);
            if (text->isEmpty())
                return false;
        }
        m_breakAfterImage = false;
        if (text && text->front() == QChar::LineSeparator)
            return true;
        m_cursor.insertText(QString(QChar::LineSeparator), top());
        return true;
    }

    void text(const MarkdownEvent &e)
    {
        if (m_imageAlt) {
            *m_imageAlt += e.text;
            return;
        }
        if (m_inCode) {
            m_code += e.text;
            return;
        }
        // The line break between two display formulas makes no empty line of its own.
        if (m_resuming && m_needBlock && e.text.trimmed().isEmpty())
            return;
        ensureBlock();
        QString text = e.text;
        if (breakAfterImage(&text))
            m_cursor.insertText(text, top());
    }

    std::optional<qreal> lineHeight() const { return Sheet::lineHeightOf(m_cursor.blockFormat()); }

    void element(const MarkdownEvent &e)
    {
        if (m_imageAlt) {
            *m_imageAlt += e.text;
            return;
        }
        ensureBlock();
        breakAfterImage(nullptr);
        MarkdownElement element;
        element.textContent = e.text;
        const std::optional<MarkdownTextStyle> preferred = MarkdownTextStyle::from(top(), lineHeight());
        if (e.type == 1) {
            element.tag = QStringLiteral("styled");
            element.attributes.insert(QStringLiteral("style"), e.extra);
            m_cursor.insertText(element.textContent, StyledTextElementBuilder::build(element, preferred));
            return;
        }
        element.tag = QStringLiteral("latex");
        element.attributes.insert(QStringLiteral("displayMode"), e.extra);
        const BuiltFormula built = LatexElementBuilder::build(element, preferred);
        if (built.display) {
            QTextBlockFormat display;
            display.setAlignment(Qt::AlignHCenter);
            display.setTopMargin(LatexElementBuilder::kDisplaySpacing);
            display.setBottomMargin(LatexElementBuilder::kDisplaySpacing);
            // Exactly the formula's box between the two spaces.
            display.setLineHeight(0, QTextBlockFormat::SingleHeight);
            display.setTextIndent(0);
            if (m_cursor.block().length() > 1) {
                QTextBlockFormat format = m_leafFormat;
                format.merge(display);
                m_cursor.insertBlock(format, top());
            } else {
                m_cursor.mergeBlockFormat(display);
            }
        }
        // A line that starts with an inline formula gets a zero-width character of the
        // text first: a line of objects alone is rounded and placed by other rules than a
        // line of text (a formula-only table cell would sit a pixel off its neighbour).
        if (built.typeset && !built.display && m_cursor.block().length() == 1)
            m_cursor.insertText(QString(kLineStrut), top());
        if (built.typeset)
            m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), built.format);
        else
            m_cursor.insertText(built.fallbackText, built.format);
        if (built.display) {
            // What follows in the same paragraph goes on a line of its own.
            m_pendingFormat = m_leafFormat;
            m_pendingFormat.setObjectIndex(-1);
            m_pendingFormat.setTextIndent(0);
            m_needBlock = true;
            m_resuming = true;
        }
    }
};

}  // namespace

MarkdownDocument::MarkdownDocument(QTextDocument *document) : m_document(document)
{
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(0);
    m_document->setIndentWidth(20);
    FormulaObject::install(m_document);
}

std::vector<MarkdownBlock> MarkdownDocument::parse(const QString &text)
{
    const ProtectedSource source = MarkdownSource::protect(preprocessHtmlToMarkdown(text));
    const QByteArray utf8 = source.text.toUtf8();
    Collector collector(source);
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS | MD_FLAG_TASKLISTS
        | MD_FLAG_NOHTML;
    parser.enter_block = &Collector::enterBlock;
    parser.leave_block = &Collector::leaveBlock;
    parser.enter_span = &Collector::enterSpan;
    parser.leave_span = &Collector::leaveSpan;
    parser.text = &Collector::text;
    md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &collector);
    return std::move(collector.blocks);
}

void MarkdownDocument::setText(const QString &text)
{
    m_text = text;
    std::vector<MarkdownBlock> blocks = parse(text);
    size_t first = 0;
    while (first < blocks.size() && first < m_blocks.size() && blocks[first] == m_blocks[first])
        ++first;
    m_kept = int(first);
    m_rendered = int(blocks.size() - first);
    if (first == blocks.size() && first == m_blocks.size())
        return;

    QTextCursor cursor(m_document);
    bool fresh = true;
    if (first < m_starts.size()) {
        cursor.setPosition(m_starts[first]);
        fresh = m_startsFresh[first];
    } else {
        cursor.movePosition(QTextCursor::End);
        fresh = m_endFresh;
    }
    cursor.beginEditBlock();
    // Removing the blocks after it hands the block at the cut their format: keep its own.
    const QTextBlockFormat cutFormat = cursor.blockFormat();
    const QTextCharFormat cutChars = cursor.blockCharFormat();
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setBlockFormat(cutFormat);
    cursor.setBlockCharFormat(cutChars);
    m_starts.resize(first);
    m_startsFresh.resize(first);

    Renderer renderer(m_document, cursor, fresh);
    for (size_t i = first; i < blocks.size(); ++i) {
        m_starts.push_back(renderer.cursor().position());
        m_startsFresh.push_back(renderer.fresh());
        renderer.render(blocks[i]);
    }
    m_endFresh = renderer.fresh();
    renderer.cursor().endEditBlock();
    m_blocks = std::move(blocks);
}

}  // namespace app::ui
