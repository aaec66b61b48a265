/*
 * Keeps a hash of typed entries and its text file in step. The file is a header line, one JSON
 * array per entry and an end line with the entry count, which lets `load` notice a cut-off or
 * altered file. `load` fills the hash and, on damage, has `setAside` move the file away and write
 * the readable entries anew. `put` and `erase` prepare a changed copy, `save` it and only then
 * swap it in. They do not check that `load` has succeeded, so the caller must see to that first:
 * `save` writes just what the hash holds.
 */
#include "app/core/storage/kv_file.h"

#include "app/core/storage/kv_storage.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

namespace app {

namespace {

// Compared with the whole first line, so changing this text makes `load` treat existing files as
// damaged.
const QByteArray kHeader = "MIRELO-KV 1";
// Entry lines begin with `[`, so this prefix cannot be confused with one, whatever the key or text
// holds.
const QByteArray kEndMarker = "#end ";

// One entry per line: ["s"|"b"|"i", key, value]; integers as decimal text so
// that every 64-bit value stays exact.
QByteArray encodeEntry(const QString &key, const StoredValue &value)
{
    QJsonArray line;
    if (const auto *text = std::get_if<QString>(&value))
        line = {QStringLiteral("s"), key, *text};
    else if (const auto *flag = std::get_if<bool>(&value))
        line = {QStringLiteral("b"), key, *flag};
    else
        line = {QStringLiteral("i"), key, QString::number(std::get<qint64>(value))};
    // JSON escapes line breaks inside strings and the compact form adds none, so an entry stays on
    // one line, as the split in `load` requires. Key "n" with the integer 5 becomes
    // `["i","n","5"]`.
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

// Accepts only the shapes `encodeEntry` writes. `["i","n",5]` is refused because the integer must
// be text, and so is text that `toLongLong` cannot fit into 64 bits.
std::optional<std::pair<QString, StoredValue>> decodeEntry(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray line = doc.array();
    if (line.size() != 3 || !line[0].isString() || !line[1].isString())
        return std::nullopt;
    const QString type = line[0].toString();
    const QString key = line[1].toString();
    const QJsonValue value = line[2];
    if (type == u"s" && value.isString())
        return std::pair{key, StoredValue(value.toString())};
    if (type == u"b" && value.isBool())
        return std::pair{key, StoredValue(value.toBool())};
    if (type == u"i" && value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        if (ok)
            return std::pair{key, StoredValue(number)};
    }
    return std::nullopt;
}

}  // namespace

KVFile::KVFile(QString path, QString owner) : m_path(std::move(path)), m_owner(std::move(owner)) {}

bool KVFile::load()
{
    QFile file(m_path);
    if (!file.exists()) {
        // No file is created here; the first successful `put` does that.
        m_entries.clear();
        m_loaded = true;
        return true;
    }
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // A failed open or read leaves `bytes` empty or short, which would pass for damage below and
    // get an intact file set aside, so this test has to come before parsing.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        qWarning().noquote() << QStringLiteral("[%1] cannot read %2, left as it is: %3").arg(m_owner, m_path, file.errorString());
        return false;
    }
    // Closed before `setAside` may rename it, as Windows can refuse to rename an open file.
    file.close();
    m_loaded = true;
    m_entries.clear();
    const QList<QByteArray> lines = bytes.split('\n');

    bool damaged = lines.isEmpty() || lines.first() != kHeader;
    bool ended = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (ended) {
            // Only the empty remainder after the final newline may follow the end.
            damaged = damaged || !line.isEmpty() || i != lines.size() - 1;
            continue;
        }
        if (line.startsWith(kEndMarker)) {
            ended = true;
            bool ok = false;
            damaged = damaged || line.mid(kEndMarker.size()).toLongLong(&ok) != i - 1 || !ok;
            continue;
        }
        // A key that occurs twice keeps the later value and does not count as damage, while an
        // unreadable line does and the loop goes on to save the rest.
        if (auto entry = decodeEntry(line))
            m_entries.insert(entry->first, std::move(entry->second));
        else
            damaged = true;
    }
    // Without an end marker the file was cut off, even if each line that remains could be read.
    if (damaged || !ended)
        setAside(int(m_entries.size()));
    return true;
}

void KVFile::setAside(int kept)
{
    const QString aside =
        m_path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // QFile::rename does not overwrite an existing file; the milliseconds in the name keep earlier
    // damaged copies from standing in the way.
    if (QFile::rename(m_path, aside)) {
        qWarning().noquote() << QStringLiteral("[%1] %2 was damaged; set aside as %3, kept %4 readable entries")
                                    .arg(m_owner, m_path, QFileInfo(aside).fileName())
                                    .arg(kept);
    } else {
        qWarning().noquote() << QStringLiteral("[%1] %2 was damaged and could not be set aside; kept %3 readable entries")
                                    .arg(m_owner, m_path)
                                    .arg(kept);
    }
    // Gives the next `load` a complete file again. The result is not needed: the entries are in
    // memory either way, and the next successful `put` writes them all.
    save(m_entries);
}

// The pointer leads into `m_entries`, so use it before the next `put`, `erase` or `load`.
const StoredValue *KVFile::find(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? nullptr : &it.value();
}

bool KVFile::put(const QString &key, StoredValue value)
{
    // The change is made in a copy so that a failed `save` needs no undoing. Each `put` therefore
    // costs a copy of the hash and a rewrite of the whole file.
    QHash<QString, StoredValue> next = m_entries;
    next.insert(key, std::move(value));
    if (!save(next))
        return false;
    m_entries = std::move(next);
    return true;
}

bool KVFile::erase(const QString &key)
{
    // An absent key is already in the wanted state: success, with no write.
    if (!m_entries.contains(key))
        return true;
    QHash<QString, StoredValue> next = m_entries;
    next.remove(key);
    if (!save(next))
        return false;
    m_entries = std::move(next);
    return true;
}

// Does not return, which lets the `get` template end on this call without a value.
void KVFile::throwTypeError(const QString &key) const
{
    throw StorageTypeError(QStringLiteral("[%1] \"%2\" holds a value of another type").arg(m_owner, key).toStdString());
}

bool KVFile::save(const QHash<QString, StoredValue> &entries) const
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        qWarning().noquote() << QStringLiteral("[%1] cannot create %2").arg(m_owner, info.absolutePath());
        return false;
    }
    // QHash has no stable order; sorting makes equal contents give equal files.
    QStringList keys = entries.keys();
    std::sort(keys.begin(), keys.end());

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << QStringLiteral("[%1] cannot write %2: %3").arg(m_owner, m_path, file.errorString());
        return false;
    }
    QByteArray bytes = kHeader + '\n';
    for (const QString &key : keys)
        bytes += encodeEntry(key, entries.value(key)) + '\n';
    bytes += kEndMarker + QByteArray::number(keys.size()) + '\n';
    // commit() can succeed after a buffered write failed (a full disk), which
    // would put a cut-off file in place of the old one: check every step first.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        qWarning().noquote() << QStringLiteral("[%1] cannot write %2: %3").arg(m_owner, m_path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qWarning().noquote() << QStringLiteral("[%1] cannot write %2: %3").arg(m_owner, m_path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace app
