/*
 * Compares a walk's place lines with the router's table and writes the result as a text file.
 */
#include "tests/walk/walk_reach.h"

#include "app/routes/app_routes.h"

#include <QDir>
#include <QFile>

namespace walk {

QStringList routePaths()
{
    QStringList paths;
    for (const app::AppRouter::Route &route : app::appRoutes())
        paths << route.path;
    return paths;
}

QStringList unreachedRoutes(const QStringList &places)
{
    QStringList unreached;
    // The whole line must match: "ROUTE /a/b" does not count as reaching "/a".
    for (const QString &path : routePaths()) {
        if (!places.contains(QStringLiteral("ROUTE ") + path))
            unreached << path;
    }
    return unreached;
}

void writeReach(const QString &outDir, const QStringList &places, const QStringList &unreached)
{
    QFile file(QDir(outDir).filePath(QStringLiteral("reach.txt")));
    // `outDir` must exist already, as open makes no folders; when it fails, nothing is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QStringList lines = places;
    for (const QString &path : unreached)
        lines << QStringLiteral("UNREACHED ") + path;
    file.write((lines.join(u'\n') + u'\n').toUtf8());
}

}  // namespace walk
