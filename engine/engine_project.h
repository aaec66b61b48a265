#pragma once
#include "engine/engine_export.h"

#include <QString>
#include <string>
#include <vector>

namespace engine {

// Where the engine finds its files. Paths may be relative: they are resolved
// against the folder of the running executable.
struct ENGINE_EXPORT EngineProject {
    QString assetsPath;
    QString icuDataPath;
    QString applicationLibraryPath;
    QString entrypoint;  // empty: the application's default entry
    std::vector<std::string> entrypointArguments;  // UTF-8

    // The project of a data folder laid out as the runner ships it.
    static EngineProject fromDataFolder(const QString &folder);

    QString resolvedApplicationLibrary() const;
};

}  // namespace engine
