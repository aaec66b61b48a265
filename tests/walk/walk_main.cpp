// mirelo_walk --layout desktop|phone (--seed N --steps M | --replay FILE) [--first-run] [--out DIR]
//             [--shrink-replays R] [--shrink-seconds S]
// walks the program's real window (see window_walk.h), with steps drawn from the seed or read
// from a file of steps, and prints every check that broke with the shortest run of steps that
// shows it (each broken check with its own budget of replays and seconds for that). The walk
// starts signed in and past the consent, or, with --first-run and on every third seed, as on a
// first run (see walk_start.h). --child (with --replay FILE [--until SIG]) is the walk itself,
// which the parent runs.
#include "tests/walk/walk_driver.h"
#include "tests/walk/walk_start.h"
#include "tests/walk/window_walk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

QString argAfter(const QStringList &args, const QString &name, const QString &fallback = QString())
{
    const int at = int(args.indexOf(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

int usage()
{
    std::fputs("usage: mirelo_walk --layout desktop|phone (--seed N --steps M | --replay FILE) [--first-run] [--out DIR] "
               "[--shrink-replays R] [--shrink-seconds S]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString layout = argAfter(args, QStringLiteral("--layout"), QStringLiteral("desktop"));
    if (layout != QLatin1String("desktop") && layout != QLatin1String("phone"))
        return usage();

    if (!args.contains(QStringLiteral("--child"))) {
        QCoreApplication app(argc, argv);
        walk::DriveOptions options;
        options.program = QCoreApplication::applicationFilePath();
        if (const QString replay = argAfter(args, QStringLiteral("--replay")); !replay.isEmpty()) {
            options.walkArgs = {QStringLiteral("--layout"), layout, QStringLiteral("--replay"), QFileInfo(replay).absoluteFilePath()};
            QFile file(replay);
            if (!file.open(QIODevice::ReadOnly))
                return usage();
            options.plannedSteps = int(walk::decodeSteps(file.readAll()).size());
        } else {
            const QString steps = argAfter(args, QStringLiteral("--steps"), QStringLiteral("200"));
            options.walkArgs = {QStringLiteral("--layout"), layout, QStringLiteral("--seed"),
                                argAfter(args, QStringLiteral("--seed"), QStringLiteral("1")), QStringLiteral("--steps"), steps};
            options.plannedSteps = steps.toInt();
        }
        const bool drawn = !options.walkArgs.contains(QStringLiteral("--replay"));
        if (args.contains(QStringLiteral("--first-run"))
            || (drawn && walk::firstRunBySeed(argAfter(args, QStringLiteral("--seed"), QStringLiteral("1")).toUInt())))
            options.walkArgs << QStringLiteral("--first-run");
        options.outDir = QDir(argAfter(args, QStringLiteral("--out"), QDir::temp().filePath(QStringLiteral("mirelo-walk"))))
                             .absolutePath();
        options.shrinkReplays = argAfter(args, QStringLiteral("--shrink-replays"), QStringLiteral("40")).toInt();
        options.shrinkSeconds = argAfter(args, QStringLiteral("--shrink-seconds"), QStringLiteral("240")).toInt();
        return walk::drive(options);
    }

    QApplication app(argc, argv);
    walk::WalkOptions options;
    options.layout = layout == QLatin1String("phone") ? app::AppLayout::phone : app::AppLayout::desktop;
    options.seed = argAfter(args, QStringLiteral("--seed"), QStringLiteral("1")).toUInt();
    options.steps = argAfter(args, QStringLiteral("--steps"), QStringLiteral("200")).toInt();
    options.outDir = argAfter(args, QStringLiteral("--out"));
    options.until = argAfter(args, QStringLiteral("--until"));
    options.firstRun = args.contains(QStringLiteral("--first-run"));
    if (const QString replay = argAfter(args, QStringLiteral("--replay")); !replay.isEmpty()) {
        QFile file(replay);
        if (!file.open(QIODevice::ReadOnly))
            return usage();
        options.replay = walk::decodeSteps(file.readAll());
    }
    return walk::walkWindow(options);
}
