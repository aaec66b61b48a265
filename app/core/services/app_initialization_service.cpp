#include "app/core/services/app_initialization_service.h"

#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"

namespace app {

QCoro::Task<> AppInitializationService::initializeAll()
{
    const auto storage = co_await StorageFactory::create();
    co_await storage->init();
    if (storage->getBool(StorageKeys::privacyPolicyAgreed).value_or(false)) {
        // The app's own navigation handles the system back action: only phone
        // platforms have one, so there is nothing to hand over on the desktop.
    }
}

}  // namespace app
