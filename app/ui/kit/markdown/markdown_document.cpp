#include "app/ui/kit/markdown/markdown_document.h"

#include "app/core/services/sse/html_entities.h"
#include "app/ui/kit/markdown/markdown_builders.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QSignalBlocker>
#include <QByteArray>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <md4c.h>

#include <algorithm>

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

    void render(const MarkdownBlock &block) { play(block, 0, nullptr); }

    // Goes on with a top-level paragraph whose events before `from` are in the document, the
    // cursor standing where event `from` begins; `skip` characters of its text are there. The
    // spans open at `from` are those opened from event `replayFrom` on (none is open there).
    void resume(const MarkdownBlock &block, size_t from, qsizetype skip, size_t replayFrom = 1)
    {
        enterBlock(block.events[0]);
        m_needBlock = false;
        m_fresh = false;
        for (size_t i = std::max<size_t>(replayFrom, 1); i < from; ++i) {
            const MarkdownEvent &e = block.events[i];
            if (e.kind == Kind::enterSpan)
                enterSpan(e);
            else if (e.kind == Kind::leaveSpan)
                popChar();
        }
        MarkdownEvent rest = block.events[from];
        rest.text = rest.text.mid(skip);
        play(block, from, &rest);
    }

    // Where the output of each event of the last block played ends in the document.
    const std::vector<int> &ends() const { return m_ends; }

private:
    void play(const MarkdownBlock &block, size_t from, const MarkdownEvent *first)
    {
        m_ends.clear();
        for (size_t i = from; i < block.events.size(); ++i) {
            const MarkdownEvent &e = i == from && first ? *first : block.events[i];
            switch (e.kind) {
            case Kind::enterBlock: enterBlock(e); break;
            case Kind::leaveBlock: leaveBlock(e); break;
            case Kind::enterSpan: enterSpan(e); break;
            case Kind::leaveSpan: leaveSpan(e); break;
            case Kind::text: text(e); break;
            case Kind::element: element(e); break;
            }
            m_ends.push_back(m_cursor.position());
        }
        m_needBlock = false;
    }

    using Sheet = MarkdownStyleSheet;
    struct ListState {
        bool ordered = false;
        int next = 1;  // the next item's number
    };

    QTextDocument *m_document;
    QTextCursor m_cursor;
    bool m_fresh;
    std::vector<int> m_ends;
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
    return parsePrepassed(preprocessHtmlToMarkdown(text));
}

