/*
 * Runs the walk in a child process, reads its printed lines into steps, faults and places, then
 * shortens the run behind each fault. drive() clears old results, calls runChild() for the walk
 * and saves its steps before shortening starts. It first replays the steps up to the break; if the
 * fault returns, Shrinker drops chunks of them, passing each candidate through candidate.json to a
 * new child. A replay is matched to its fault by signature alone. The result is 0 without faults,
 * 1 with faults, and 2 when no step was taken and no END came.
 */
#include "tests/walk/walk_driver.h"

#include "tests/walk/walk_reach.h"
#include "tests/walk/walk_steps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

namespace walk {
namespace {

// The step number doubles as a count: drive() replays the first `step` steps of the walk, so 0
// stands for a fault before any step.
struct Fault {
    int step = 0;  // the step after which it broke
    QString signature;
    QString message;
};

// What one run of the child did.
struct Run {
    QList<Step> steps;
    QList<Fault> faults;
    QStringList places;
    QStringList notes;
    // Set by the child's END line alone. A run without it counts as a crash or an early exit, even
    // with exit status 0.
    bool ended = false;
    QString crashed;  // whose code crashed: "walker" or "program"
    QString stderrTail;
};

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Blocks until the child has exited and returns what it printed, with a fault added for a hang or
// for an exit without END. The main walk is echoed; replays run silent.
Run runChild(const DriveOptions &options, const QStringList &args, bool echo)
{
    Run run;
    QProcess child;
    child.setProgram(options.program);
    child.setArguments(QStringList{QStringLiteral("--child"), QStringLiteral("--out"), options.outDir} + args);
    // The lines parsed below come on stdout; stderr is kept apart so that its text cannot break
    // into them.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // Never the sources' folder: what the walk's clicks make or save lands beside its pictures.
    child.setWorkingDirectory(options.outDir);
    QByteArray pending;
    QByteArray errors;
    QElapsedTimer quiet;  // since the child last said anything
    quiet.start();
    const auto readLines = [&] {
        const QByteArray out = child.readAllStandardOutput();
        const QByteArray err = child.readAllStandardError();
        if (!out.isEmpty() || !err.isEmpty())
            quiet.restart();
        pending += out;
        errors += err;
        // Past 20000 bytes only the last 8000 stay, so a talkative child cannot fill memory; the
        // tails shown later need 3000 at most.
        if (errors.size() > 20000)
            errors = errors.right(8000);
        int newline = 0;
        // Takes whole lines only: a piece without its newline waits in `pending` for the next
        // read, which also keeps a multi-byte UTF-8 character from being decoded in halves.
        while ((newline = int(pending.indexOf('\n'))) >= 0) {
            const QString line = QString::fromUtf8(pending.left(newline));
            pending.remove(0, newline + 1);
            if (line.startsWith(QLatin1String("STEP "))) {
                // Everything after the second space is the JSON, its own spaces included.
                run.steps.append(Step::fromJson(QJsonDocument::fromJson(line.section(u' ', 2).toUtf8()).object()));
            } else if (line.startsWith(QLatin1String("BROKEN "))) {
                // A tab parts signature from message because a signature may hold spaces: "BROKEN
                // 7 typed-lost x", a tab and "text" give step 7, signature "typed-lost x" and
                // message "text".
                const QString rest = line.section(u' ', 2);
                run.faults.append({line.section(u' ', 1, 1).toInt(), rest.section(u'\t', 0, 0), rest.section(u'\t', 1)});
                if (echo)
                    say(QStringLiteral("walk: step %1 broke: %2").arg(run.faults.last().step).arg(run.faults.last().message));
            } else if (line.startsWith(QLatin1String("ROUTE ")) || line.startsWith(QLatin1String("LAYER "))) {
                run.places << line;
            } else if (line.startsWith(QLatin1String("NOTE "))) {
                run.notes << line.mid(5);
                if (echo && !line.startsWith(QLatin1String("NOTE clickable")))
                    say(QStringLiteral("walk: ") + line.mid(5));
            } else if (line.startsWith(QLatin1String("CRASH "))) {
                run.crashed = line.mid(6);
            } else if (line == QLatin1String("END")) {
                run.ended = true;
            }
        }
    };
    QObject::connect(&child, &QProcess::readyReadStandardOutput, readLines);
    QObject::connect(&child, &QProcess::readyReadStandardError, readLines);
    child.start();
    if (!child.waitForStarted()) {
        run.faults.append({0, QStringLiteral("no-start"), QStringLiteral("the walk did not start: ") + child.errorString()});
        return run;
    }
    // The child's window thread says it is alive every 10 s however long a step takes; two
    // minutes of silence is that thread held. It is then asked, by a signal of its own, whose
    // code holds it and where, and the answer ends the child.
    constexpr qint64 kSilentMs = 120000;
    bool held = false;
    while (child.state() != QProcess::NotRunning) {
        child.waitForFinished(200);
        readLines();
        if (quiet.elapsed() > kSilentMs && !held) {
            // Marks the coming exit as a hang, so that it is not judged as a crash below, and
            // keeps the signal from being sent twice.
            held = true;
            // On Linux the main thread's id is the process id, so the pid given twice aims the
            // signal at that thread and no other.
            const auto pid = pid_t(child.processId());
            ::syscall(SYS_tgkill, pid, pid, SIGQUIT);
            if (!child.waitForFinished(20000))
                child.kill();
        }
    }
    // Reads what arrived between the last pass and the exit, where the CRASH line may stand that
    // decides whose fault it is.
    readLines();
    if (held) {
        run.stderrTail = QString::fromLocal8Bit(errors.right(3000));
        const QString whose = run.crashed == QLatin1String("walker") ? QStringLiteral("the walker's own code (a fault of the walker)")
                                                                     : QStringLiteral("the program's code");
        run.faults.append({int(run.steps.size()), run.crashed == QLatin1String("walker") ? QStringLiteral("walker-hang") : QStringLiteral("hang"),
                           QStringLiteral("the window's thread stopped answering for %1 s, held in %2").arg(kSilentMs / 1000).arg(whose)});
        if (echo)
            say(QStringLiteral("walk: ") + run.faults.last().message + QStringLiteral("; its stack and last words:\n") + run.stderrTail);
    } else if (!run.ended) {
        run.stderrTail = QString::fromLocal8Bit(errors.right(1500));
        // The walk runs in the program's process: a crash in the walk's own code is the
        // walker's fault, and said so.
        const bool walkers = run.crashed == QLatin1String("walker");
        const QString how = walkers ? QStringLiteral("the walker itself crashed, in its own code (a fault of the walker, "
                                                     "not of the program)")
                            : child.exitStatus() == QProcess::CrashExit
                                ? QStringLiteral("the program crashed")
                                : QStringLiteral("the program ended with status %1").arg(child.exitCode());
        run.faults.append({int(run.steps.size()), walkers ? QStringLiteral("walker-crash") : QStringLiteral("crash"),
                           how + QStringLiteral(" during the walk")});
        if (echo)
            say(QStringLiteral("walk: ") + how + QStringLiteral("; its last words:\n") + run.stderrTail);
    }
    return run;
}

// Searches for a shorter run within one budget of replays and seconds, counted from construction.
// The budget is looked at between replays, so one already running may overrun the seconds.
class Shrinker {
public:
    explicit Shrinker(const DriveOptions &options) : m_options(options) { m_clock.start(); }

