/*
 * Collects the named sample sets and installs their routes on a FakeService. Static Registration
 * objects add each set to a map during start-up, and registerAll() later walks that map in name
 * order, so it must run after static initialisation. The helpers build the common paths and event
 * lines, and wrap handlers in a sign-in check made anew on each request.
 */
#include "samples/samples.h"

#include "samples/account.h"

#include <QJsonDocument>

#include <algorithm>
#include <map>
#include <string>

namespace fakeservice::samples {

QString api(const char *path)
{
    return QStringLiteral("/api/v2") + QLatin1String(path);
}

QString lastSegment(const Request &request)
{
    return request.path.section(QLatin1Char('/'), -1);
}

QByteArray dataLine(const QJsonObject &data, const char *event)
{
    QByteArray out;
    if (event)
        out += QByteArray("event: ") + event + '\n';
    return out + "data: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

void authed(FakeService &fake, const QByteArray &method, const char *path,
            std::function<Response(const Request &)> handler)
{
    // The check runs before the handler, so a refused request changes none of the handler's state,
    // such as the payment check counts.
    fake.route(method, api(path), [&fake, handler = std::move(handler)](const Request &request) {
        if (!account::isAuthorized(fake, request))
            return Response::envelope(QJsonValue::Null, 401, QStringLiteral("登录已过期"));
        return handler(request);
    });
}

void authedAs(FakeService &fake, const QByteArray &method, const char *path,
              std::function<Response(const Request &, qint64 userId)> handler)
{
    fake.route(method, api(path), [&fake, handler = std::move(handler)](const Request &request) {
        const std::optional<qint64> userId = account::signedInUser(fake, request);
        if (!userId)
            return Response::envelope(QJsonValue::Null, 401, QStringLiteral("登录已过期"));
        return handler(request, *userId);
    });
}

// A function-local map, so registrations from other files may run before this file's statics.
static std::map<std::string, Registrar> &registry()
{
    static std::map<std::string, Registrar> sets;
    return sets;
}

Registration::Registration(const char *name, Registrar registrar)
{
    // Names must be unique: a second set with the same name replaces the first, and only the later
    // one runs.
    registry()[name] = registrar;
}

void registerAll(FakeService &fake)
{
    for (const auto &[name, registrar] : registry())
        registrar(fake);
}

QStringList names()
{
    QStringList list;
    for (const auto &entry : registry())
        list.append(QString::fromStdString(entry.first));
    return list;
}

}  // namespace fakeservice::samples