std::vector<MarkdownBlock> MarkdownDocument::parsePrepassed(QStringView prepassed)
{
    const ProtectedSource source = MarkdownSource::protect(prepassed.toString());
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

namespace {

qsizetype leadingSpaces(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ')
        ++i;
    return i;
}

// A fence line: its character, length and indentation; with `closing`, nothing may follow.
struct FenceLine {
    QChar mark;
    qsizetype length = 0;
    qsizetype indent = 0;
};

std::optional<FenceLine> fenceLine(QStringView line)
{
    const qsizetype indent = leadingSpaces(line);
    if (indent >= line.size() || (line[indent] != u'`' && line[indent] != u'~'))
        return std::nullopt;
    const QChar mark = line[indent];
    qsizetype n = 0;
    while (indent + n < line.size() && line[indent + n] == mark)
        ++n;
    if (n < 3)
        return std::nullopt;
    return FenceLine{mark, n, indent};
}

// Whether a line that starts a top-level block after a blank line can be told from what is
// there so far: it must not be indented (a list item's or a code block's continuation) nor
// open a list item (the list before may go on). 1: it starts a block; 0: it does not;
// -1: too little of it has arrived.
int startsTopLevelBlock(QStringView rest)
{
    if (rest.isEmpty())
        return -1;
    const QChar c = rest[0];
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
        return 0;
    if (c == u'-' || c == u'+' || c == u'*') {
        if (rest.size() < 2)
            return -1;
        return rest[1] == u' ' || rest[1] == u'\t' || rest[1] == u'\n' || rest[1] == u'\r' ? 0 : 1;
    }
    if (c.isDigit() && c.unicode() < 128) {
        qsizetype digits = 0;
        while (digits < rest.size() && rest[digits].unicode() < 128 && rest[digits].isDigit())
            ++digits;
        if (digits > 9)
            return 1;
        if (digits == rest.size())
            return -1;
        if (rest[digits] != u'.' && rest[digits] != u')')
            return 1;
        if (digits + 1 == rest.size())
            return -1;
        const QChar after = rest[digits + 1];
        return after == u' ' || after == u'\t' || after == u'\n' || after == u'\r' ? 0 : 1;
    }
    return 1;
}

}  // namespace

namespace {

bool isParagraph(const MarkdownBlock &block)
{
    return block.events.size() >= 2 && block.events.front().kind == Kind::enterBlock
        && block.events.front().type == MD_BLOCK_P;
}

// A display formula breaks the paragraph into blocks a resumed render does not know.
bool isDisplayFormula(const MarkdownEvent &e)
{
    return e.kind == Kind::element && e.type == 0 && e.extra == QLatin1String("true");
}

// Nor does it know a picture's state (its alt text, the line break after it).
bool breaksResume(const MarkdownEvent &e)
{
    return isDisplayFormula(e) || (e.kind == Kind::enterSpan && e.type == MD_SPAN_IMG);
}

qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    return std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin();
}

// Whether a paragraph can be rendered again from event `at`, `kept` characters of it staying:
// a text event's output is its text, other events begin where the one before ended, and the
// paragraph's block is made by its first output, which must stay.
bool resumable(const MarkdownEvent &before, size_t at, qsizetype kept)
{
    return before.kind == Kind::text ? !(at == 1 && kept == 0) : at >= 2;
}

}  // namespace

void MarkdownDocument::resetStreamState()
{
    m_done = 0;
    m_prepassed.clear();
    m_scanned = 0;
    m_protectFence = {};
    m_parserFence = {};
    m_cuts.clear();
    m_cut = 0;
    m_finalBlocks = 0;
    m_references = false;
}

void MarkdownDocument::scanPrepassed()
{
    const QStringView text(m_prepassed);
    while (m_scanned < text.size()) {
        const qsizetype end = text.indexOf(u'\n', m_scanned);
        const qsizetype lineEnd = end < 0 ? text.size() : end;
        const QStringView line = text.mid(m_scanned, lineEnd - m_scanned);
        bool blank = true;
        for (QChar c : line) {
            if (c != u' ' && c != u'\t' && c != u'\r') {
                blank = false;
                break;
            }
        }
        // A link reference defined anywhere (in a quote or an item too) may change a link
        // before it: no block is final then.
        if (line.contains(u"]:"))
            m_references = true;
        // The markdown protection's fences (any indentation) and the parser's top-level ones
        // (up to three spaces) are followed apart; a cut needs both to be closed.
        if (const auto fence = fenceLine(line)) {
            const bool bare = line.trimmed().size() == fence->length;
            if (m_protectFence.length > 0) {
                if (bare && fence->mark == m_protectFence.mark && fence->length >= m_protectFence.length)
                    m_protectFence = {};
            } else {
                m_protectFence = {fence->mark, fence->length};
            }
            if (fence->indent <= 3) {
                if (m_parserFence.length > 0) {
                    if (bare && fence->mark == m_parserFence.mark && fence->length >= m_parserFence.length)
                        m_parserFence = {};
                } else if (fence->mark != u'`' || !line.mid(fence->indent + fence->length).contains(u'`')) {
                    m_parserFence = {fence->mark, fence->length};
                }
            }
        }
        m_scanned = end < 0 ? text.size() : end + 1;
        if (blank && end >= 0 && m_protectFence.length == 0 && m_parserFence.length == 0)
            m_cuts.push_back(m_scanned);
    }
}

