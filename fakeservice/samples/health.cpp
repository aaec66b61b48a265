/*
 * Registers one GET route whose fixed answer reports the status as ok.
 */
#include "samples/samples.h"

#include <QJsonObject>

FAKESERVICE_SAMPLES(health)
{
    fake.route("GET", QStringLiteral("/api/v2/health"),
               fakeservice::Response::envelope(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}));
}
