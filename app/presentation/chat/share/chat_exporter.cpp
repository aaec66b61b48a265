/*
 * Turns chat messages into the bytes of a text, Word or PDF file and stores them under a name not
 * yet in use. exportTo is the full path: bytes() picks the builder for the format, then
 * writeUnique creates the file. The builders all take their wording from messageText, so the
 * formats differ in layout and not in content. The PDF builder hands its text to PdfFlow, which
 * carries a running height and page number from one message to the next. Failures found here are
 * thrown as ExportError, and no state is kept between calls.
 */
#include "app/presentation/chat/share/chat_exporter.h"

#include "app/core/utils/md_util.h"
#include "app/core/utils/side_library.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace app {

namespace {

// Points, at the writer's 72 dots per inch.
constexpr qreal kPdfMargin = 20;
constexpr qreal kPdfTitleSize = 18;
constexpr qreal kPdfTitleGap = 20;
constexpr qreal kPdfTextSize = 12;
constexpr qreal kPdfLineSpacing = 5;
constexpr qreal kPdfMessageGap = 10;

QString pdfTitle() { return QStringLiteral("聊天记录"); }

QString messageText(const ChatMessage &message) { return MdUtil::toPlainTextFromMessage(message); }

QByteArray exportUtf8(const QString &text) { return text.toUtf8(); }

// Lays one message out line by line from `y`, turning the page whenever the next
// line would cross the bottom margin.
class PdfFlow {
public:
    // Keeps references, so the writer and painter must outlive the flow. Width and height are
    // those of the area inside the margins, whose top left corner is the painter's origin.
    PdfFlow(QPdfWriter &writer, QPainter &painter, qreal width, qreal height)
        : m_writer(writer), m_painter(painter), m_width(width), m_height(height)
    {
    }

    // Works in two passes: the first breaks the text into lines and notes a page for each, the
    // second draws them. Glyphs are read only once the layout is ended, so page turns are planned
    // first and made while drawing.
    void paragraph(const QString &text, const QFont &font, qreal lineSpacing)
    {
        QString laid = text;
        // QTextLayout treats its text as one paragraph and does not break at '\n'; a line
        // separator forces the break.
        laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
        // The writer is passed so that the font is measured at its resolution and not the
        // screen's.
        QTextLayout layout(laid, font, &m_writer);
        QTextOption option;
        // Breaks inside a word when it is wider than the page, such as a long link, which would
        // otherwise run over the margin.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QList<int> pageOfLine;
        layout.beginLayout();
        bool first = true;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(m_width);
            // Spacing goes between lines only. It is added before the page check, so a line moved
            // to a new page drops it and starts at the very top.
            if (!first)
                m_y += lineSpacing;
            first = false;
            if (m_y + line.height() > m_height && m_y > 0) {
                ++m_pageToBe;
                m_y = 0;
            }
            line.setPosition(QPointF(0, m_y));
            pageOfLine.append(m_pageToBe);
            m_y += line.height();
        }
        layout.endLayout();
        // The glyph positions already include the line's own position, hence the zero offset.
        // Lines must be drawn in order, since turnTo only goes forward.
        for (int i = 0; i < layout.lineCount(); ++i) {
            turnTo(pageOfLine.at(i));
            for (const QGlyphRun &run : layout.lineAt(i).glyphRuns())
                m_painter.drawGlyphRun(QPointF(0, 0), run);
        }
    }

    // Space that reaches the bottom edge ends the page, and the rest of it is not carried over.
    // Only the planned page moves, so the gap after the last message never adds a blank page.
    void gap(qreal points)
    {
        m_y += points;
        if (m_y >= m_height) {
            ++m_pageToBe;
            m_y = 0;
        }
    }

private:
    // Adds real pages until the writer has reached the planned one; does nothing when it is
    // already there.
    void turnTo(int page)
    {
        while (m_page < page) {
            if (!m_writer.newPage())
                throw ExportError("无法新建页面");
            ++m_page;
        }
    }

    QPdfWriter &m_writer;
    QPainter &m_painter;
    qreal m_width;
    qreal m_height;
    // Distance from the top of page m_pageToBe to where the next content goes.
    qreal m_y = 0;
    // Page the painter is on now, counted from 0. It trails m_pageToBe until a line is drawn
    // there.
    int m_page = 0;
    int m_pageToBe = 0;
};

}  // namespace

QString exportExtension(ExportOption option)
{
    switch (option) {
    case ExportOption::word:
        return QStringLiteral("docx");
    case ExportOption::pdf:
        return QStringLiteral("pdf");
    case ExportOption::txt:
        return QStringLiteral("txt");
    }
    // Reached only by a value outside the enum; bytes() also treats such a value as text, so name
    // and content agree.
    return QStringLiteral("txt");
}

// An empty list gives an empty string and so an empty text file, with no error.
QString ChatExporter::plainText(const QList<ChatMessage> &messages)
{
    QString text;
    for (const ChatMessage &message : messages) {
        text += messageText(message);
        text += QStringLiteral("\n\n");
    }
    return text;
}

QByteArray ChatExporter::txtBytes(const QList<ChatMessage> &messages) { return exportUtf8(plainText(messages)); }

