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

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

namespace fakeservice::samples {

using Registrar = void (*)(FakeService &);

struct Registration {
    Registration(const char *name, Registrar registrar);
};

// Helpers the sets share.
// "/api/v2" followed by path.
QString api(const char *path);
// The last segment of the request's path.
QString lastSegment(const Request &request);
// One event of an event stream: an "event:" line when named, then the compact JSON data.
QByteArray dataLine(const QJsonObject &data, const char *event = nullptr);
// Routes signed-in requests to handler; any other gets the body code 401, as the real
// service answers an invalid or expired token.
void authed(FakeService &fake, const QByteArray &method, const char *path,
            std::function<Response(const Request &)> handler);
// As authed, the handler also given the signed-in account's id.
void authedAs(FakeService &fake, const QByteArray &method, const char *path,
              std::function<Response(const Request &, qint64 userId)> handler);

// The turns of a listed earlier session ("s-<avatar>-<n>"), each session its own
// conversation; empty for any other id.
QJsonArray historySessionTurns(const QString &sessionId);

// Runs every registered set, ordered by name.
void registerAll(FakeService &fake);
QStringList names();

}  // namespace fakeservice::samples

#define FAKESERVICE_SAMPLES(area)                                                            \
    static void registerSamples_##area(::fakeservice::FakeService &fake);                   \
    static const ::fakeservice::samples::Registration sampleRegistration_##area(             \
        #area, &registerSamples_##area);                                                    \
    static void registerSamples_##area([[maybe_unused]] ::fakeservice::FakeService &fake)
