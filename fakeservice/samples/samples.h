#pragma once

// Sample data for running the app without the real service.
//
// Each area keeps its routes in a file of its own under samples/ and registers them with
//
//     #include "samples/samples.h"
//     FAKESERVICE_SAMPLES(chat) { fake.route("GET", "/api/v2/...", ...); }
//
// Nothing else needs editing: every samples/*.cpp is built into the sample set, and the
// sets run in the order of their names.

#include "fake_service.h"

namespace fakeservice::samples {

using Registrar = void (*)(FakeService &);

struct Registration {
    Registration(const char *name, Registrar registrar);
};

// Runs every registered set, ordered by name.
void registerAll(FakeService &fake);
QStringList names();

}  // namespace fakeservice::samples

#define FAKESERVICE_SAMPLES(area)                                                            \
    static void registerSamples_##area(::fakeservice::FakeService &fake);                   \
    static const ::fakeservice::samples::Registration sampleRegistration_##area(             \
        #area, &registerSamples_##area);                                                    \
    static void registerSamples_##area([[maybe_unused]] ::fakeservice::FakeService &fake)
