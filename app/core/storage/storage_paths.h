#pragma once
#include <QString>

namespace app {

// The folder of the preferences file and the cache box: the folder set here
// (tests use a temporary one), else $MIRELO_DATA_DIR, else the platform's
// application data folder.
class StoragePaths {
public:
    static QString dataDir();
    static void setDataDir(const QString &dir);
};

}  // namespace app