QByteArray ChatExporter::docxBytes(const QList<ChatMessage> &messages)
{
    // The writer lives in data/docx.so, loaded by the first Word export.
    using DocxFromParagraphs = QByteArray (*)(const QStringList &, const QString &, int);
    QString error;
    // The symbol is found by name, so the compiler cannot check this cast: the signature above
    // must match the library's function exactly, and both sides must be built against compatible
    // Qt versions.
    const auto generate = reinterpret_cast<DocxFromParagraphs>(
        resolveSideLibrary({"docx.so", "MIRELO_DOCX_LIBRARY", "mirelo_docx_from_paragraphs"}, &error));
    if (!generate) {
        qWarning().noquote() << "Cannot load the Word writer:" << error;
        throw ExportError("Word 文档生成失败");
    }
    QStringList paragraphs;
    for (const ChatMessage &message : messages)
        paragraphs << messageText(message) << QString();
    const QByteArray bytes = generate(paragraphs, QStringLiteral("Times New Roman"), 24);
    // Empty bytes are taken as the writer's failure, since a Word file is never empty.
    if (bytes.isEmpty())
        throw ExportError("Word 文档生成失败");
    return bytes;
}

// Takes the first installed family of the preferred list, then the first one the system lists for
// Simplified Chinese, and last the application's default family, which may have no Chinese glyphs.
QString ChatExporter::pdfFontFamily()
{
    const QStringList families = QFontDatabase::families();
    // TrueType outlines first: the PDF writer embeds those as text that readers can copy.
    const QStringList preferred = {QStringLiteral("Droid Sans Fallback"), QStringLiteral("Noto Sans CJK SC"),
                                   QStringLiteral("Noto Sans SC"), QStringLiteral("WenQuanYi Zen Hei"),
                                   QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC")};
    for (const QString &family : preferred) {
        if (families.contains(family))
            return family;
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return chinese.isEmpty() ? QFont().defaultFamily() : chinese.first();
}

QByteArray ChatExporter::pdfBytes(const QList<ChatMessage> &messages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // Declared before the painter, so that when something below throws the painter is
        // destroyed first, while its device still exists.
        QPdfWriter writer(&buffer);
        // One dot is then one point, which lets the kPdf constants serve as coordinates without
        // scaling.
        writer.setResolution(72);
        writer.setTitle(pdfTitle());
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kPdfMargin, kPdfMargin, kPdfMargin, kPdfMargin),
                                         QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ExportError("无法创建 PDF 文件");
        // The area inside the margins: A4 is 595 by 842 points, so about 555 by 802 remain.
        const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
        const qreal width = page.width();
        const qreal height = page.height();

        const QString family = pdfFontFamily();
        QFont titleFont(family);
        titleFont.setPointSizeF(kPdfTitleSize);
        titleFont.setBold(true);
        QFont textFont(family);
        textFont.setPointSizeF(kPdfTextSize);

        painter.setPen(Qt::black);
        painter.setFont(titleFont);
        const qreal titleHeight = QFontMetricsF(titleFont, &writer).height();
        painter.drawText(QRectF(0, 0, width, titleHeight), Qt::AlignHCenter | Qt::AlignTop, pdfTitle());

        PdfFlow flow(writer, painter, width, height);
        // The title was drawn past the flow, which still stands at 0; this moves it below the
        // title.
        flow.gap(titleHeight + kPdfTitleGap);
        for (const ChatMessage &message : messages) {
            flow.paragraph(messageText(message), textFont, kPdfLineSpacing);
            flow.gap(kPdfMessageGap);
        }
        // Ending the painter completes the PDF, so the bytes may be read only after it.
        if (!painter.end())
            throw ExportError("PDF 文件生成失败");
    }
    if (bytes.isEmpty())
        throw ExportError("PDF 文件生成失败");
    return bytes;
}

QByteArray ChatExporter::bytes(const QList<ChatMessage> &messages, ExportOption option)
{
    switch (option) {
    case ExportOption::word:
        return docxBytes(messages);
    case ExportOption::pdf:
        return pdfBytes(messages);
    case ExportOption::txt:
        break;
    }
    return txtBytes(messages);
}

// Tries the plain name first, then numbered ones: for 1700000000000 and pdf,
// "chat_1700000000000.pdf", "chat_1700000000000_1.pdf" and so on up to "_999".
QString ChatExporter::writeUnique(const QString &folder, qint64 epochMs, ExportOption option, const QByteArray &data)
{
    const QString stem = QStringLiteral("chat_") + QString::number(epochMs);
    const QString extension = QStringLiteral(".") + exportExtension(option);
    const QDir dir(folder);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        QString name = stem;
        if (attempt > 0)
            name += QStringLiteral("_") + QString::number(attempt);
        name += extension;
        const QString path = dir.filePath(name);
        QFile file(path);
        // Created only if new, so two exports of one millisecond never share a file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a taken name is worth another try; a missing folder or denied access would fail
            // for each name, so it is thrown at once. exists() follows links and is false for a
            // dangling one, hence the second test.
            if (QFile::exists(path) || QFileInfo(path).isSymLink())
                continue;  // also a dangling link: never written through
            throw ExportError(file.errorString().toStdString());
        }
        // QFile buffers, so a full count from write() does not yet mean the system took the data;
        // flush() brings out errors such as a full disk.
        const bool written = file.write(data) == data.size() && file.flush();
        // Read before close(), which can reset the error.
        const QString why = file.errorString();
        file.close();
        // Closing can fail too. The file was created by this call, so removing it leaves no
        // truncated export behind and harms no earlier one.
        if (!written || file.error() != QFileDevice::NoError) {
            QFile::remove(path);
            throw ExportError((why.isEmpty() ? QStringLiteral("写入失败") : why).toStdString());
        }
        return path;
    }
    throw ExportError("文件名已被占用");
}

QString ChatExporter::exportTo(const QString &folder, qint64 epochMs, ExportOption option,
                               const QList<ChatMessage> &messages)
{
    // The bytes are complete before writeUnique runs, so a failed build creates no file.
    return writeUnique(folder, epochMs, option, bytes(messages, option));
}

}  // namespace app
