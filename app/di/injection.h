#pragma once
// The locator's registrations, written out in one place and in a fixed order: eager
// singletons are built as they are registered, so each comes after what it uses.

#include <qcoro/qcorotask.h>

#include <memory>

namespace app {

class KVStorage;

// Opens the app's storage (shared with the start-up warm-up), then registers everything.
QCoro::Task<> configureDependencies();

// The registrations over a storage that is already open.
void registerDependencies(std::shared_ptr<KVStorage> storage);

}  // namespace app
