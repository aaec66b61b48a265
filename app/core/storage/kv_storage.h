#pragma once
// KVStorage: the app's typed key-value storage.
//
// Reads are synchronous and answer std::nullopt for a key never written (and
// before `init`); a value stored with another type than the one asked for
// throws StorageTypeError. Writes and `remove` are asynchronous and complete
// with whether the value reached the disk (or the credential store). `init`
// prepares the store; calling it again does nothing.
//
// Implementations: PreferencesStorage (every app key; the instance
// StorageFactory::create hands out) and FileKVStorage (the cache box).

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace app {

class StorageTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A write or removal that did not reach the store, for callers whose failures
// are errors rather than a flag.
inline void throwUnlessStored(bool stored, const QString &key)
{
    if (!stored)
        throw StorageError("the change to \"" + key.toStdString() + "\" was not stored");
}

class KVStorage {
public:
    virtual ~KVStorage() = default;

    virtual QCoro::Task<> init() = 0;

    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual QCoro::Task<bool> setString(QString key, QString value) = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual QCoro::Task<bool> setBool(QString key, bool value) = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual QCoro::Task<bool> setInt(QString key, qint64 value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

}  // namespace app
