#pragma once
// The document model the writer takes: paragraphs of text runs.

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace wordloom {

enum class DocxParagraphStyle { normal, listBullet, listDash, listNumber, listNumberAlpha, listNumberRoman };

// The identifier of the style in styles.xml ("Normal", "ListBullet", ...).
QString styleId(DocxParagraphStyle style);
bool isList(DocxParagraphStyle style);

enum class DocxAlignment { left, center, right, justify };

struct DocxRun {
    QString text;  // may hold line feeds; each becomes a line break
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool code = false;
    std::optional<QString> color;
    std::optional<int> fontSize;
    std::optional<QString> fontFamily;
    std::optional<QString> highlight;
};

struct DocxParagraph {
    QList<DocxRun> runs;
    DocxParagraphStyle style = DocxParagraphStyle::normal;
    DocxAlignment alignment = DocxAlignment::left;
    bool keepTogether = false;
    int indentLevel = 0;

    // One run holding `text`, everything else at its default.
    static DocxParagraph text(const QString &text);
};

// Anything else a document may hold is skipped by the writer.
struct DocxPageBreak {};

using DocxContentItem = std::variant<DocxParagraph, DocxPageBreak>;

class DocxDocument {
public:
    void add(DocxContentItem item) { m_content.append(std::move(item)); }
    void addParagraph(DocxParagraph paragraph) { m_content.append(std::move(paragraph)); }

    QList<DocxContentItem> content() const { return m_content; }
    QList<DocxParagraph> paragraphs() const;

    bool compact = false;

private:
    QList<DocxContentItem> m_content;
};

}  // namespace wordloom
