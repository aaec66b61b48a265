// Runs the Windows check program (scripts/build-windows-check) under wine
// against the fake service and a private sound server: the Windows forms of
// the argument conversion, the text-to-voice client and the audio device,
// exercised for real. Skips only where wine cannot start.

#include "fakeservice/fake_service.h"
#include "sound_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using fakeservice::Chunk;
using fakeservice::FakeService;
using fakeservice::Request;
using fakeservice::Response;

namespace {

// A variable that is set but empty counts as unset, so the fallback is used in both cases.
QString FromEnvironment(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

}  // namespace

// The check program runs once, in initTestCase, and leaves its results in three places: the lines
// it printed go into report, its requests into the log of the fake service, and its sound into
// captured. The test slots read those and start nothing themselves, so they don't depend on each
// other's order. A skip or failure in initTestCase keeps Qt Test from running them.
class WinCheckTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        wine = QStandardPaths::findExecutable("wine");
        if (wine.isEmpty())
            QSKIP("wine is not installed (scripts/install-deps installs it): the Windows check program cannot run");
        // The path compiled in is a default; the environment variable can point the test at
        // another build of the program.
        const QString program =
            FromEnvironment("MIRELO_WIN_CHECK_EXE", QStringLiteral(MIRELO_WIN_CHECK_DEFAULT_EXE));
        if (!QFileInfo::exists(program))
            QSKIP(qPrintable("no Windows check program at " + program + ": scripts/build-windows-check builds it"));

