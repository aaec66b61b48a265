/*
 * Builds one PreferencesStorage on first use and keeps it, with its secret store, in a
 * function-local static that all the methods share.
 */
#include "app/core/storage/storage_factory.h"

#include "app/core/storage/preferences_storage.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_paths.h"

namespace app {

namespace {
struct Shared {
    std::shared_ptr<SecretStore> secretStore;
    std::shared_ptr<PreferencesStorage> storage;
};

Shared &shared()
{
    static Shared instance;
    return instance;
}
}  // namespace

QCoro::Task<std::shared_ptr<KVStorage>> StorageFactory::create()
{
    Shared &s = shared();
    if (!s.storage) {
        if (!s.secretStore)
            s.secretStore = std::make_shared<KeychainSecretStore>();
        s.storage = std::make_shared<PreferencesStorage>(StoragePaths::dataDir(), s.secretStore);
    }
    // This copy keeps the storage alive across the suspension, even if reset() clears the shared
    // pointer meanwhile.
    std::shared_ptr<PreferencesStorage> storage = s.storage;
    co_await storage->init();
    co_return storage;
}

void StorageFactory::setSecretStore(std::shared_ptr<SecretStore> store)
{
    shared().secretStore = std::move(store);
}

void StorageFactory::reset()
{
    // The secret store stays, so the next create() hands the same one to the new storage.
    shared().storage.reset();
}

}  // namespace app
