// The entry of data/docx.so: a Word document of plain paragraphs.
#include "wordloom/docx_generator.h"

#include <QByteArray>
#include <QStringList>

// Empty when the document could not be written.
extern "C" Q_DECL_EXPORT QByteArray mirelo_docx_from_paragraphs(const QStringList &paragraphs,
                                                                const QString &fontFamily, int fontSize)
{
    wordloom::DocxDocument document;
    for (const QString &paragraph : paragraphs)
        document.addParagraph(wordloom::DocxParagraph::text(paragraph));
    return wordloom::DocxGenerator(fontFamily, fontSize).generate(document);
}