void MarkdownDocument::setText(const QString &text)
{
    if (m_tail.active) {
        if (text.size() == m_text.size() && text == m_text)
            return;
        if (appendToTail(text))
            return;
        m_tail.active = false;
    }
    renderWhole(text);
    openTail();
}

void MarkdownDocument::renderWhole(const QString &text)
{
    m_openIsParagraph = false;
    if (!QStringView(text).startsWith(QStringView(m_text).left(m_done)))
        resetStreamState();
    m_text = text;

    // Pieces that end after a blank line are pre-passed once; the open piece every time.
    for (qsizetype end = htmlPieceEnd(text, m_done); end >= 0; end = htmlPieceEnd(text, m_done)) {
        preprocessHtmlPiece(QStringView(text).mid(m_done, end - m_done), m_prepassed);
        m_done = end;
    }
    scanPrepassed();
    QString open;
    preprocessHtmlPiece(QStringView(text).mid(m_done), open);

    // The last place where a top-level block starts: what comes before it is final and is
    // parsed once more only to be kept; the parser runs from there on every change.
    size_t firstFresh = m_finalBlocks;
    std::vector<MarkdownBlock> fresh;
    if (m_references || open.contains(u"]:")) {
        m_cut = 0;
        m_finalBlocks = 0;
        firstFresh = 0;
        m_cuts.clear();
    } else {
        qsizetype cut = -1;
        std::vector<qsizetype> undecided;
        for (const qsizetype at : m_cuts) {
            if (at <= m_cut)
                continue;
            int starts = -1;
            if (at < m_prepassed.size()) {
                starts = startsTopLevelBlock(QStringView(m_prepassed).mid(at, 12));
            } else if (!QStringView(text).mid(m_done, 12).contains(u'<')) {
                // The open piece's pre-pass changes text only from a "<" on.
                starts = startsTopLevelBlock(QStringView(open).left(12));
            }
            if (starts == 1)
                cut = at;
            else if (starts == -1)
                undecided.push_back(at);
        }
        if (cut > m_cut) {
            fresh = parsePrepassed(QStringView(m_prepassed).mid(m_cut, cut - m_cut));
            m_cut = cut;
        }
        m_cuts.clear();
        for (const qsizetype at : undecided) {
            if (at > m_cut)
                m_cuts.push_back(at);
        }
    }
    const size_t newlyFinal = fresh.size();
    {
        std::vector<MarkdownBlock> tail =
            parsePrepassed(QString(QStringView(m_prepassed).mid(m_cut) + QStringView(open)));
        m_openIsParagraph = m_cut == m_prepassed.size() && tail.size() == 1 && isParagraph(tail.front());
        fresh.insert(fresh.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    }
    m_finalBlocks += newlyFinal;

    size_t first = firstFresh;
    while (first - firstFresh < fresh.size() && first < m_blocks.size() && fresh[first - firstFresh] == m_blocks[first])
        ++first;
    const size_t count = firstFresh + fresh.size();
    m_kept = int(first);
    m_rendered = int(count - first);
    if (first == count && first == m_blocks.size())
        return;

    if (m_segments > 0 && m_document->textWidth() != m_segmentWidth)
        joinSegments();
    if (first + 1 == count && count == m_blocks.size()) {
        QAbstractTextDocumentLayout *layout = m_document->documentLayout();
        int changedFrom = -1;
        {
            // The layout would ask for the whole paragraph to be repainted (it starts at a
            // checkpoint of its own): only the lines from the change on are.
            const QSignalBlocker quiet(layout);
            changedFrom = updateLastParagraph(m_blocks[first], fresh.back());
            if (changedFrom >= 0) {
                m_blocks[first] = std::move(fresh.back());
                const int cut = splitLastParagraph();
                if (cut >= 0)
                    changedFrom = std::min(changedFrom, cut);
            }
        }
        if (changedFrom >= 0) {
            announceFrom(changedFrom);
            return;
        }
    }
    // The cut paragraph is the last block: it goes with the blocks removed, or is whole again
    // before blocks follow it.
    if (m_segments > 0) {
        if (first + 1 >= m_blocks.size())
            m_segments = 0;
        else
            joinSegments();
    }

    QTextCursor cursor(m_document);
    bool startsFresh = true;
    if (first < m_starts.size()) {
        cursor.setPosition(m_starts[first]);
        startsFresh = m_startsFresh[first];
    } else {
        cursor.movePosition(QTextCursor::End);
        startsFresh = m_endFresh;
    }
    cursor.beginEditBlock();
    if (first < m_blocks.size()) {
        // Removing the blocks after it hands the block at the cut their formats: it gets
        // back those it had before the first removed block was rendered (which may have
        // reused it).
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setBlockFormat(m_startFormats[first].first);
        cursor.setBlockCharFormat(m_startFormats[first].second);
    }
    m_starts.resize(first);
    m_startsFresh.resize(first);
    m_startFormats.resize(first);

    Renderer renderer(m_document, cursor, startsFresh);
    for (size_t i = first; i < count; ++i) {
        m_starts.push_back(renderer.cursor().position());
        m_startsFresh.push_back(renderer.fresh());
        m_startFormats.emplace_back(renderer.cursor().blockFormat(), renderer.cursor().blockCharFormat());
        renderer.render(fresh[i - firstFresh]);
    }
    m_ends = renderer.ends();
    m_endFresh = renderer.fresh();
    renderer.cursor().endEditBlock();
    m_blocks.resize(first);
    for (size_t i = first; i < count; ++i)
        m_blocks.push_back(std::move(fresh[i - firstFresh]));
}


void MarkdownDocument::announceFrom(int changedFrom)
{
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    const QTextBlock block = m_document->findBlock(changedFrom);
    qreal top = layout->blockBoundingRect(block).top();
    // In a paragraph of the root frame, from the line before the changed one: a line never
    // changes for text after its end, but a shorter first word may move back a line.
    const QTextLayout *lines = block.layout();
    if (lines && lines->lineCount() > 0 && QTextCursor(block).currentFrame() == m_document->rootFrame()) {
        const QTextLine line = lines->lineForTextPosition(changedFrom - block.position());
        if (line.isValid() && line.lineNumber() > 0)
            top = std::max(top, lines->position().y() + lines->lineAt(line.lineNumber() - 1).y());
    }
    Q_EMIT layout->documentSizeChanged(layout->documentSize());
    Q_EMIT layout->update(QRectF(0, top, qreal(INT_MAX), qreal(INT_MAX)));
}

int MarkdownDocument::splitLastParagraph()
{
    if (m_blocks.empty() || !isParagraph(m_blocks.back()) || m_ends.size() != m_blocks.back().events.size())
        return -1;
    const QTextBlock block = m_document->lastBlock();
    if (!block.isValid() || block.textList() || QTextCursor(block).currentFrame() != m_document->rootFrame())
        return -1;
    (void)m_document->documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() < kSplitLines)
        return -1;
    const int at = block.position() + layout->lineAt(layout->lineCount() - kLiveLines).textStart();
    if (at <= block.position())
        return -1;
    if (m_segments == 0)
        m_segmentFormat = block.blockFormat();
    QTextBlockFormat head = block.blockFormat();
    head.setBottomMargin(0);
    QTextCursor cursor(m_document);
    cursor.setPosition(at);
    cursor.beginEditBlock();
    cursor.setBlockFormat(head);
    cursor.insertBlock(liveFormat(true), block.charFormat());
    cursor.endEditBlock();
    ++m_segments;
    m_segmentWidth = m_document->textWidth();
    for (int &end : m_ends) {
        if (end >= at)
            ++end;
    }
    return at;
}

