#pragma once
// The locator's repository; where nothing is registered (a page built on its own), one over
// the default client.
#include "app/di/service_locator.h"

#include <memory>

namespace app {

template <typename Interface, typename Implementation>
std::shared_ptr<Interface> homeRepository()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<Interface>())
        return std::shared_ptr<Interface>(locator.make<Interface>());
    return std::make_shared<Implementation>();
}

}  // namespace app
