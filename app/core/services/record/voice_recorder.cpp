/*
 * Records the microphone to one file through a RecorderBackend and emits elapsed time and level on
 * each timer tick. start() makes the backend on first use and begins clock and timer only once
 * startFile has completed; stop() returns a path only when the file holds audio data. Both take a
 * guard from m_scope before suspending and leave the members alone once it reads false.
 */
#include "app/core/services/record/voice_recorder.h"

#include "app/core/services/record/media_data.h"
#include "app/core/services/record/recorder_backend.h"

#include <QTimer>

#include <cmath>

namespace app {

namespace {
constexpr double kSilenceDb = -160;
}

VoiceRecorder::VoiceRecorder(std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_interval(interval), m_timer(new QTimer(this))
{
    m_timer->setInterval(interval);
    connect(m_timer, &QTimer::timeout, this, &VoiceRecorder::report);
}

VoiceRecorder::~VoiceRecorder()
{
    m_scope.end();
    if (m_backend)
        m_backend->dispose();
}

std::optional<double> VoiceRecorder::levelDb(double current, double max)
{
    // Written as !(max > 0) so that a NaN maximum is refused along with zero and negative ones.
    if (!(max > 0) || std::isnan(current))
        return std::nullopt;
    if (current <= 0)
        return kSilenceDb;
    // Half of full scale, 0.5 / 1, gives about -6 dB; very small ratios are held at -160.
    return std::max(kSilenceDb, 20 * std::log10(current / max));
}

QCoro::Task<> VoiceRecorder::start(QString path)
{
    const auto alive = m_scope.guard();
    if (!m_backend)
        m_backend = RecorderBackend::create();
    co_await m_backend->startFile(m_settings, path);
    if (!alive)
        co_return;
    // State changes only after the await, so a startFile that throws leaves the recorder idle with
    // its timer stopped.
    m_path = path;
    m_recording = true;
    m_clock.start();
    m_timer->start();
}

QCoro::Task<std::optional<QString>> VoiceRecorder::stop()
{
    if (!m_recording || !m_backend)
        co_return std::nullopt;
    const auto alive = m_scope.guard();
    m_timer->stop();
    // Cleared before suspending, so a second stop() meanwhile returns nothing instead of stopping
    // the backend twice.
    m_recording = false;
    std::optional<QString> written;
    try {
        written = co_await m_backend->stop();
    } catch (...) {
        co_return std::nullopt;
    }
    if (!alive)
        co_return std::nullopt;
    const QString path = written.value_or(m_path);
    // A file without audio data (headers only) is no recording.
    if (mp4MediaDataBytes(path) <= 0)
        co_return std::nullopt;
    co_return path;
}

void VoiceRecorder::report()
{
    if (!m_recording || !m_backend)
        return;
    std::optional<double> level;
    if (const auto amplitude = m_backend->amplitude())
        level = levelDb(amplitude->current, amplitude->max);
    Q_EMIT progress(std::chrono::milliseconds(m_clock.elapsed()), level);
}

}  // namespace app