QTextBlockFormat MarkdownDocument::liveFormat(bool continues) const
{
    QTextBlockFormat format = m_segmentFormat;
    if (continues) {
        format.setTopMargin(0);
        format.setProperty(kContinuesParagraph, true);
    }
    return format;
}

void MarkdownDocument::joinSegments()
{
    if (m_segments == 0)
        return;
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    for (QTextBlock last = m_document->lastBlock();
         last.isValid() && last.blockFormat().boolProperty(kContinuesParagraph); last = m_document->lastBlock()) {
        const int separator = last.position() - 1;
        cursor.setPosition(separator);
        cursor.deleteChar();
        for (int &end : m_ends) {
            if (end > separator)
                --end;
        }
    }
    cursor.setBlockFormat(m_segmentFormat);
    cursor.endEditBlock();
    m_segments = 0;
}

int MarkdownDocument::updateLastParagraph(const MarkdownBlock &was, const MarkdownBlock &now)
{
    // A top-level paragraph that changed from one of its events on (text came at its end, an
    // emphasis closed): what it rendered before that event stays, the rest is rendered anew.
    if (!isParagraph(was) || !isParagraph(now) || !(was.events.front() == now.events.front())
        || m_ends.size() != was.events.size())
        return -1;
    size_t j = 1;
    while (j < was.events.size() && j < now.events.size() && was.events[j] == now.events[j])
        ++j;
    if (j >= was.events.size() || j >= now.events.size())
        return -1;
    for (size_t i = 1; i < j; ++i) {
        if (breaksResume(was.events[i]))
            return -1;
    }
    const MarkdownEvent &before = was.events[j];
    const MarkdownEvent &after = now.events[j];
    const qsizetype kept = before.kind == Kind::text && after.kind == Kind::text && before.type == after.type
        ? commonPrefix(before.text, after.text)
        : 0;
    if (!resumable(before, j, kept))
        return -1;
    const int start = before.kind == Kind::text ? m_ends[j] - int(before.text.size() - kept) : m_ends[j - 1];
    return renderParagraphFrom(now, j, kept, start, 1);
}

