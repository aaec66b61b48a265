/*
 * Turns the paragraph model into what the part generators read: a style's markup id, and the
 * paragraphs picked out of a document's mixed content.
 */
#include "wordloom/docx_model.h"

namespace wordloom {

QString styleId(DocxParagraphStyle style)
{
    switch (style) {
    case DocxParagraphStyle::normal: return QStringLiteral("Normal");
    case DocxParagraphStyle::listBullet: return QStringLiteral("ListBullet");
    case DocxParagraphStyle::listDash: return QStringLiteral("ListDash");
    case DocxParagraphStyle::listNumber: return QStringLiteral("ListNumber");
    case DocxParagraphStyle::listNumberAlpha: return QStringLiteral("ListNumberAlpha");
    case DocxParagraphStyle::listNumberRoman: return QStringLiteral("ListNumberRoman");
    }
    // A value with no case above becomes the base style, so the id returned is in every case one
    // that styleTable() defines.
    return QStringLiteral("Normal");
}

bool isList(DocxParagraphStyle style)
{
    return style != DocxParagraphStyle::normal;
}

DocxParagraph DocxParagraph::text(const QString &text)
{
    DocxParagraph paragraph;
    DocxRun run;
    run.text = text;
    paragraph.runs.append(run);
    return paragraph;
}

QList<DocxParagraph> DocxDocument::paragraphs() const
{
    // Copies keep document order; items holding another type are skipped without notice.
    QList<DocxParagraph> result;
    for (const DocxContentItem &item : m_content) {
        if (const auto *paragraph = std::get_if<DocxParagraph>(&item))
            result.append(*paragraph);
    }
    return result;
}

}  // namespace wordloom
