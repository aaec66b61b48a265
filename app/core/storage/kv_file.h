#pragma once
// The on-disk form shared by the preferences file and the cache box: typed
// entries, one per line, rewritten atomically (QSaveFile) on every change, so a
// crash, a kill or a full disk during a write leaves the previous file. A
// damaged file is set aside under a new name; whatever could be read of it is
// kept.

#include <QHash>
#include <QString>

#include <optional>
#include <variant>

namespace app {

using StoredValue = std::variant<QString, bool, qint64>;

class KVFile {
public:
    // `owner` prefixes the console messages ("PreferencesStorage").
    KVFile(QString path, QString owner);

    const QString &path() const { return m_path; }

    // Reads the file; a missing file is an empty store. False when the file is
    // there but cannot be read (permissions, I/O): nothing is loaded and the
    // file is left as it is, since it may hold everything.
    bool load();
    bool isLoaded() const { return m_loaded; }

    const StoredValue *find(const QString &key) const;
    // Each rewrites the file with the change and changes the map only once the
    // file holds it; false, and nothing changed, when the write failed.
    bool put(const QString &key, StoredValue value);
    bool erase(const QString &key);

    template <typename T>
    std::optional<T> get(const QString &key) const
    {
        const StoredValue *value = find(key);
        if (!value)
            return std::nullopt;
        if (const T *typed = std::get_if<T>(value))
            return *typed;
        throwTypeError(key);
    }

private:
    [[noreturn]] void throwTypeError(const QString &key) const;
    bool save(const QHash<QString, StoredValue> &entries) const;
    void setAside(int kept);

    QString m_path;
    QString m_owner;
    QHash<QString, StoredValue> m_entries;
    bool m_loaded = false;
};

}  // namespace app
