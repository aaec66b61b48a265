/*
 * Turns a document into its XML parts as UTF-8 and packs them into a ZIP archive held in memory.
 * The generator first looks for list paragraphs, because the set of parts depends on them, then
 * collects the parts as named entries and passes them on for zipping. libzip writes the archive
 * into a growable buffer source, from which the finished bytes are copied out. A libzip failure at
 * any step gives an empty array.
 */
#include "wordloom/docx_generator.h"

#include "wordloom/docx_parts.h"

#include <zip.h>

#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace wordloom {

namespace {

// The name is a bare pointer, so it must outlive the entry; string literals do.
struct Entry {
    const char *name;
    QByteArray data;
};

// Deflated entries with UTF-8 names, 0644 and the current time, into a buffer.
QByteArray zipEntries(const std::vector<Entry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        zip_error_fini(&error);
        return {};
    }
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        // A failed open does not take over the source, so it is freed here.
        zip_source_free(buffer);
        return {};
    }
    // The archive and the buffer both hold the source; it must outlive zip_close.
    zip_source_keep(buffer);
    const time_t now = std::time(nullptr);
    bool ok = true;
    for (const Entry &entry : entries) {
        // libzip reads the data at zip_close; `entries` outlives that.
        zip_source_t *source = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        if (!source) {
            ok = false;
            break;
        }
        const zip_int64_t index = zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive owns a source only once the add has succeeded.
            zip_source_free(source);
            ok = false;
            break;
        }
        const auto i = zip_uint64_t(index);
        // The Unix mode sits in the upper 16 bits: 0100644 is a regular file (0100000) with
        // permissions 0644.
        ok = zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 0) == 0
            && zip_file_set_mtime(archive, i, now, 0) == 0
            && zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, zip_uint32_t(0100644) << 16) == 0;
        if (!ok)
            break;
    }
    if (!ok || zip_close(archive) != 0) {
        // After a failed zip_close the archive is still open.
        zip_discard(archive);
        // Drops the reference from zip_source_keep; zip_discard released the archive's own.
        zip_source_free(buffer);
        return {};
    }

    QByteArray bytes;
    zip_stat_t stat;
    if (zip_source_open(buffer) == 0) {
        if (zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            bytes.resize(qsizetype(stat.size));
            // A short or failed read clears the array, so a truncated package is not returned.
            const zip_int64_t read = zip_source_read(buffer, bytes.data(), stat.size);
            if (read != zip_int64_t(stat.size))
                bytes.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}

}  // namespace

DocxGenerator::DocxGenerator(QString fontFamily, int fontSize)
    : m_fontFamily(std::move(fontFamily)), m_fontSize(fontSize)
{
}

QByteArray DocxGenerator::generate(const DocxDocument &document) const
{
    // One flag serves the content types, the relationships and the numbering part, which must
    // agree with each other.
    bool hasLists = false;
    for (const DocxParagraph &paragraph : document.paragraphs())
        hasLists = hasLists || isList(paragraph.style);

    std::vector<Entry> entries;
    entries.push_back({"[Content_Types].xml", ContentTypesXml::generate(hasLists).toUtf8()});
    entries.push_back({"_rels/.rels", RelsXml::generateMainRels().toUtf8()});
    entries.push_back({"word/_rels/document.xml.rels", RelsXml::generateDocumentRels(hasLists).toUtf8()});
    entries.push_back({"word/document.xml", DocumentXml::generate(document).toUtf8()});
    entries.push_back({"word/styles.xml", StylesXml::generate(m_fontFamily, m_fontSize).toUtf8()});
    if (hasLists)
        entries.push_back({"word/numbering.xml", NumberingXml::generate().toUtf8()});
    return zipEntries(entries);
}

}  // namespace wordloom
