#include "engine/engine_project.h"

#include <QCoreApplication>
#include <QDir>

namespace engine {

EngineProject EngineProject::fromDataFolder(const QString &folder)
{
    EngineProject project;
    project.assetsPath = folder + QStringLiteral("/assets");
    project.icuDataPath = folder + QStringLiteral("/icudtl.dat");
    project.applicationLibraryPath = folder + QStringLiteral("/app.so");
    return project;
}

QString EngineProject::resolvedApplicationLibrary() const
{
    if (QDir::isAbsolutePath(applicationLibraryPath))
        return applicationLibraryPath;
    return QDir(QCoreApplication::applicationDirPath()).filePath(applicationLibraryPath);
}

}  // namespace engine