int MarkdownDocument::renderParagraphFrom(const MarkdownBlock &block, size_t from, qsizetype skip, int start,
                                          size_t replayFrom)
{
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    if (cursor.hasSelection()) {
        const bool crossesBlocks = cursor.blockNumber() != m_document->findBlock(start).blockNumber();
        cursor.removeSelectedText();
        if (crossesBlocks && m_segments > 0) {
            // The removal reached back into a cut-off head: its block is the live one now.
            const QTextBlock live = cursor.block();
            int segments = 0;
            for (QTextBlock b = live; b.isValid() && b.blockFormat().boolProperty(kContinuesParagraph); b = b.previous())
                ++segments;
            m_segments = segments;
            cursor.setBlockFormat(liveFormat(segments > 0));
        }
    }
    Renderer renderer(m_document, cursor, false);
    renderer.resume(block, from, skip, replayFrom);
    renderer.cursor().endEditBlock();
    m_ends.resize(from);
    m_ends.insert(m_ends.end(), renderer.ends().begin(), renderer.ends().end());
    m_kept = int(m_blocks.size()) - 1;
    m_rendered = 1;
    return start;
}

// --- The last paragraph's tail ------------------------------------------------------------
//
// While a long last paragraph grows, only its tail is parsed: text from `m_tail.start` on,
// with "a " before it standing for what comes before (md4c reads a space before the tail,
// as it does in the whole text, where the tail starts after a space or between two CJK
// characters). What comes before the start is final: it opens nothing a later character
// could close (no unmatched emphasis, code, link or formula), so md4c reads it the same
// whatever follows. Text that adds a block, a blank line, markup or a link definition goes
// the whole way.

