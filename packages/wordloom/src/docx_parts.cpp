/*
 * Builds the XML parts of a WordprocessingML package as strings: content types, relationships,
 * body, styles and numbering. Each generator fills a Lines buffer from top to bottom and returns
 * its text, keeping no state between calls. The parts meet only through ids: a body paragraph
 * names a style, a list style names a numbering instance, and that instance names an abstract
 * definition. An id changed in one place must therefore change in the others, and both functions
 * taking hasLists need the same value for one package.
 */
#include "wordloom/docx_parts.h"

#include "wordloom/xml_utils.h"

#include <QStringList>

namespace wordloom {

namespace {

const char *const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char *const kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char *const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char *const kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// Collects lines, each closed by a line feed.
class Lines {
public:
    // The declaration carries its own line feed, so it bypasses operator<<. It has to be the very
    // first text of a part, because XML allows nothing before it.
    Lines() { m_text += QLatin1String(kDeclaration); }
    Lines &operator<<(const QString &line)
    {
        m_text += line;
        m_text += QLatin1Char('\n');
        return *this;
    }
    Lines &operator<<(const char *line) { return *this << QString::fromUtf8(line); }
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The target is relative to the folder of the part that owns the relationship: the package-level
// one says "word/document.xml", while the document's own say just "styles.xml". One arg call fills
// all three places, so a percent sign inside a value is not taken for a place marker.
QString relationship(const char *id, const QString &type, const char *target)
{
    return QStringLiteral("  <Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"/>")
        .arg(QLatin1String(id), type, QLatin1String(target));
}

QString relType(const char *name)
{
    return QLatin1String(kRelNs) + QLatin1Char('/') + QLatin1String(name);
}

QString justification(DocxAlignment alignment)
{
    switch (alignment) {
    case DocxAlignment::center: return QStringLiteral("center");
    case DocxAlignment::right: return QStringLiteral("right");
    // WordprocessingML calls text aligned to both margins "both".
    case DocxAlignment::justify: return QStringLiteral("both");
    // Left shares the final return with any value that has no case.
    case DocxAlignment::left: break;
    }
    return QStringLiteral("left");
}

}  // namespace

QString ContentTypesXml::generate(bool hasLists)
{
    Lines lines;
    lines << "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          << "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          << "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          << "  <Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
          << "  <Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
    // Without this override the numbering part would fall under the generic "xml" default above,
    // and a reader would not know it as numbering. It is listed only when there is such a part to
    // describe.
    if (hasLists)
        lines << "  <Override PartName=\"/word/numbering.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>";
    lines << "</Types>";
    return lines.text();
}

QString RelsXml::generateMainRels()
{
    Lines lines;
    lines << QStringLiteral("<Relationships xmlns=\"%1\">").arg(QLatin1String(kPackageRelNs))
          << relationship("rId1", relType("officeDocument"), "word/document.xml")
          << "</Relationships>";
    return lines.text();
}

QString RelsXml::generateDocumentRels(bool hasLists)
{
    Lines lines;
    lines << QStringLiteral("<Relationships xmlns=\"%1\">").arg(QLatin1String(kPackageRelNs))
          << relationship("rId1", relType("styles"), "styles.xml");
    // Tied to the same condition as the override in ContentTypesXml::generate, since a
    // relationship must not point at a part the package lacks.
    if (hasLists)
        lines << relationship("rId2", relType("numbering"), "numbering.xml");
    lines << "</Relationships>";
    return lines.text();
}

// Line feeds in the run become break elements: "a\n\nb" splits into "a", "" and "b", giving three
// text elements with two breaks between them. An empty run still yields one empty text element.
QString DocumentXml::runElement(const DocxRun &run)
{
    QString out = QStringLiteral("<w:r>");
    // Chat text may carry control characters that no XML reader accepts.
    const QStringList pieces = XmlUtils::stripInvalidXmlChars(run.text).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        // Word drops spaces at the ends of a text element unless told to preserve them. The test
        // is made per piece, because a space beside a line feed ends up at an edge after the
        // split.
        const bool preserve = piece.startsWith(QLatin1Char(' ')) || piece.endsWith(QLatin1Char(' '));
        out += preserve ? QStringLiteral("<w:t xml:space=\"preserve\">") : QStringLiteral("<w:t>");
        out += XmlUtils::escapeXml(piece);
        out += QStringLiteral("</w:t>");
        if (i + 1 < pieces.size())
            out += QStringLiteral("<w:br/>");
    }
    out += QStringLiteral("</w:r>");
    return out;
}

QString DocumentXml::generate(const DocxDocument &document)
{
    Lines lines;
    lines << QStringLiteral("<w:document xmlns:w=\"%1\" xmlns:r=\"%2\">").arg(QLatin1String(kWordNs), QLatin1String(kRelNs))
          << "  <w:body>";
    for (const DocxParagraph &paragraph : document.paragraphs()) {
        lines << "    <w:p>";
        // Only what the system never builds carries properties: other styles and alignments.
        QString properties;
        // The schema fixes the order inside w:pPr: the style reference comes first and the
        // justification after it. A normal paragraph needs no reference, as StylesXml marks Normal
        // as the default.
        if (paragraph.style != DocxParagraphStyle::normal)
            properties += QStringLiteral("<w:pStyle w:val=\"%1\"/>").arg(styleId(paragraph.style));
        if (paragraph.alignment != DocxAlignment::left)
            properties += QStringLiteral("<w:jc w:val=\"%1\"/>").arg(justification(paragraph.alignment));
        if (!properties.isEmpty())
            lines << QStringLiteral("      <w:pPr>") + properties + QStringLiteral("</w:pPr>");
        // The indentation stays outside the run element, where it is only layout; inside w:t it
        // would become part of the text.
        for (const DocxRun &run : paragraph.runs)
            lines << QStringLiteral("      ") + runElement(run);
        lines << "    </w:p>";
    }
    // The section properties must be the last child of the body. Measures are in twentieths of a
    // point, 1440 to the inch, so the page is 8.5 by 11 inches with one-inch margins.
    lines << "    <w:sectPr>"
          << "      <w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
          << "      <w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\"/>"
          << "    </w:sectPr>"
          << "  </w:body>"
          << "</w:document>";
    return lines.text();
}

namespace {

// One row of the style table. The property strings are finished elements that StylesXml::generate
// writes in list order without escaping.
struct StyleDef {
    const char *id;
    const char *name;
    // True makes the paragraph typed after this one Normal, as suits a heading; false writes no
    // w:next, so the same style carries on.
    bool nextNormal;
    QStringList paragraphProperties;  // without indentation
    QStringList runProperties;
};

// A negative `before` leaves the attribute out, so the inherited value applies, whereas 0 would be
// written as an explicit zero. Units are twentieths of a point: spacing(480, 240) means 24 pt
// above and 12 pt below.
QString spacing(int before, int after)
{
    if (before < 0)
        return QStringLiteral("<w:spacing w:after=\"%1\"/>").arg(after);
    return QStringLiteral("<w:spacing w:before=\"%1\" w:after=\"%2\"/>").arg(before).arg(after);
}

// Counted in half points, so 48 means 24 pt.
QString sizes(int size)
{
    return QStringLiteral("<w:sz w:val=\"%1\"/>").arg(size);
}

// Complex scripts such as Arabic take their size from this separate element, so the table pairs it
// with sizes() at the same value.
QString sizesCs(int size)
{
    return QStringLiteral("<w:szCs w:val=\"%1\"/>").arg(size);
}

QString color(const char *value)
{
    return QStringLiteral("<w:color w:val=\"%1\"/>").arg(QLatin1String(value));
}

// Levels count from zero: Heading1 passes 0.
QString outline(int level)
{
    return QStringLiteral("<w:outlineLvl w:val=\"%1\"/>").arg(level);
}

// The caller indents only the first line of a property, so this one carries the indentation of its
// later lines itself. The number must be a w:numId written by NumberingXml::generate, and the
// style always uses the outermost level.
QString numPr(int numId)
{
    return QStringLiteral("<w:numPr>\n        <w:ilvl w:val=\"0\"/>\n        <w:numId w:val=\"%1\"/>\n      </w:numPr>").arg(numId);
}

// Every id that styleId() can return needs a row here, or body paragraphs would name an undefined
// style.
QList<StyleDef> styleTable()
{
    const QString keepNext = QStringLiteral("<w:keepNext/>");
    const QString bold = QStringLiteral("<w:b/>");
    const QString italic = QStringLiteral("<w:i/>");
    return {
        {"Normal", "Normal", false, {}, {}},
        {"Heading1", "heading 1", true, {keepNext, spacing(480, 240), outline(0)}, {bold, sizes(48), sizesCs(48)}},
        {"Heading2", "heading 2", true, {keepNext, spacing(360, 200), outline(1)}, {bold, sizes(36), sizesCs(36)}},
        {"Heading3", "heading 3", true, {keepNext, spacing(280, 160), outline(2)}, {bold, sizes(28), sizesCs(28)}},
        {"Heading4", "heading 4", true, {keepNext, spacing(200, 120), outline(3)}, {bold, sizes(26), sizesCs(26)}},
        {"Subtitle", "Subtitle", true, {spacing(-1, 200)}, {italic, color("5A5A5A"), sizes(28), sizesCs(28)}},
        {"Caption", "Caption", false, {spacing(120, 120)}, {color("595959"), sizes(20), sizesCs(20)}},
        {"Quote", "Quote", true, {spacing(200, 200), QStringLiteral("<w:ind w:left=\"720\" w:right=\"720\"/>")},
         {italic, color("404040")}},
        {"CodeBlock", "Code Block", false,
         {spacing(120, 120), QStringLiteral("<w:ind w:left=\"360\" w:right=\"360\"/>"),
          QStringLiteral("<w:shd w:val=\"clear\" w:fill=\"F5F5F5\"/>")},
         {QStringLiteral("<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\"/>"), sizes(20),
          sizesCs(20)}},
        {"Footnote", "Footnote Text", false, {spacing(-1, 60)}, {sizes(18), sizesCs(18), color("666666")}},
        {"ListBullet", "List Bullet", false, {numPr(1)}, {}},
        {"ListNumber", "List Number", false, {numPr(2)}, {}},
        {"ListDash", "List Dash", false, {numPr(3)}, {}},
        {"ListNumberAlpha", "List Number Alpha", false, {numPr(4)}, {}},
        {"ListNumberRoman", "List Number Roman", false, {numPr(5)}, {}},
    };
}

}  // namespace

// The size is in half points, so 24 gives 12 pt text. Font and size go into the document defaults,
// which hold wherever a style sets nothing of its own; CodeBlock, for one, overrides both.
QString StylesXml::generate(const QString &fontFamily, int fontSizeHalfPoints)
{
    // A font name is outside text like the body's: controls no XML reader accepts are dropped.
    const QString font = XmlUtils::escapeXml(XmlUtils::stripInvalidXmlChars(fontFamily));
    Lines lines;
    lines << QStringLiteral("<w:styles xmlns:w=\"%1\">").arg(QLatin1String(kWordNs))
          << "  <w:docDefaults>"
          << "    <w:rPrDefault>"
          << "      <w:rPr>"
          << QStringLiteral("        <w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\"/>").arg(font)
          << QStringLiteral("        <w:sz w:val=\"%1\"/>").arg(fontSizeHalfPoints)
          << QStringLiteral("        <w:szCs w:val=\"%1\"/>").arg(fontSizeHalfPoints)
          << "      </w:rPr>"
          << "    </w:rPrDefault>"
          << "    <w:pPrDefault>"
          << "      <w:pPr>"
          << "        <w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
          << "      </w:pPr>"
          << "    </w:pPrDefault>"
          << "  </w:docDefaults>";
    for (const StyleDef &style : styleTable()) {
        // Normal alone is marked default, and it is the root the other styles are based on, so it
        // must not get a w:basedOn naming itself.
        const bool normal = qstrcmp(style.id, "Normal") == 0;
        lines << QStringLiteral("  <w:style w:type=\"paragraph\" w:styleId=\"%1\"%2>")
                     .arg(QLatin1String(style.id), normal ? QStringLiteral(" w:default=\"1\"") : QString());
        lines << QStringLiteral("    <w:name w:val=\"%1\"/>").arg(QLatin1String(style.name));
        if (!normal)
            lines << "    <w:basedOn w:val=\"Normal\"/>";
        if (style.nextNormal)
            lines << "    <w:next w:val=\"Normal\"/>";
        lines << "    <w:qFormat/>";
        if (!style.paragraphProperties.isEmpty()) {
            lines << "    <w:pPr>";
            for (const QString &property : style.paragraphProperties)
                lines << QStringLiteral("      ") + property;
            lines << "    </w:pPr>";
        }
        if (!style.runProperties.isEmpty()) {
            lines << "    <w:rPr>";
            for (const QString &property : style.runProperties)
                lines << QStringLiteral("      ") + property;
            lines << "    </w:rPr>";
        }
        lines << "  </w:style>";
    }
    lines << "</w:styles>";
    return lines.text();
}

// Writes the abstract definitions first and the instances after them, the order the schema
// demands.
QString NumberingXml::generate()
{
    struct Definition {
        const char *format;
        const char *bulletText;  // null: numbered, "%<level+1>" then the suffix
        const char *suffix;
        const char *font;        // null: no run properties
    };
    // The position in this array is a contract with styleTable(): index 0 becomes instance 1, used
    // by ListBullet, and index 4 becomes instance 5, used by ListNumberRoman. Reordering the rows
    // would swap the markers of the list styles.
    const Definition definitions[] = {
        {"bullet", "\u2022", "", "Symbol"},
        {"decimal", nullptr, ".", nullptr},
        {"bullet", "-", "", "Courier New"},
        {"lowerLetter", nullptr, ")", nullptr},
        {"upperRoman", nullptr, ".", nullptr},
    };
    Lines lines;
    lines << QStringLiteral("<w:numbering xmlns:w=\"%1\">").arg(QLatin1String(kWordNs));
    for (int id = 0; id < 5; ++id) {
        const Definition &definition = definitions[id];
        lines << QStringLiteral("  <w:abstractNum w:abstractNumId=\"%1\">").arg(id);
        // Nine levels, 0 to 8, are as many as the format allows.
        for (int level = 0; level <= 8; ++level) {
            // The percent sign is meant for Word, which replaces "%1" with the counter of the
            // first level. Level 0 of the decimal list gets "%1." and level 2 of the letter list
            // "%3)". The text is inserted by a single arg call below, so Qt leaves that marker
            // alone.
            const QString text = definition.bulletText
                ? QString::fromUtf8(definition.bulletText)
                : QLatin1Char('%') + QString::number(level + 1) + QLatin1String(definition.suffix);
            // Each level moves 360 further in: the text starts at 720 on level 0 and at 1440 on
            // level 2, with the marker hanging 360 to its left.
            lines << QStringLiteral("    <w:lvl w:ilvl=\"%1\">").arg(level)
                  << "      <w:start w:val=\"1\"/>"
                  << QStringLiteral("      <w:numFmt w:val=\"%1\"/>").arg(QLatin1String(definition.format))
                  << QStringLiteral("      <w:lvlText w:val=\"%1\"/>").arg(text)
                  << "      <w:lvlJc w:val=\"left\"/>"
                  << "      <w:pPr>"
                  << QStringLiteral("        <w:ind w:left=\"%1\" w:hanging=\"360\"/>").arg(720 + 360 * level)
                  << "      </w:pPr>";
            if (definition.font) {
                lines << "      <w:rPr>"
                      << QStringLiteral("        <w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" w:hint=\"default\"/>")
                             .arg(QLatin1String(definition.font))
                      << "      </w:rPr>";
            }
            lines << "    </w:lvl>";
        }
        lines << "  </w:abstractNum>";
    }
    // Instances count from 1 because a w:numId of 0 means no numbering, hence the n - 1 to reach
    // the zero-based definitions.
    for (int n = 1; n <= 5; ++n) {
        lines << QStringLiteral("  <w:num w:numId=\"%1\">").arg(n)
              << QStringLiteral("    <w:abstractNumId w:val=\"%1\"/>").arg(n - 1)
              << "  </w:num>";
    }
    lines << "</w:numbering>";
    return lines.text();
}

}  // namespace wordloom