        // This is a copy, so the changes below reach the processes started with it and leave the
        // test's own environment alone. Every wine command must get this same copy, otherwise it
        // would work on another prefix.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WINEPREFIX",
                           FromEnvironment("WINEPREFIX", QStringLiteral(MIRELO_BINARY_DIR "/wine-prefix")));
        environment.insert("WINEDEBUG", "-all");
        // No Mono or Gecko (nothing to offer to download, nothing needs them)
        // and no desktop menu entries.
        environment.insert("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d");
        // The service runs on this machine, and a proxy configured in the shell could divert
        // requests meant for it. Names are case-sensitive on Unix, hence both spellings.
        for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            environment.remove(name);
        // Has to follow the inserts above, because prepareWine reads WINEPREFIX from environment
        // and starts wine with it.
        const QString wineProblem = prepareWine();
        if (!wineProblem.isEmpty())
            QSKIP(qPrintable("wine cannot start here: " + wineProblem));

        // A missing sound server does not skip the whole run: the reason is kept and only
        // theToneComesOutOfTheSoundServer skips on it.
        soundProblem = sound.start();
        if (soundProblem.isEmpty()) {
            environment.insert("PULSE_SERVER", "unix:" + sound.socket());
            environment.insert("PULSE_RUNTIME_PATH", sound.runtimeDir());
        }

        // The service needs a thread of its own because this one blocks in waitForFinished while
        // the check program sends its requests.
        QVERIFY(service.start(0, FakeService::Threading::OwnThread));
        QList<Chunk> chunks;
        const QByteArray events = soundtest::ToneEvents();
        // The cuts ignore where events begin and end, so the client has to join events that arrive
        // in pieces. mid() shortens the last piece: 10000 bytes would give 4093, 4093 and 1814.
        for (qsizetype i = 0; i < events.size(); i += 4093)
            chunks.append(Chunk{events.mid(i, 4093), 5});
        service.route("POST", "/tts", Response::eventStream(chunks));
        // A line that starts with a colon is a comment in an event stream, so this answer connects
        // and ends without any audio.
        service.route("POST", "/group", Response::eventStream({Chunk{": nothing to say\n\n", 0}}));
        // The body looks like event data on purpose: with status 500 the client must report the
        // failure and not play it.
        service.route("POST", "/fail", Response::text("data: %41%42\n\n", 500, "text/event-stream"));
        Response stalledHead;
        stalledHead.stall = true;
        service.route("POST", "/stall-head", stalledHead);
        service.route("POST", "/stall-body", Response::liveEventStream("never"));

        QProcess recorder;
        // Recording begins before the check program starts, so the beginning of the tone is not
        // missed.
        const bool recording = soundProblem.isEmpty() && sound.startRecording(recorder);

        const QString base = service.baseUrl().toString();
        // The awkward cases of a command line: a space inside an argument, an empty argument, and
        // characters outside ASCII, here given as UTF-8 bytes. The service address comes first and
        // is reported back like the others.
        arguments = {base, "a", "b c", "", QString::fromUtf8("\xe4\xb8\xad\xc3\xa9")};
        QProcess check;
        check.setProcessEnvironment(environment);
        check.setWorkingDirectory(QFileInfo(program).absolutePath());
        QElapsedTimer clock;
        clock.start();
        check.start(wine, QStringList{program} + arguments);
        QVERIFY2(check.waitForStarted(10000), "wine did not start");
        const bool finished = check.waitForFinished(180000);
        // A run that hangs for three minutes is killed but not failed yet, so that its output can
        // still be read and the recorder stopped first.
        if (!finished)
            check.kill();
        // Only standard output is parsed into the report; standard error is added just for the
        // failure messages.
        const QByteArray out = check.readAllStandardOutput();
        const QByteArray said = out + check.readAllStandardError();
        qInfo("the check program ran %.1f s under wine", double(clock.elapsed()) / 1000);
        if (recording)
            QVERIFY(soundtest::SoundServer::stopRecording(recorder, captured));
        QVERIFY2(finished, said.constData());
        // A line is split at its first ": ", so "argument: 6162" becomes the key "argument" with
        // the value "6162", and a later ": " stays in the value. A line that merely ends in a
        // colon is stored with an empty value, which keeps it distinct from a line that was not
        // printed.
        for (const QByteArray &line : out.split('\n')) {
            const qsizetype colon = line.indexOf(": ");
            if (colon > 0)
                report.insert(QString::fromUtf8(line.left(colon)), QString::fromUtf8(line.mid(colon + 2).trimmed()));
            else if (line.endsWith(':'))
                report.insert(QString::fromUtf8(line.chopped(1)), QString());
        }
        // Checked before the exit code, because a run that broke off early is best explained by
        // everything it printed.
        QVERIFY2(report.contains("done"), said.constData());
        QCOMPARE(check.exitCode(), 0);
    }

    void cleanupTestCase()
    {
        service.stop();
        // The prefix's server would linger a few seconds on its own.
        if (!wine.isEmpty()) {
            // With the same environment, -k ends the server of this prefix and not one that
            // belongs to another prefix. The tool is looked up beside the wine that was found.
            QProcess server;
            server.setProcessEnvironment(environment);
            server.start(QFileInfo(wine).dir().filePath("wineserver"), {"-k"});
            server.waitForFinished(10000);
        }
    }

    void argumentsArriveAsUtf8WithoutTheProgramName()
    {
        QStringList seen = report.values("argument");
        std::reverse(seen.begin(), seen.end());  // QMultiHash hands out the latest first
        // Hex keeps the comparison independent of console encodings: "b c" is expected as 622063
        // and the empty argument as an empty string. Comparing whole lists also catches a dropped
        // empty argument or a program name in front.
        QStringList expected;
        for (const QString &argument : arguments)
            expected << QString::fromLatin1(argument.toUtf8().toHex());
        QCOMPARE(seen, expected);
    }

    void theWindowsFormsServeThePlayer()
    {
        QCOMPARE(report.value("self checks failed"), QString("0"));
        QCOMPARE(report.value("backends"), QString("wasapi,winhttp"));
    }

    void textRequestCarriesItsHeadersAndBody()
    {
        const auto request = service.lastRequest("POST", "/tts");
        QVERIFY(request);
        QCOMPARE(request->header("authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(request->header("content-type"), QByteArray("application/json"));
        QCOMPARE(request->header("accept"), QByteArray("text/event-stream"));
        QCOMPARE(request->header("cache-control"), QByteArray("no-cache"));
        QCOMPARE(request->header("user-agent"), QByteArray("MireloAudio/1.0"));
        // Compared byte for byte, so member order and escaping count: quotes, line feed and
        // backslash are escaped, while the Chinese character stays raw UTF-8.
        QCOMPARE(request->body, QByteArray("{\"text\":\"say \\\"hi\\\"\\n\\\\ \xe4\xb8\xad\",\"sessionId\":\"s-1\","
                                           "\"stream\":true}"));
        QVERIFY(QJsonDocument::fromJson(request->body).isObject());
        QCOMPARE(report.value("tts errors"), QString());
        // Only the presence of these words is checked here, so other statuses, repeats and any
        // order are accepted.
        const QStringList statuses = report.value("tts statuses").split(',');
        for (const char *word : {"connected", "playing", "disconnected", "idle"})
            QVERIFY2(statuses.contains(word), qPrintable(report.value("tts statuses")));
    }

    void groupRequestHasNoBody()
    {
        const QList<Request> requests = service.requests("POST", "/group");
        QVERIFY(!requests.isEmpty());
        const Request &request = requests.first();
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-456"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QVERIFY(request.body.isEmpty());
        QCOMPARE(report.value("group errors"), QString());
        // "playing" is absent because the stream held only a comment.
        QCOMPARE(words("group statuses"), (QStringList{"connected", "disconnected", "idle"}));
    }

    void anErrorStatusIsAFailureAndPlaysNothing()
    {
        QCOMPARE(report.value("http500 errors"), QString("Failed to receive speech stream (HTTP 500)"));
        QVERIFY(!report.value("http500 statuses").contains("playing"));
    }

    // COM: the UI thread's set-up undoes only what it did, and audio objects
    // a render thread made keep their apartment after the thread is gone.
    void comApartmentsOutliveNoObjects()
    {
        // The "none" before and after frame the case: while the objects live, a thread that did
        // not set up COM itself sees the implicit multithreaded apartment, and releasing them must
        // give that up again.
        QCOMPARE(report.value("com balance"), QString("mta"));
        QCOMPARE(report.value("apartment before"), QString("none"));
        QCOMPARE(words("apartment statuses"), (QStringList{"connected", "disconnected", "idle"}));
        QCOMPARE(report.value("apartment after render thread"), QString("implicit-mta"));
        QCOMPARE(report.value("apartment after release"), QString("none"));
    }

    // A URL or token that is not UTF-8 is refused, not sent with replacement
    // characters.
    void textThatIsNotUtf8IsRefused()
    {
        QCOMPARE(report.value("bad-url errors"), QString("Failed to parse URL"));
        // A bad address sent with replacement characters would show up as a path that begins with
        // /tts but is longer, so the whole request log is searched for one.
        for (const Request &request : service.requests())
            QVERIFY2(request.path == "/tts" || !request.path.startsWith("/tts"), qPrintable(request.path));
        QCOMPARE(report.value("bad-token errors"), QString("Failed to send request"));
        QCOMPARE(service.count("POST", "/bad-token"), 0);
    }

    // Stop must not wait for the network: neither for an answer that never
    // comes nor for a body that stopped arriving. A stop is no failure.
    void stopDuringAStalledDownloadReturnsWithinASecond()
    {
        for (const QString stall : {"stall-head", "stall-body"}) {
            // Shows that the request did reach the service, so Stop had a download in progress to
            // interrupt.
            QCOMPARE(service.count("POST", "/" + stall), 1);
            // toInt gives 0 for a missing or garbled line, which would pass the limit below; the
            // flag tells that apart from a real 0 ms.
            bool number = false;
            const int ms = report.value(stall + " stop ms").toInt(&number);
            QVERIFY2(number, qPrintable(stall));
            qInfo("%s: Stop took %d ms", qPrintable(stall), ms);
            QVERIFY2(ms < 1000, qPrintable(QString("%1: Stop took %2 ms").arg(stall).arg(ms)));
            QCOMPARE(report.value(stall + " errors"), QString());
        }
        // The order is compared as well here. "connected" is expected because the head of this
        // answer arrives before the body stalls.
        QCOMPARE(report.value("stall-body statuses"), QString("connected,disconnected,idle"));
    }

    void theToneComesOutOfTheSoundServer()
    {
        if (!soundProblem.isEmpty())
            QSKIP(qPrintable(soundProblem));
        const std::vector<std::int16_t> loud = soundtest::LoudPart(captured);
        qInfo("captured %zu samples, the tone %zu", captured.size(), loud.size());
        // Wine's audio path may lose the first few hundred milliseconds of a stream on a busy
        // machine (measured 0.74–0.99 s of the 1 s tone); the pitch below is the strict check.
        QVERIFY2(loud.size() > std::size_t(soundtest::kToneSamples * 0.6) &&
                     loud.size() < std::size_t(soundtest::kToneSamples * 1.2),
                 qPrintable(QString("tone lasted %1 samples").arg(loud.size())));
        const double tone = soundtest::PowerAt(loud, soundtest::kToneHz);
        // Power at the tone's pitch must exceed that at four other pitches a hundredfold, which
        // noise or a tone played at the wrong rate would not reach.
        for (const double other : {300.0, 600.0, 1000.0, 2000.0})
            QVERIFY2(tone > 100 * soundtest::PowerAt(loud, other),
                     qPrintable(QString("at %1 Hz: %2 vs %3").arg(other).arg(soundtest::PowerAt(loud, other)).arg(tone)));
    }

private:
    // A reported list, sorted: the download and render threads report in
    // either order at the end of a request.
    QStringList words(const QString &name) const
    {
        // Empty parts are skipped so that an empty report gives an empty list and not one with a
        // single empty word. Repeats are kept, so a status reported twice makes a comparison fail.
        QStringList list = report.value(name).split(',', Qt::SkipEmptyParts);
        list.sort();
        return list;
    }

    // One prefix per build folder, made once: the first start costs the most.
    // Empty when wine is ready, otherwise what it said.
    QString prepareWine()
    {
        const QString prefix = environment.value("WINEPREFIX");
        // system.reg stands for a finished prefix, since it is written when the server ends.
        if (QFileInfo::exists(prefix + "/system.reg"))
            return {};
        QElapsedTimer clock;
        clock.start();
        QByteArray said;
        // The registry reaches the disk when the prefix's server ends.
        for (const QStringList &command : {QStringList{wine, "wineboot", "--init"},
                                           QStringList{QFileInfo(wine).dir().filePath("wineserver"), "-w"}}) {
            QProcess step;
            step.setProcessEnvironment(environment);
            step.setProcessChannelMode(QProcess::MergedChannels);
            step.start(command.first(), command.mid(1));
            // The && matters: a command that did not start is not waited for. The five minutes
            // leave room for a slow first start.
            const bool finished = step.waitForStarted(10000) && step.waitForFinished(300000);
            said += step.readAll();
            if (!finished || step.exitStatus() != QProcess::NormalExit || step.exitCode() != 0) {
                step.kill();
                // Only the tail is returned, as the reason for a failure usually stands at the end
                // of the output.
                return QString::fromLocal8Bit(said.right(2000));
            }
        }
        if (!QFileInfo::exists(prefix + "/system.reg"))
            return QString::fromLocal8Bit(said.right(2000));
        qInfo("made the wine prefix %s in %.1f s", qPrintable(prefix), double(clock.elapsed()) / 1000);
        return {};
    }

    // Stays empty when wine was not found, which tells cleanupTestCase that there is no server to
    // end.
    QString wine;
    QProcessEnvironment environment;
    soundtest::SoundServer sound;
    // Empty while the sound server works, otherwise the text shown when the tone test skips.
    QString soundProblem;
    FakeService service;
    QStringList arguments;
    // A multi-hash because "argument" is printed once per argument; a plain hash would keep only
    // the last one.
    QMultiHash<QString, QString> report;
    std::vector<std::int16_t> captured;
};

QTEST_MAIN(WinCheckTest)
#include "win_check_test.moc"