namespace {

// Whether unmatched text may still open a construct that later text closes. Brackets closed
// by a "]" that no link syntax follows stay text, unless `escaped` (the source has escapes or
// entities, so a "]" here may not have been one there).
bool mayOpen(QStringView text, bool escaped)
{
    const qsizetype n = text.size();
    int brackets = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'`' || c == u'$' || (c == u'[' && escaped))
            return true;
        if (c == u'[') {
            ++brackets;
            continue;
        }
        if (c == u']') {
            if (i + 1 == n || text[i + 1] == u'(' || text[i + 1] == u'[' || text[i + 1] == u':')
                return true;
            brackets = std::max(0, brackets - 1);
            continue;
        }
        if (c != u'*' && c != u'_' && c != u'~')
            continue;
        qsizetype run = i;
        while (run < n && text[run] == c)
            ++run;
        // A run followed by a space cannot open; nor can an underscore inside a word.
        if (run == n)
            return true;
        const QChar next = text[run];
        const bool inWord = c == u'_' && i > 0 && text[i - 1].isLetterOrNumber() && next.isLetterOrNumber();
        if (next != u' ' && next != u'\t' && !inWord)
            return true;
        i = run - 1;
    }
    return brackets > 0;
}

bool staysClosed(const MarkdownEvent &e, bool escaped)
{
    switch (e.kind) {
    case Kind::enterBlock:
    case Kind::leaveBlock: return false;
    case Kind::enterSpan:
        // A picture changes how the text after it starts; a code span opened in a link target
        // would win over the link.
        return e.type != MD_SPAN_IMG && !e.text.contains(u'`') && !e.extra.contains(u'`');
    case Kind::leaveSpan: return true;
    case Kind::element: return !isDisplayFormula(e);
    case Kind::text: return e.type == MD_TEXT_CODE || !mayOpen(e.text, escaped);
    }
    return false;
}

bool isCjkLetter(QChar c) { return c.unicode() >= 0x2E80 && !c.isSurrogate() && c.isLetterOrNumber(); }

// Where the tail may start: after spaces that follow a word on the same line (not at a line's
// indentation), or between two CJK characters. The latest such place in (from, to], before
// the text's end; -1 when none.
qsizetype lastTailStart(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype at = std::min(to, text.size() - 1); at > from; --at) {
        const QChar c = text[at];
        if (isCjkLetter(c) && isCjkLetter(text[at - 1]))
            return at;
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || text[at - 1] != u' ')
            continue;
        qsizetype word = at - 1;
        while (word >= from && text[word] == u' ')
            --word;
        if (word >= from && text[word] != u'\n' && text[word] != u'\t' && text[word] != u'\r')
            return at;
    }
    return -1;
}

bool isMarkup(QChar c)
{
    return c == u'*' || c == u'_' || c == u'~' || c == u'`' || c == u'[' || c == u']' || c == u'$' || c == u'\\'
        || c == u'&';
}

}  // namespace

std::optional<std::vector<MarkdownEvent>> MarkdownDocument::parseTail(QStringView raw, bool spaced)
{
    QString source;
    if (spaced) {
        source.reserve(raw.size() + 2);
        source += QLatin1String("a ");
    }
    source += raw;
    QString prepassed;
    preprocessHtmlPiece(source, prepassed);
    std::vector<MarkdownBlock> blocks = parsePrepassed(prepassed);
    if (blocks.size() != 1 || !isParagraph(blocks.front()))
        return std::nullopt;
    std::vector<MarkdownEvent> events = std::move(blocks.front().events);
    events.erase(events.begin());
    if (spaced) {
        MarkdownEvent &first = events.front();
        if (first.kind != Kind::text || first.type != MD_TEXT_NORMAL || !first.text.startsWith(u"a "))
            return std::nullopt;
        first.text.remove(0, 2);
        if (first.text.isEmpty())
            events.erase(events.begin());
    }
    return events;
}

void MarkdownDocument::openTail()
{
    m_tail = {};
    if (!m_openIsParagraph || m_blocks.empty() || m_references || !m_cuts.empty())
        return;
    const QStringView open = QStringView(m_text).mid(m_done);
    const std::vector<MarkdownEvent> &events = m_blocks.back().events;
    if (open.size() < kTailLength || m_ends.size() != events.size() || open.contains(u'<') || open.contains(u"]:"))
        return;
    if (std::any_of(events.begin(), events.end(), breaksResume))
        return;
    m_tail.active = true;
    m_tail.start = m_done;
    advanceTail();
}

