// The DOCX writer: the parts as text, the package as a ZIP reader sees it, and the
// document as a second, independent reader (python-docx) reads it back.
#include "wordloom/docx_generator.h"
#include "wordloom/docx_parts.h"
#include "wordloom/xml_utils.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <zip.h>

using namespace wordloom;

namespace {

// Tests the writer at three depths: single XML strings are compared character for character with
// literals, a generated archive is reopened with libzip and checked entry by entry, and a saved
// file is handed to a Python process. Slots ending in _data fill the rows for the slot of the same
// name. The tests share no state; each builds its own document, so they can run alone or in any
// order. The helpers before the class turn archive bytes into plain entries, check XML syntax,
// make styled paragraphs and find an interpreter.
struct ZipEntry {
    QString name;
    QByteArray data;
    zip_uint16_t method = 0;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    time_t mtime = 0;
};

// Returns the entries in archive order, which package() relies on when it compares names and picks
// parts by index. An archive that cannot be opened gives an empty list, so the caller's name
// comparison fails. The source reads straight from the bytes without taking ownership, so they
// must stay alive until the archive is closed.
QList<ZipEntry> readZip(const QByteArray &bytes)
{
    QList<ZipEntry> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive whose headers
    // disagree fails to open here.
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        // Opening takes over the source only on success; after a failure it is still ours to free.
        // On success zip_close releases it.
        if (source)
            zip_source_free(source);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        ZipEntry entry;
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        entry.name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW));
        entry.method = stat.comp_method;
        entry.mtime = stat.mtime;
        // The host system byte tells how the attributes are to be read. For Unix the file mode
        // sits in the upper 16 bits, which is why package() shifts by 16.
        zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &entry.opsys, &entry.attributes);
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        // The size is the uncompressed one, matching what zip_fread delivers when an entry is
        // opened without the flag for raw data.
        entry.data.resize(qsizetype(stat.size));
        if (file) {
            zip_fread(file, entry.data.data(), stat.size);
            zip_fclose(file);
        }
        entries.append(entry);
    }
    zip_close(archive);
    return entries;
}

// Pulls every token, because a syntax error shows only once the reader gets to it. An error also
// makes atEnd() true, so the loop ends on broken input, and empty input counts as an error too.
// The reason is written only on failure.
bool wellFormed(const QByteArray &xml, QString *why)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        *why = reader.errorString() + QStringLiteral(" at line ") + QString::number(reader.lineNumber());
    return !reader.hasError();
}

// The style is set after text() has built the paragraph, so the runs are the same as in a plain
// one and only the style differs.
DocxParagraph listParagraph(DocxParagraphStyle style, const QString &text)
{
    DocxParagraph paragraph = DocxParagraph::text(text);
    paragraph.style = style;
    return paragraph;
}

// A python3 that can import docx, or empty.
QString pythonWithDocx()
{
    // The absolute path is tried first, then whatever PATH offers. An interpreter without the
    // module does not end the search.
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        const QString program = candidate.startsWith(QLatin1Char('/')) ? candidate : QStandardPaths::findExecutable(candidate);
        if (program.isEmpty() || !QFile::exists(program))
            continue;
        QProcess probe;
        probe.start(program, {QStringLiteral("-c"), QStringLiteral("import docx")});
        // A process that did not start or ran out of time fails the wait. The exit status is
        // checked before the code because a crashed process has no meaningful exit code.
        if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return program;
    }
    return {};
}

}  // namespace

class WordloomTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runElement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("xml");
        // A line feed ends the current text element, and a break element stands between the
        // pieces, all inside one run.
        QTest::newRow("line feed between") << QStringLiteral("a\nb") << QStringLiteral("<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>");
        // The piece after the last line feed is empty but still gets its own text element; the
        // same holds for a wholly empty text in the next row.
        QTest::newRow("trailing line feed") << QStringLiteral("a\n") << QStringLiteral("<w:r><w:t>a</w:t><w:br/><w:t></w:t></w:r>");
        QTest::newRow("empty") << QString() << QStringLiteral("<w:r><w:t></w:t></w:r>");
        // Without xml:space="preserve" a reader may strip spaces at the edges of the text.
        QTest::newRow("leading space") << QStringLiteral(" a") << QStringLiteral("<w:r><w:t xml:space=\"preserve\"> a</w:t></w:r>");
        // The attribute is decided for each piece: "a " needs it, "b" does not.
        QTest::newRow("trailing space, per piece")
            << QStringLiteral("a \nb") << QStringLiteral("<w:r><w:t xml:space=\"preserve\">a </w:t><w:br/><w:t>b</w:t></w:r>");
        QTest::newRow("inner space") << QStringLiteral("a b") << QStringLiteral("<w:r><w:t>a b</w:t></w:r>");
        QTest::newRow("tab is no space") << QStringLiteral("\ta\t") << QStringLiteral("<w:r><w:t>\ta\t</w:t></w:r>");
        // Only the line feed becomes a break; the carriage return before it stays in the text of
        // the first piece.
        QTest::newRow("carriage return stays") << QStringLiteral("a\r\nb") << QStringLiteral("<w:r><w:t>a\r</w:t><w:br/><w:t>b</w:t></w:r>");
        QTest::newRow("escapes") << QStringLiteral("<a & \"b\">'")
                                 << QStringLiteral("<w:r><w:t>&lt;a &amp; &quot;b&quot;&gt;&apos;</w:t></w:r>");
        // Escaping does not look for entities already present: the ampersand of "&amp;" is escaped
        // again, so a reader gets back the five characters that were put in.
        QTest::newRow("escaped twice") << QStringLiteral("&amp;") << QStringLiteral("<w:r><w:t>&amp;amp;</w:t></w:r>");
        // XML 1.0 cannot carry U+0001, U+000B or U+001F even as character references, so they are
        // removed instead of escaped.
        QTest::newRow("forbidden controls dropped")
            << QString::fromUtf16(u"a\u0001b\u000Bc\u001Fd\u0000") << QStringLiteral("<w:r><w:t>abcd</w:t></w:r>");
        QTest::newRow("lone surrogates and non-characters dropped")
            << QString::fromUtf16(u"x\xD800y\xDC00z\xFFFE\xFFFF") << QStringLiteral("<w:r><w:t>xyz</w:t></w:r>");
        // U+1F600 takes two UTF-16 units, a high and a low surrogate. A filter that judged each
        // unit alone would lose it, so this row guards the valid pair.
        QTest::newRow("pairs and Chinese kept")
            << QString::fromUtf16(u"你好\U0001F600") << QString::fromUtf16(u"<w:r><w:t>你好\U0001F600</w:t></w:r>");
    }
    void runElement()
    {
        QFETCH(QString, text);
        QFETCH(QString, xml);
        DocxRun run;
        run.text = text;
        QCOMPARE(DocumentXml::runElement(run), xml);
    }

    void documentXmlLayout()
    {
        const QString head = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">\n"
            "  <w:body>\n");
        // Page measures are in twentieths of a point, 1440 to the inch: 12240 by 15840 is 8.5 by
        // 11 inches, with one-inch margins.
        const QString tail = QStringLiteral(
            "    <w:sectPr>\n"
            "      <w:pgSz w:w=\"12240\" w:h=\"15840\"/>\n"
            "      <w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\"/>\n"
            "    </w:sectPr>\n"
            "  </w:body>\n"
            "</w:document>\n");
        // A document without content still gets a full body with its section settings.
        QCOMPARE(DocumentXml::generate(DocxDocument()), head + tail);

        DocxDocument document;
        document.addParagraph(DocxParagraph());
        document.add(DocxPageBreak());  // not a paragraph: skipped
        DocxParagraph two = DocxParagraph::text(QStringLiteral("a"));
        // Two runs in one paragraph must come out as two run elements, not merged into "ab".
        two.runs.append(DocxParagraph::text(QStringLiteral("b")).runs);
        document.addParagraph(two);
        // The page break is counted in the content, so its absence from the XML below is the
        // generator's doing and not a refusal by add().
        QCOMPARE(document.content().size(), 3);
        QCOMPARE(DocumentXml::generate(document),
                 head
                     + QStringLiteral("    <w:p>\n    </w:p>\n"
                                      "    <w:p>\n      <w:r><w:t>a</w:t></w:r>\n      <w:r><w:t>b</w:t></w:r>\n    </w:p>\n")
                     + tail);
    }

    void stylesAndNumbering()
    {
        // Font sizes in WordprocessingML are half-points, so 24 means 12 points and the 48 of the
        // first heading means 24.
        const QString styles = StylesXml::generate(QStringLiteral("Times New Roman"), 24);
        QVERIFY(styles.contains(QStringLiteral(
            "      <w:rPr>\n"
            "        <w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>\n"
            "        <w:sz w:val=\"24\"/>\n"
            "        <w:szCs w:val=\"24\"/>\n"
            "      </w:rPr>\n")));
        // Child order matters as well as content, since the schema fixes the sequence inside a
        // style. Outline levels count from zero, so heading 1 has level 0.
        QVERIFY(styles.contains(QStringLiteral(
            "  <w:style w:type=\"paragraph\" w:styleId=\"Normal\" w:default=\"1\">\n"
            "    <w:name w:val=\"Normal\"/>\n"
            "    <w:qFormat/>\n"
            "  </w:style>\n"
            "  <w:style w:type=\"paragraph\" w:styleId=\"Heading1\">\n"
            "    <w:name w:val=\"heading 1\"/>\n"
            "    <w:basedOn w:val=\"Normal\"/>\n"
            "    <w:next w:val=\"Normal\"/>\n"
            "    <w:qFormat/>\n"
            "    <w:pPr>\n"
            "      <w:keepNext/>\n"
            "      <w:spacing w:before=\"480\" w:after=\"240\"/>\n"
            "      <w:outlineLvl w:val=\"0\"/>\n"
            "    </w:pPr>\n"
            "    <w:rPr>\n"
            "      <w:b/>\n"
            "      <w:sz w:val=\"48\"/>\n"
            "      <w:szCs w:val=\"48\"/>\n"
            "    </w:rPr>\n"
            "  </w:style>\n")));
        // The style carries the numbering reference itself, so a paragraph needs only the style to
        // become a list item. The numId must match a w:num in numbering.xml.
        QVERIFY(styles.contains(QStringLiteral(
            "  <w:style w:type=\"paragraph\" w:styleId=\"ListDash\">\n"
            "    <w:name w:val=\"List Dash\"/>\n"
            "    <w:basedOn w:val=\"Normal\"/>\n"
            "    <w:qFormat/>\n"
            "    <w:pPr>\n"
            "      <w:numPr>\n"
            "        <w:ilvl w:val=\"0\"/>\n"
            "        <w:numId w:val=\"3\"/>\n"
            "      </w:numPr>\n"
            "    </w:pPr>\n"
            "  </w:style>\n")));
        // The trailing space in the search text keeps the root element, w:styles, out of the
        // count.
        QCOMPARE(styles.count(QStringLiteral("<w:style ")), 15);
        QVERIFY(styles.endsWith(QStringLiteral("  </w:style>\n</w:styles>\n")));

        const QString numbering = NumberingXml::generate();
        // Five lists with nine levels each, 0 to 8, make 45. The space again matters: it excludes
        // w:lvlText and w:lvlJc.
        QCOMPARE(numbering.count(QStringLiteral("<w:lvl ")), 45);
        QVERIFY(numbering.contains(QString::fromUtf16(
            u"  <w:abstractNum w:abstractNumId=\"0\">\n"
            u"    <w:lvl w:ilvl=\"0\">\n"
            u"      <w:start w:val=\"1\"/>\n"
            u"      <w:numFmt w:val=\"bullet\"/>\n"
            u"      <w:lvlText w:val=\"\u2022\"/>\n"
            u"      <w:lvlJc w:val=\"left\"/>\n"
            u"      <w:pPr>\n"
            u"        <w:ind w:left=\"720\" w:hanging=\"360\"/>\n"
            u"      </w:pPr>\n"
            u"      <w:rPr>\n"
            u"        <w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/>\n"
            u"      </w:rPr>\n"
            u"    </w:lvl>\n")));
        // Level placeholders count from one while ilvl counts from zero, so level 8 shows "%9.".
        // The left indent fits 360 more per level: 720 + 8 * 360 = 3600. The match runs on into
        // the first w:num because the schema wants all abstract definitions before it.
        QVERIFY(numbering.contains(QStringLiteral(
            "    <w:lvl w:ilvl=\"8\">\n"
            "      <w:start w:val=\"1\"/>\n"
            "      <w:numFmt w:val=\"upperRoman\"/>\n"
            "      <w:lvlText w:val=\"%9.\"/>\n"
            "      <w:lvlJc w:val=\"left\"/>\n"
            "      <w:pPr>\n"
            "        <w:ind w:left=\"3600\" w:hanging=\"360\"/>\n"
            "      </w:pPr>\n"
            "    </w:lvl>\n"
            "  </w:abstractNum>\n"
            "  <w:num w:numId=\"1\">\n"
            "    <w:abstractNumId w:val=\"0\"/>\n"
            "  </w:num>\n")));
        QVERIFY(numbering.contains(QStringLiteral("<w:lvlText w:val=\"%2)\"/>")));
        QVERIFY(numbering.endsWith(QStringLiteral("  <w:num w:numId=\"5\">\n    <w:abstractNumId w:val=\"4\"/>\n  </w:num>\n</w:numbering>\n")));
    }

    // Whatever the font name holds, a strict reader reads styles.xml to its end and finds the
    // name without the characters XML cannot carry.
    void stylesWellFormedForAnyFontName_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("read");
        QTest::newRow("controls") << QString::fromUtf16(u"A\u0001B\u001FC\u0000") << QStringLiteral("ABC");
        // The expected value is what a parser hands back, so escaped markup returns unchanged.
        QTest::newRow("markup") << QStringLiteral("\"<&>'") << QStringLiteral("\"<&>'");
        QTest::newRow("lone surrogate") << QString::fromUtf16(u"宋\xD800体\xFFFF") << QString::fromUtf16(u"宋体");
    }
    void stylesWellFormedForAnyFontName()
    {
        QFETCH(QString, font);
        QFETCH(QString, read);
        QXmlStreamReader xml(StylesXml::generate(font, 24));
        QStringList fonts;
        // Reads on after the font is found, so that damage further down the part is noticed too.
        while (!xml.atEnd()) {
            // name() is the local name without its prefix, whereas the attribute is looked up by
            // its qualified name.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("rFonts"))
                fonts << xml.attributes().value(QLatin1String("w:ascii")).toString();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(fonts.value(0), read);  // the document default comes first
    }

    void package_data()
    {
        QTest::addColumn<bool>("withList");
        QTest::newRow("plain paragraphs") << false;
        QTest::newRow("one list paragraph") << true;
    }
    void package()
    {
        QFETCH(bool, withList);
        DocxDocument document;
        document.addParagraph(DocxParagraph::text(QStringLiteral("first")));
        if (withList)
            document.addParagraph(listParagraph(DocxParagraphStyle::listNumberRoman, QStringLiteral("item")));

        const time_t before = std::time(nullptr);
        const QByteArray bytes = DocxGenerator(QStringLiteral("Times New Roman"), 24).generate(document);
        const QList<ZipEntry> entries = readZip(bytes);

        QStringList names;
        for (const ZipEntry &entry : entries)
            names << entry.name;
        // The order is part of the check. Comparing it first also guards the at() calls below,
        // which would be out of range on an empty list.
        QStringList expected = {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                QStringLiteral("word/_rels/document.xml.rels"), QStringLiteral("word/document.xml"),
                                QStringLiteral("word/styles.xml")};
        // The numbering part comes last, so the indexes of the other parts are the same in both
        // rows.
        if (withList)
            expected << QStringLiteral("word/numbering.xml");
        QCOMPARE(names, expected);

        for (const ZipEntry &entry : entries) {
            QCOMPARE(entry.method, zip_uint16_t(ZIP_CM_DEFLATE));
            QCOMPARE(entry.opsys, zip_uint8_t(ZIP_OPSYS_UNIX));
            // Octal 0100644 is a regular file that its owner may write and everyone may read.
            QCOMPARE(entry.attributes >> 16, zip_uint32_t(0100644));
            // DOS time has a two-second step.
            QVERIFY2(std::abs(double(entry.mtime - before)) <= 4, qPrintable(entry.name));
            QString why;
            QVERIFY2(wellFormed(entry.data, &why), qPrintable(entry.name + QStringLiteral(": ") + why));
        }
        // The packed bytes equal what the part generators return on their own, so the exact layout
        // checks in the other tests hold for the package as well.
        QCOMPARE(entries.at(0).data, ContentTypesXml::generate(withList).toUtf8());
        QCOMPARE(entries.at(3).data, DocumentXml::generate(document).toUtf8());
        // The content type and the relationship must come and go with the part itself; comparing
        // with withList checks both presence and absence.
        QCOMPARE(entries.at(0).data.contains("/word/numbering.xml"), withList);
        QCOMPARE(entries.at(2).data.contains(
                     "  <Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" Target=\"numbering.xml\"/>\n"),
                 withList);
        // This relationship is how a reader gets from the package root to the main document.
        QVERIFY(entries.at(1).data.contains(
            "  <Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>\n"));
    }

    void secondReaderReadsTheText()
    {
        const QString python = pythonWithDocx();
        if (python.isEmpty())
            QSKIP("no python3 with the docx module: the second reader's check is skipped");

        const QStringList texts = {QString::fromUtf16(u"你好，世界 <b>&amp; \"引号\" 'x'"),
                                   QStringLiteral(" leading and trailing "),
                                   QString::fromUtf16(u"line one\nline two"),
                                   QString::fromUtf16(u"bell\u0007 and form\u000C feed"),
                                   QString()};
        DocxDocument document;
        for (const QString &text : texts)
            document.addParagraph(DocxParagraph::text(text));
        document.addParagraph(listParagraph(DocxParagraphStyle::listBullet, QStringLiteral("bullet")));

        // The directory is deleted with this object, so it has to outlive the Python process.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("chat.docx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(DocxGenerator(QStringLiteral("Times New Roman"), 24).generate(document));
        // Closing flushes the data before another process opens the file.
        file.close();

        QProcess reader;
        // Prints one [text, style name] pair per paragraph. json.dumps escapes non-ASCII
        // characters by default, so the output does not depend on the console's encoding.
        reader.start(python, {QStringLiteral("-c"),
                              QStringLiteral("import sys, json, docx\n"
                                             "d = docx.Document(sys.argv[1])\n"
                                             "print(json.dumps([[p.text, p.style.name] for p in d.paragraphs]))\n"),
                              path});
        QVERIFY(reader.waitForFinished(60000));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        const QJsonArray read = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
        // One more than the texts, for the bullet paragraph. Output that is not valid JSON gives
        // an empty array and fails here, before any indexing.
        QCOMPARE(read.size(), texts.size() + 1);
        // Only the fourth text changes, losing its bell and form feed. The break in the third is
        // read back as a line feed.
        const QStringList expected = {texts.at(0), texts.at(1), texts.at(2), QStringLiteral("bell and form feed"), QString()};
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(read.at(i).toArray().at(0).toString(), expected.at(i));
            // These paragraphs were given no list style, so the reader reports the default one.
            QCOMPARE(read.at(i).toArray().at(1).toString(), QStringLiteral("Normal"));
        }
        QCOMPARE(read.at(5).toArray().at(0).toString(), QStringLiteral("bullet"));
        QCOMPARE(read.at(5).toArray().at(1).toString(), QStringLiteral("List Bullet"));
    }
};

// Supplies main() with an application object but no GUI, so no display is needed. The moc include
// after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(WordloomTest)
#include "wordloom_test.moc"
