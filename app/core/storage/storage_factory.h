#pragma once
// StorageFactory::create: the app's one KVStorage (a PreferencesStorage over
// StoragePaths::dataDir()), initialised. Callers that come while the first
// initialisation is still running wait for that same one; a failure of it is
// every caller's failure.

#include <qcoro/qcorotask.h>

#include <memory>

namespace app {

class KVStorage;
class SecretStore;

class StorageFactory {
public:
    static QCoro::Task<std::shared_ptr<KVStorage>> create();

    // Where the tokens go; the system credential store unless set before the
    // first create().
    static void setSecretStore(std::shared_ptr<SecretStore> store);
    // Drops the instance, so the next create() opens the data folder afresh.
    static void reset();
};

}  // namespace app
