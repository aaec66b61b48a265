#pragma once
// The XML parts of the package, each as its text (every line ends with "\n").

#include "wordloom/docx_model.h"

#include <QString>

namespace wordloom {

struct ContentTypesXml {
    static QString generate(bool hasLists);
};

struct RelsXml {
    static QString generateMainRels();
    static QString generateDocumentRels(bool hasLists);
};

struct DocumentXml {
    static QString generate(const DocxDocument &document);
    // One run element on its line, without indentation.
    static QString runElement(const DocxRun &run);
};

struct StylesXml {
    static QString generate(const QString &fontFamily, int fontSizeHalfPoints);
};

struct NumberingXml {
    static QString generate();
};

}  // namespace wordloom
