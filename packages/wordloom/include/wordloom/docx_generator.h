#pragma once
// Builds the .docx package of a document in memory.
//
//   DocxDocument doc;
//   doc.addParagraph(DocxParagraph::text(QStringLiteral("hello")));
//   QByteArray bytes = DocxGenerator(QStringLiteral("Times New Roman"), 24).generate(doc);

#include "wordloom/docx_model.h"

#include <QByteArray>
#include <QString>

namespace wordloom {

class DocxGenerator {
public:
    // fontSize in half-points (24 = 12 pt); both become the document's default run font.
    DocxGenerator(QString fontFamily, int fontSize);

    // The ZIP package; never fails for any content (empty only if memory runs out).
    QByteArray generate(const DocxDocument &document) const;

private:
    QString m_fontFamily;
    int m_fontSize;
};

}  // namespace wordloom