bool MarkdownDocument::appendToTail(const QString &text)
{
    std::vector<MarkdownEvent> &stored = m_blocks.back().events;
    if (text.size() <= m_text.size() || m_ends.size() != stored.size() || !text.startsWith(m_text))
        return false;
    const QStringView tail = QStringView(text).mid(m_tail.start);
    if (QStringView(text).mid(m_text.size()).contains(u'<') || tail.contains(u"]:") || htmlPieceEnd(tail, 0) >= 0)
        return false;
    // A line that may be a table's delimiter row turns a one-line paragraph into a table.
    for (qsizetype at = tail.indexOf(u'\n'); at >= 0; at = tail.indexOf(u'\n', at + 1)) {
        qsizetype i = at + 1;
        while (i < tail.size() && (tail[i] == u' ' || tail[i] == u'\t'))
            ++i;
        if (i < tail.size() && (tail[i] == u'|' || tail[i] == u':' || tail[i] == u'-'))
            return false;
    }
    const bool spaced = m_tail.head > 1;
    std::optional<std::vector<MarkdownEvent>> parsed = parseTail(tail, spaced);
    if (!parsed)
        return false;
    std::vector<MarkdownEvent> &now = *parsed;

    // The stored events from `base` on against the new ones; with a seam, the text the tail
    // starts with goes on the seam's text.
    const size_t base = spaced ? m_tail.head - 1 : 1;
    MarkdownEvent wasSeam;
    MarkdownEvent nowSeam;
    size_t nowFrom = 0;
    if (spaced) {
        wasSeam.type = nowSeam.type = MD_TEXT_NORMAL;
        wasSeam.text = stored[base].text.mid(m_tail.seam);
        if (!now.empty() && now.front().kind == Kind::text && now.front().type == MD_TEXT_NORMAL) {
            nowSeam.text = now.front().text;
            nowFrom = 1;
        }
    }
    const size_t wasCount = stored.size() - base;
    const size_t nowCount = spaced ? 1 + now.size() - nowFrom : now.size();
    auto wasAt = [&](size_t v) -> const MarkdownEvent & { return spaced && v == 0 ? wasSeam : stored[base + v]; };
    auto nowAt = [&](size_t v) -> const MarkdownEvent & {
        return spaced ? (v == 0 ? nowSeam : now[nowFrom + v - 1]) : now[v];
    };
    size_t j = 0;
    while (j < wasCount && j < nowCount && wasAt(j) == nowAt(j))
        ++j;
    if (j == wasCount && j == nowCount) {
        m_text = text;
        m_kept = int(m_blocks.size());
        m_rendered = 0;
        advanceTail();
        return true;
    }
    if (j >= wasCount || j >= nowCount)
        return false;
    for (size_t v = 0; v < j; ++v) {
        if (breaksResume(wasAt(v)))
            return false;
    }
    const MarkdownEvent &before = wasAt(j);
    const MarkdownEvent &after = nowAt(j);
    const size_t at = base + j;
    const qsizetype offset = spaced && j == 0 ? m_tail.seam : 0;
    const qsizetype kept = offset
        + (before.kind == Kind::text && after.kind == Kind::text && before.type == after.type
               ? commonPrefix(before.text, after.text)
               : 0);
    if (!resumable(before, at, kept))
        return false;

    if (m_segments > 0 && m_document->textWidth() != m_segmentWidth)
        joinSegments();
    const int start = before.kind == Kind::text ? m_ends[at] - int(stored[at].text.size() - kept) : m_ends[at - 1];
    if (spaced) {
        stored[base].text.truncate(m_tail.seam);
        stored[base].text.append(nowSeam.text);
        stored.resize(base + 1);
    } else {
        stored.resize(1);
    }
    stored.insert(stored.end(), std::make_move_iterator(now.begin() + qsizetype(nowFrom)),
                  std::make_move_iterator(now.end()));
    m_text = text;
    int changedFrom = -1;
    {
        const QSignalBlocker quiet(m_document->documentLayout());
        changedFrom = renderParagraphFrom(m_blocks.back(), at, kept, start, base);
        const int cut = splitLastParagraph();
        if (cut >= 0)
            changedFrom = std::min(changedFrom, cut);
    }
    announceFrom(changedFrom);
    advanceTail();
    return true;
}