    bool spent() const
    {
        return m_replays >= m_options.shrinkReplays || m_clock.elapsed() >= qint64(m_options.shrinkSeconds) * 1000;
    }
    int replays() const { return m_replays; }

    // Whether replaying `steps` in a fresh process breaks `signature` again.
    bool breaks(const QList<Step> &steps, const QString &signature, const QStringList &layoutArgs)
    {
        ++m_replays;
        const QString file = QDir(m_options.outDir).filePath(QStringLiteral("candidate.json"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(encodeSteps(steps));
        // Closed before the child starts, so that the buffered steps are in the file when it reads
        // them.
        out.close();
        const Run run = runChild(m_options, layoutArgs + QStringList{QStringLiteral("--replay"), file, QStringLiteral("--until"), signature},
                                 false);
        // Only the same signature counts; a candidate that breaks something else would lead the
        // search to another fault.
        return std::any_of(run.faults.begin(), run.faults.end(), [&](const Fault &f) { return f.signature == signature; });
    }

    // Delta debugging over `steps`: chunks dropped while the fault stays. Returns the
    // shortest found and whether the budget cut the search short; `kept` holds the original
    // step numbers.
    QList<int> shrink(const QList<Step> &steps, const QString &signature, const QStringList &layoutArgs, bool *capped)
    {
        QList<int> kept;
        for (int i = 0; i < steps.size(); ++i)
            kept << i;
        const auto stepsOf = [&](const QList<int> &indexes) {
            QList<Step> chosen;
            for (int i : indexes)
                chosen << steps[i];
            return chosen;
        };
        int parts = 2;
        while (kept.size() >= 2) {
            if (spent()) {
                *capped = true;
                return kept;
            }
            // Rounded up, so that no more than `parts` chunks cover the list: 10 steps in 4 parts
            // make chunks of 3, 3, 3 and 1.
            const int chunk = int((kept.size() + parts - 1) / parts);
            bool reduced = false;
            for (int start = 0; start < kept.size() && !reduced; start += chunk) {
                if (spent()) {
                    *capped = true;
                    return kept;
                }
                QList<int> rest = kept.mid(0, start) + kept.mid(start + chunk);
                if (!rest.isEmpty() && breaks(stepsOf(rest), signature, layoutArgs)) {
                    kept = rest;
                    // One part fewer keeps the chunk size: 8 steps in 4 parts are chunks of 2, and
                    // the 6 left in 3 parts are again chunks of 2. The next pass starts from the
                    // front of the shorter list.
                    parts = std::max(parts - 1, 2);
                    reduced = true;
                }
            }
            if (!reduced) {
                // With as many parts as steps, each chunk was a single step and none could be
                // dropped, so the search is done. Otherwise the chunks get finer: 10 steps go from
                // 2 parts to 4, 8 and then 10.
                if (parts >= kept.size())
                    break;
                parts = std::min(parts * 2, int(kept.size()));
            }
        }
        return kept;
    }

private:
    DriveOptions m_options;
    QElapsedTimer m_clock;
    int m_replays = 0;
};

}  // namespace

int drive(const DriveOptions &options)
{
    QDir().mkpath(options.outDir);
    // What an earlier walk left here would read as this one's.
    QDir out(options.outDir);
    for (const QString &old : out.entryList({QStringLiteral("broken-*.json"), QStringLiteral("candidate.json"),
                                             QStringLiteral("steps.json"), QStringLiteral("reach.txt"),
                                             QStringLiteral("step*.png"), QStringLiteral("replay-end.png")},
                                            QDir::Files))
        out.remove(old);
    say(QStringLiteral("walk: %1").arg(options.walkArgs.join(u' ')));
    const Run walk = runChild(options, options.walkArgs, true);
    QFile stepsFile(QDir(options.outDir).filePath(QStringLiteral("steps.json")));
    if (stepsFile.open(QIODevice::WriteOnly))
        stepsFile.write(encodeSteps(walk.steps));
    stepsFile.close();

    say(QStringLiteral("walk: %1 steps; places reached (%2):").arg(walk.steps.size()).arg(walk.places.size()));
    for (const QString &place : walk.places)
        say(QStringLiteral("  ") + place);
    const QStringList unreached = unreachedRoutes(walk.places);
    say(QStringLiteral("walk: routes not reached (%1): %2").arg(unreached.size()).arg(unreached.join(u' ')));
    writeReach(options.outDir, walk.places, unreached);
    // A child that could not be started has neither steps nor END, so it ends here with 2 and is
    // not taken for a fault to shorten.
    if (walk.steps.isEmpty() && !walk.ended) {
        say(QStringLiteral("walk: the walk never started"));
        return 2;
    }
    QList<Fault> faults = walk.faults;
    // These faults already account for the steps that are missing, so no cut-short is added beside
    // them.
    const bool explained = std::any_of(faults.begin(), faults.end(), [](const Fault &f) {
        return f.signature == QLatin1String("crash") || f.signature == QLatin1String("walker-crash")
               || f.signature.startsWith(QLatin1String("held-in-modal"));
    });
    if (walk.steps.size() < options.plannedSteps && !explained)
        faults.append({int(walk.steps.size()), QStringLiteral("cut-short"),
                       QStringLiteral("the walk ended after %1 of its %2 steps: the rest were never walked")
                           .arg(walk.steps.size())
                           .arg(options.plannedSteps)});
    if (faults.isEmpty()) {
        say(QStringLiteral("walk: every check held"));
        return 0;
    }

    // The layout, how the walk started and the replay file are all a replay needs: its
    // steps say the rest.
    QStringList layoutArgs;
    const int layoutAt = int(options.walkArgs.indexOf(QStringLiteral("--layout")));
    if (layoutAt >= 0 && layoutAt + 1 < options.walkArgs.size())
        layoutArgs = options.walkArgs.mid(layoutAt, 2);
    if (options.walkArgs.contains(QStringLiteral("--first-run")))
        layoutArgs << QStringLiteral("--first-run");
    say(QStringLiteral("\nwalk: %1 check(s) broke").arg(faults.size()));
    int number = 0;
    int replays = 0;
    for (const Fault &fault : faults) {
        ++number;
        Shrinker shrinker(options);  // each its own budget: a first fault's search spends none of the next's
        say(QStringLiteral("\n%1. BROKEN after step %2: %3").arg(number).arg(fault.step).arg(fault.message));
        // A fault after step 7 gives the first 7 steps, indexes 0 to 6; what was walked later
        // cannot have caused it.
        const QList<Step> prefix = walk.steps.mid(0, std::min(fault.step, int(walk.steps.size())));
        // Starts as the whole prefix, so that a fault that is not shortened is still written and
        // listed in full.
        QList<int> kept;
        for (int i = 0; i < prefix.size(); ++i)
            kept << i;
        QString how;
        if (fault.signature == QLatin1String("cut-short")) {
            // This fault is added by drive() above and not by runChild(), so a replay would never
            // show its signature.
            how = QStringLiteral("not shortened: the walk stopped of itself");
        } else if (shrinker.spent()) {
            how = QStringLiteral("not shortened: the budget of replays was spent");
        } else if (!shrinker.breaks(prefix, fault.signature, layoutArgs)) {
            // The whole prefix is tried first: if it does not break again, a candidate that holds
            // would say nothing about the steps dropped from it.
            how = QStringLiteral("did not break again in a fresh run of the same steps; the whole run");
        } else {
            bool capped = false;
            kept = shrinker.shrink(prefix, fault.signature, layoutArgs, &capped);
            how = capped ? QStringLiteral("shortest found before the budget ran out (capped)") : QStringLiteral("shortest run");
        }
        // Kept for a replay: `scripts/walk --replay` shows the fault in these steps alone.
        QList<Step> shortest;
        for (int i : kept)
            shortest << prefix[i];
        const QString shortestFile = QDir(options.outDir).filePath(QStringLiteral("broken-%1.json").arg(number));
        if (QFile file(shortestFile); file.open(QIODevice::WriteOnly))
            file.write(encodeSteps(shortest));
        say(QStringLiteral("   %1, %2 of %3 steps (%4):").arg(how).arg(kept.size()).arg(prefix.size()).arg(shortestFile));
        // The indexes point into the original walk and are printed from 1: kept 0 and 4 show as
        // steps 1 and 5, matching the numbers in the fault lines.
        for (int i : kept)
            say(QStringLiteral("     %1. %2").arg(i + 1).arg(prefix[i].describe()));
        replays += shrinker.replays();
    }
    say(QStringLiteral("\nwalk: %1 replays spent shortening; the walk's steps are in %2")
            .arg(replays)
            .arg(stepsFile.fileName()));
    return 1;
}

}  // namespace walk
