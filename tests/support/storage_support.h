#pragma once
// Storage for one test: its data folder, secrets held in memory, no handle kept from before.
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"

#include <QString>

#include <memory>

namespace testing_support {

inline void useFreshStorage(const QString &dataDir)
{
    app::StoragePaths::setDataDir(dataDir);
    app::StorageFactory::setSecretStore(std::make_shared<app::MemorySecretStore>());
    app::StorageFactory::reset();
}

}  // namespace testing_support
