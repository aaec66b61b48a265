/*
 * Locates a library, loads it and returns its entry, caching successes by path and entry name. A
 * non-empty environment variable names the file; otherwise it is sought beside the binary that
 * contains this code, and failing that by bare name.
 */
#include "app/core/utils/side_library.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <mutex>

#include <dlfcn.h>

namespace app {

QString sideLibraryPath(const SideLibrary &library)
{
    const QByteArray fromEnvironment = qgetenv(library.environment);
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    const QString name = QString::fromLatin1(library.fileName);
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&sideLibraryPath), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(name);
    return name;
}

QFunctionPointer resolveSideLibrary(const SideLibrary &library, QString *error)
{
    static std::mutex lock;
    static QHash<QString, QFunctionPointer> resolved;
    const QString path = sideLibraryPath(library);
    const QString key = path + QLatin1Char('#') + QLatin1String(library.entry);
    // Held during loading as well, so threads asking together for one entry load it once and the
    // rest find it cached.
    std::lock_guard guard(lock);
    if (const QFunctionPointer entry = resolved.value(key))
        return entry;
    // Destroying a QLibrary does not unload the file, so the cached pointer stays valid after
    // `loader` is gone.
    QLibrary loader(path);
    if (!loader.load()) {
        *error = loader.errorString();
        return nullptr;
    }
    const QFunctionPointer entry = loader.resolve(library.entry);
    if (!entry) {
        *error = loader.errorString();
        return nullptr;
    }
    resolved.insert(key, entry);
    return entry;
}

}  // namespace app
