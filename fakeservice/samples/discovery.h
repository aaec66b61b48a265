#pragma once

// The discovery area of the fake service: dating profiles, the plaza and matches,
// popular public groups, inspiration tools and the daily poem. Every route needs a
// signed-in user (see account.h); a saved dating profile is served back by the
// detail route for the same avatar.

#include "fake_service.h"

namespace fakeservice::samples::discovery {

void registerDiscoverySamples(FakeService &fake);

}  // namespace fakeservice::samples::discovery
