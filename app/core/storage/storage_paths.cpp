/*
 * Works out the data folder afresh on each call, so a changed override applies from the next call;
 * an empty override means the environment variable is consulted again.
 */
#include "app/core/storage/storage_paths.h"

#include <QStandardPaths>

namespace app {

namespace {
QString &overrideDir()
{
    static QString dir;
    return dir;
}
}  // namespace

QString StoragePaths::dataDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    const QString fromEnv = qEnvironmentVariable("MIRELO_DATA_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void StoragePaths::setDataDir(const QString &dir)
{
    overrideDir() = dir;
}

}  // namespace app
