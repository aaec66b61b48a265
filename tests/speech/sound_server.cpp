/*
 * Gives tests a sound server of their own that needs no sound card, and the means to judge what
 * was played through it. start() comes first, since startRecording() needs the environment it
 * keeps; the test then plays, and stopRecording() turns the recorder's output into samples.
 * LoudPart() cuts the silence off these and PowerAt() measures a single frequency, so a tone made
 * by ToneEvents() can be looked for in the capture.
 */
#include "sound_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <cstring>

namespace soundtest {

// Turns a sine into 16-bit samples, low byte first, with each byte percent-encoded inside
// server-sent events: 1000 is 0x03E8 and becomes "%E8%03". The last sample flushes what is left,
// and zero samples give no events. The amplitude must stay within 32767 to fit a sample.
QByteArray ToneEvents(int samples, double amplitude)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray events;
    QByteArray payload;
    for (int i = 0; i < samples; ++i) {
        const auto sample =
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * kToneHz * i / kRate)));
        const auto bits = static_cast<std::uint16_t>(sample);
        for (const std::uint8_t byte : {std::uint8_t(bits & 0xFF), std::uint8_t(bits >> 8)}) {
            payload += '%';
            payload += hex[byte >> 4];
            payload += hex[byte & 0xF];
        }
        if (payload.size() >= 3 * 1999 || i + 1 == samples) {  // odd byte counts per event on purpose
            events += "data: " + payload + "\n\n";
            payload.clear();
        }
    }
    return events;
}

// The Goertzel algorithm: the power at one frequency without a full transform. Dividing by the
// squared count makes captures of different lengths comparable; a sine of amplitude A gives about
// A²/4, so 8000 gives about 16000000. The samples must not be empty, as their count is the
// divisor.
double PowerAt(const std::vector<std::int16_t> &samples, double hz)
{
    const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
    double previous = 0;
    double beforePrevious = 0;
    for (const std::int16_t s : samples) {
        const double current = s + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return power / double(samples.size()) / double(samples.size());
}

// Trims the quiet ends but keeps quiet samples in between, as a tone crosses zero all the time: 0,
// 1200, 5, -1500, 20 becomes 1200, 5, -1500. A capture that is quiet throughout gives an empty
// result.
std::vector<std::int16_t> LoudPart(const std::vector<std::int16_t> &samples)
{
    std::vector<std::int16_t> loud;
    for (const std::int16_t s : samples) {
        if (!loud.empty() || std::abs(s) > 1000)
            loud.push_back(s);
    }
    while (!loud.empty() && std::abs(loud.back()) < 1000)
        loud.pop_back();
    return loud;
}

// Saves the samples without a header and returns a sentence for the test's message, whether or not
// it worked. The process id keeps runs side by side from overwriting each other.
QString KeepCapture(const std::vector<std::int16_t> &samples, const QString &name)
{
    QFile file(QDir::temp().filePath(QStringLiteral("%1-%2.raw").arg(name).arg(QCoreApplication::applicationPid())));
    const auto bytes = qint64(samples.size() * sizeof(std::int16_t));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char *>(samples.data()), bytes) != bytes)
        return QStringLiteral("the capture could not be kept");
    return QStringLiteral("capture kept in ") + file.fileName();
}

SoundServer::~SoundServer()
{
    if (server_.state() == QProcess::Running) {
        server_.terminate();
        if (!server_.waitForFinished(3000))
            server_.kill();
    }
}

// Returns an empty string once the server can be reached, otherwise the reason it cannot.
QString SoundServer::start()
{
    const QString pulseaudio = QStandardPaths::findExecutable("pulseaudio");
    const QString parec = QStandardPaths::findExecutable("parec");
    if (pulseaudio.isEmpty() || parec.isEmpty())
        return "pulseaudio or parec is not installed: no sound server to play through";
    if (!dir_.isValid())
        return "no temporary folder for the sound server";
    socket_ = dir_.filePath("native");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Pointing these at the temporary folder keeps the server away from the user's own sound
    // settings and runtime files.
    for (const char *name : {"HOME", "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR", "PULSE_STATE_PATH"})
        environment.insert(name, dir_.path());
    environment.insert("PULSE_SERVER", "unix:" + socket_);
    server_.setProcessEnvironment(environment);
    server_.setProcessChannelMode(QProcess::MergedChannels);
    // Runs as root in CI: no system mode, no exit on request, no idle exit.
    server_.start(pulseaudio, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--system=no",
                               "--use-pid-file=no", "--disable-shm=yes", "-L",
                               "module-null-sink sink_name=test rate=16000 channels=1", "-L",
                               "module-native-protocol-unix auth-anonymous=1 socket=" + socket_});
    if (!server_.waitForStarted(5000))
        return "the sound server does not start here";
    // The process runs before its socket exists, so this waits up to 100 x 50 ms, or 5 seconds,
    // and stops early if the server exits.
    for (int i = 0; i < 100 && !QFile::exists(socket_) && server_.state() == QProcess::Running; ++i)
        QTest::qWait(50);
    if (!QFile::exists(socket_))
        return "the sound server did not come up: " + QString::fromLocal8Bit(server_.readAll());
    environment_ = environment;
    return {};
}

bool SoundServer::startRecording(QProcess &recorder) const
{
    recorder.setProcessEnvironment(environment_);
    // The monitor of the "test" sink carries whatever is played into it.
    recorder.start(QStandardPaths::findExecutable("parec"),
                   {"--device=test.monitor", "--format=s16le", "--rate=16000", "--channels=1", "--raw",
                    "--latency-msec=20"});
    if (!recorder.waitForStarted(3000))
        return false;
    // Gives the recorder time to connect; sound played earlier would be missing from the capture.
    QTest::qWait(300);
    return true;
}

bool SoundServer::stopRecording(QProcess &recorder, std::vector<std::int16_t> &captured)
{
    // Lets the end of the sound pass through the buffers before the recorder is stopped.
    QTest::qWait(300);
    recorder.terminate();
    if (!recorder.waitForFinished(3000))
        return false;
    const QByteArray raw = recorder.readAllStandardOutput();
    // Two bytes make a sample; an odd byte at the end is left out.
    captured.resize(std::size_t(raw.size() / 2));
    std::memcpy(captured.data(), raw.constData(), captured.size() * 2);
    return true;
}

}  // namespace soundtest
