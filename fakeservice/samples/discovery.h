#pragma once

// The discovery area of the fake service: dating profiles, the plaza and matches,
// popular public groups, inspiration tools and the daily poem. Every route needs a
// signed-in user (see account.h); a saved dating profile is served back by the
// detail route for the same avatar. The user's first avatar has a complete dating
// profile, the second ("AV2004") an empty one until it is saved; the quick match
// proposes three plaza avatars in turn: one with tags, one without, and one whose group
// chat is refused. A matchmaker group's session shows at the second look (history.cpp).

#include "fake_service.h"

namespace fakeservice::samples::discovery {

void registerDiscoverySamples(FakeService &fake);

}  // namespace fakeservice::samples::discovery
