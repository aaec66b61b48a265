#pragma once
// A private PulseAudio server with one 16 kHz mono null sink ("test"), whose
// monitor the tests record, and the tone the players are given to play.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

namespace soundtest {

constexpr int kRate = 16000;
constexpr double kToneHz = 440.0;
constexpr int kToneSamples = kRate;  // one second

// The tone as a text-to-voice event stream: percent-encoded PCM in "data:"
// lines of odd byte counts.
QByteArray ToneEvents(int samples = kToneSamples, double amplitude = 9000);

// Power of one frequency in the samples (Goertzel), per sample.
double PowerAt(const std::vector<std::int16_t> &samples, double hz);

// The stretch from the first to the last sample that is clearly not silence.
std::vector<std::int16_t> LoudPart(const std::vector<std::int16_t> &samples);

// Writes the samples (raw 16 kHz mono s16le) to a file that outlives the test, so a
// failing capture can be looked at; says where, for the failure's message.
QString KeepCapture(const std::vector<std::int16_t> &samples, const QString &name);

class SoundServer {
public:
    ~SoundServer();

    // Empty when the server runs, otherwise why it does not.
    QString start();
    // The environment a client (or the recorder) needs to reach the server.
    QProcessEnvironment environment() const { return environment_; }
    QString socket() const { return socket_; }
    QString runtimeDir() const { return dir_.path(); }

    // Records the sink's monitor as raw 16 kHz mono samples.
    bool startRecording(QProcess &recorder) const;
    // Lets the sink play out, then stops the recorder and takes its samples.
    static bool stopRecording(QProcess &recorder, std::vector<std::int16_t> &captured);

private:
    QTemporaryDir dir_;
    QString socket_;
    QProcess server_;
    QProcessEnvironment environment_;
};

}  // namespace soundtest
