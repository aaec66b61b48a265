/*
 * Renders CommonMark to HTML through md4c and reduces that HTML to plain text. The parser reports
 * blocks, spans and text in document order to static callbacks, which pass them to one writer that
 * appends to a single byte buffer. Plain text then comes from cutting the tags, decoding the
 * entities and trimming, in that order. The writer and the cutter depend on each other: ordinary
 * text is escaped while writing, so the angle brackets the cutter meets come from tags or raw
 * HTML.
 */
#include "app/core/utils/md_util.h"

#include "app/core/services/sse/html_entities.h"

#include <QByteArray>

#include <md4c.h>

namespace app {

namespace {

// Writes the CommonMark HTML of a document the way the usual renderer lays it
// out (a line feed after each block); only its text survives into plain text,
// so attributes are not written.
class HtmlWriter {
public:
    // Holds UTF-8 bytes, as the parser hands them over, and is turned into a QString once parsing
    // has ended.
    QByteArray html;

    // md4c takes plain C function pointers, so the callbacks are static and get the writer back
    // from the user data pointer. They return 0 because any other value makes md4c stop parsing.
    static int enterBlock(MD_BLOCKTYPE type, void *detail, void *self)
    {
        static_cast<HtmlWriter *>(self)->openBlock(type, detail);
        return 0;
    }
    static int leaveBlock(MD_BLOCKTYPE type, void *detail, void *self)
    {
        static_cast<HtmlWriter *>(self)->closeBlock(type, detail);
        return 0;
    }
    static int enterSpan(MD_SPANTYPE type, void *, void *self)
    {
        static_cast<HtmlWriter *>(self)->openSpan(type);
        return 0;
    }
    static int leaveSpan(MD_SPANTYPE type, void *, void *self)
    {
        static_cast<HtmlWriter *>(self)->closeSpan(type);
        return 0;
    }
    static int text(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *self)
    {
        static_cast<HtmlWriter *>(self)->writeText(type, text, size);
        return 0;
    }

private:
    // A depth rather than a flag, because image descriptions can nest: for ![a ![b](y)](x) it goes
    // 1, 2, 1, 0, and only the outer image writes a tag.
    int m_image = 0;  // inside an image the text is its alt attribute

    void put(const char *text) { html.append(text); }

    void escaped(const char *text, MD_SIZE size)
    {
        // Besides keeping the HTML valid, this protects the later tag cut: a bare > in an alt text
        // would end its tag too early, and a bare < in code would start one. The quote is escaped
        // because the text may land inside the alt attribute.
        for (MD_SIZE i = 0; i < size; ++i) {
            switch (text[i]) {
            case '&': put("&amp;"); break;
            case '<': put("&lt;"); break;
            case '>': put("&gt;"); break;
            case '"': put("&quot;"); break;
            default: html.append(text[i]);
            }
        }
    }

    // Items of a tight list get no paragraph block, so their text directly follows the li tag.
    // When an item "a" holds a nested list, the buffer ends in "a" as that list opens, and the
    // line feed added here keeps the two apart in the plain text too.
    void openBlock(MD_BLOCKTYPE type, void *detail)
    {
        // A block starts on a line of its own, also right after a list item's text.
        if (type != MD_BLOCK_DOC && type != MD_BLOCK_HTML && !html.isEmpty() && !html.endsWith('\n'))
            html.append('\n');
        switch (type) {
        case MD_BLOCK_QUOTE: put("<blockquote>\n"); break;
        case MD_BLOCK_UL: put("<ul>\n"); break;
        case MD_BLOCK_OL: put("<ol>\n"); break;
        case MD_BLOCK_LI: put("<li>"); break;
        case MD_BLOCK_HR: put("<hr />\n"); break;
        case MD_BLOCK_H:
            // detail has this type only for heading blocks. Levels run from 1 to 6, so adding to
            // '0' gives a single digit.
            html.append("<h").append(char('0' + static_cast<MD_BLOCK_H_DETAIL *>(detail)->level)).append('>');
            break;
        case MD_BLOCK_CODE: put("<pre><code>"); break;
        case MD_BLOCK_P: put("<p>"); break;
        case MD_BLOCK_TABLE: put("<table>\n"); break;
        case MD_BLOCK_THEAD: put("<thead>\n"); break;
        case MD_BLOCK_TBODY: put("<tbody>\n"); break;
        case MD_BLOCK_TR: put("<tr>\n"); break;
        case MD_BLOCK_TH: put("<th>"); break;
        case MD_BLOCK_TD: put("<td>"); break;
        default: break;  // the document and raw HTML blocks add nothing
        }
    }

    void closeBlock(MD_BLOCKTYPE type, void *detail)
    {
        // The line feeds written after closing tags outlive the tag cut and separate the blocks: a
        // heading A followed by a paragraph b becomes "A", a line feed, "b". A rule needs no case,
        // being complete when opened.
        switch (type) {
        case MD_BLOCK_QUOTE: put("</blockquote>\n"); break;
        case MD_BLOCK_UL: put("</ul>\n"); break;
        case MD_BLOCK_OL: put("</ol>\n"); break;
        case MD_BLOCK_LI: put("</li>\n"); break;
        case MD_BLOCK_H:
            html.append("</h").append(char('0' + static_cast<MD_BLOCK_H_DETAIL *>(detail)->level)).append(">\n");
            break;
        case MD_BLOCK_CODE: put("</code></pre>\n"); break;
        case MD_BLOCK_P: put("</p>\n"); break;
        case MD_BLOCK_TABLE: put("</table>\n"); break;
        case MD_BLOCK_THEAD: put("</thead>\n"); break;
        case MD_BLOCK_TBODY: put("</tbody>\n"); break;
        case MD_BLOCK_TR: put("</tr>\n"); break;
        case MD_BLOCK_TH: put("</th>\n"); break;
        case MD_BLOCK_TD: put("</td>\n"); break;
        default: break;
        }
    }