void MarkdownDocument::advanceTail()
{
    const QStringView text(m_text);
    const qsizetype length = text.size() - m_tail.start;
    if (length < kTailLength || length < m_tail.retryAt)
        return;
    const qsizetype latest = lastTailStart(text, m_tail.start, text.size());
    if (latest > m_tail.start && cutTail(latest))
        return;
    // Something may still open: at least the text before the first markup character is final.
    qsizetype markup = m_tail.start;
    while (markup < text.size() && !isMarkup(text[markup]))
        ++markup;
    const qsizetype early = lastTailStart(text, m_tail.start, latest > 0 ? std::min(markup, latest - 1) : markup);
    if (early > m_tail.start && cutTail(early))
        return;
    m_tail.retryAt = length + kTailLength;
}

bool MarkdownDocument::cutTail(qsizetype at)
{
    const bool spaced = m_tail.head > 1;
    const QStringView text(m_text);
    std::optional<std::vector<MarkdownEvent>> parsed = parseTail(text.mid(m_tail.start, at - m_tail.start), spaced);
    if (!parsed || parsed->size() < 2 || parsed->back().kind != Kind::leaveBlock)
        return false;
    std::vector<MarkdownEvent> &head = *parsed;
    head.pop_back();
    // Parsed alone, the head ends the paragraph, which drops the spaces before the cut.
    qsizetype spaces = 0;
    while (at - spaces - 1 >= m_tail.start && text[at - spaces - 1] == u' ')
        ++spaces;
    if (spaces > 0) {
        if (head.back().kind == Kind::text && head.back().type == MD_TEXT_NORMAL) {
            head.back().text += QString(spaces, QLatin1Char(' '));
        } else {
            MarkdownEvent blank;
            blank.type = MD_TEXT_NORMAL;
            blank.text = QString(spaces, QLatin1Char(' '));
            head.push_back(std::move(blank));
        }
    }
    const QStringView segment = text.mid(m_tail.start, at - m_tail.start);
    const bool escaped = segment.contains(u'\\') || segment.contains(u'&');
    if (head.back().kind != Kind::text || head.back().type != MD_TEXT_NORMAL
        || !std::all_of(head.begin(), head.end(), [escaped](const MarkdownEvent &e) { return staysClosed(e, escaped); }))
        return false;

    // The head must be what the stored events hold there (the whole text parsed so far).
    const std::vector<MarkdownEvent> &stored = m_blocks.back().events;
    size_t i = spaced ? m_tail.head - 1 : 1;
    qsizetype offset = spaced ? m_tail.seam : 0;
    if (spaced && head.front().kind != Kind::text) {
        if (stored[i].text.size() != offset)
            return false;
        ++i;
        offset = 0;
    }
    for (size_t k = 0; k < head.size(); ++k, ++i, offset = 0) {
        if (i >= stored.size())
            return false;
        const MarkdownEvent &e = head[k];
        const MarkdownEvent &s = stored[i];
        if (e.kind != Kind::text) {
            if (!(e == s))
                return false;
            continue;
        }
        if (s.kind != Kind::text || s.type != e.type)
            return false;
        const QStringView rest = QStringView(s.text).mid(offset);
        if (k + 1 < head.size()) {
            if (rest != e.text)
                return false;
            continue;
        }
        if (!rest.startsWith(e.text))
            return false;
        m_tail.head = i + 1;
        m_tail.seam = offset + e.text.size();
    }
    m_tail.start = at;
    m_tail.retryAt = 0;
    return true;
}

}  // namespace app::ui