    void openSpan(MD_SPANTYPE type)
    {
        // Emphasis, links and code inside an image description write no tags, since these would
        // land within the alt attribute; their text is still written.
        if (m_image) {
            if (type == MD_SPAN_IMG)
                ++m_image;
            return;
        }
        switch (type) {
        case MD_SPAN_EM: put("<em>"); break;
        case MD_SPAN_STRONG: put("<strong>"); break;
        // Without the address, [a](u) leaves just "a" in the plain text.
        case MD_SPAN_A: put("<a>"); break;
        case MD_SPAN_IMG:
            // The tag stays open here while the description is written into it, and closeSpan ends
            // it. The tag cut therefore drops the description as well: "![cat](u) sat" becomes
            // "sat".
            put("<img alt=\"");
            ++m_image;
            break;
        case MD_SPAN_CODE: put("<code>"); break;
        case MD_SPAN_DEL: put("<del>"); break;
        case MD_SPAN_U: put("<u>"); break;
        default: break;
        }
    }

    void closeSpan(MD_SPANTYPE type)
    {
        if (m_image) {
            // The type is tested first, so the end of a nested emphasis or link leaves the depth
            // alone.
            if (type == MD_SPAN_IMG && --m_image == 0)
                put("\" />");
            return;
        }
        switch (type) {
        case MD_SPAN_EM: put("</em>"); break;
        case MD_SPAN_STRONG: put("</strong>"); break;
        case MD_SPAN_A: put("</a>"); break;
        case MD_SPAN_CODE: put("</code>"); break;
        case MD_SPAN_DEL: put("</del>"); break;
        case MD_SPAN_U: put("</u>"); break;
        default: break;
        }
    }

    void writeText(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size)
    {
        switch (type) {
        // These three bytes are U+FFFD in UTF-8, which CommonMark puts in place of a NUL
        // character.
        case MD_TEXT_NULLCHAR: put("\xEF\xBF\xBD"); break;
        // After the tag cut a hard break leaves one line feed, the same as a soft break.
        case MD_TEXT_BR: put(m_image ? " " : "<br />\n"); break;
        case MD_TEXT_SOFTBR: put(m_image ? " " : "\n"); break;
        // Raw HTML goes in unescaped so that its tags are cut later like the writer's own. The
        // size is passed because the parser's text is not NUL-terminated.
        case MD_TEXT_HTML: html.append(text, qsizetype(size)); break;
        // A reference stays as written; decoding it is the last step of the text.
        case MD_TEXT_ENTITY: html.append(text, qsizetype(size)); break;
        default: escaped(text, size); break;
        }
    }
};

// Cuts from each < to the next > without looking at what is between: in "a<b>c" the brackets are
// at 1 and 3, "a" is copied, the scan resumes at 4 and the result is "ac".
QString stripTags(const QString &html)
{
    QString text;
    text.reserve(html.size());
    qsizetype i = 0;
    while (i < html.size()) {
        const qsizetype open = html.indexOf(u'<', i);
        if (open < 0) {
            text.append(QStringView(html).mid(i));
            break;
        }
        const qsizetype close = html.indexOf(u'>', open + 1);
        if (close < 0) {  // an unclosed "<" is text
            text.append(QStringView(html).mid(i));
            break;
        }
        text.append(QStringView(html).mid(i, open - i));
        i = close + 1;
    }
    return text;
}

}  // namespace

QString MdUtil::toHtml(const QString &markdown)
{
    // The parser counts in bytes, so the size passed on is that of the UTF-8 form, not the number
    // of QChars.
    const QByteArray source = markdown.toUtf8();
    HtmlWriter writer;
    // The braces zero the members not set below, which leaves the optional debug callback null.
    MD_PARSER parser{};
    parser.abi_version = 0;
    // No extensions are switched on, so pipe tables and ~~x~~ come through as ordinary text.
    parser.flags = MD_DIALECT_COMMONMARK;
    parser.enter_block = &HtmlWriter::enterBlock;
    parser.leave_block = &HtmlWriter::leaveBlock;
    parser.enter_span = &HtmlWriter::enterSpan;
    parser.leave_span = &HtmlWriter::leaveSpan;
    parser.text = &HtmlWriter::text;
    md_parse(source.constData(), MD_SIZE(source.size()), &parser, &writer);
    writer.html.append('\n');
    return QString::fromUtf8(writer.html);
}

QString MdUtil::toPlainText(const QString &markdown)
{
    // Decoding must follow the cut: a written &lt;b&gt; is still an entity when tags are removed
    // and ends up as a literal <b>. Decoded first, it would be cut as a tag.
    return decodeHtmlEntities(stripTags(toHtml(markdown))).trimmed();
}

QString MdUtil::joinTextParts(const QList<QString> &texts)
{
    QString joined;
    for (const QString &text : texts)
        joined += toPlainText(text) + QStringLiteral("\n\n");
    // Removes the separator after the last part. An empty part in between still adds its own, so
    // "a", "" and "b" are joined with four line feeds.
    return joined.trimmed();
}

}  // namespace app
