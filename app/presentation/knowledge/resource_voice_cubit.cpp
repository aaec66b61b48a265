/*
 * Runs voice recording as coroutines and publishes each step as a new state. Once a recorder is
 * running, two feeds emit states side by side: amplitude reports move the wave bars, and the timer
 * updates the duration. Paths that end a recording cut both feeds first, so that no late report
 * changes the state that follows. The member coroutines check the lifetime token after an await
 * before they touch members again, because the cubit may be gone by then.
 */
#include "app/presentation/knowledge/resource_voice_cubit.h"

#include "app/core/utils/clock.h"

#include <QDir>
#include <QStandardPaths>

#include <exception>

namespace app {

namespace {

QString microphoneRefused() { return QStringLiteral("无法访问麦克风，请检查系统权限"); }

QString voiceTempDir()
{
    // writableLocation() returns an empty string when it can determine no location, hence the
    // fallback.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

// Releases a recorder without waiting for it; the shared pointer keeps it alive until then.
QCoro::Task<> disposeRecorder(std::shared_ptr<RecordServiceInterface> recorder)
{
    co_await recorder->dispose();
}

}  // namespace

QString formatRecordDuration(int seconds)
{
    // Width 2 is a minimum, not a limit: 6000 seconds gives 100 minutes and the text "100:00".
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// An empty maker is replaced by the factory here, so startRecording() can call m_maker without a
// test.
ResourceVoiceCubit::ResourceVoiceCubit(RecorderMaker maker)
    : BaseCubit(ResourceVoiceState{}), m_maker(maker ? std::move(maker) : RecorderMaker(&RecordServiceFactory::create))
{
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        ResourceVoiceState next = state();
        // Read from the elapsed timer rather than counted in ticks, so late ticks cause no drift:
        // 2999 ms gives 2, 3000 ms gives 3.
        next.recordDuration = int(m_started.elapsed() / 1000);
        next.errorMessage.reset();
        emit(next);
    });
}

// Covers a cubit destroyed without close(). After close() both helpers find nothing left to do, as
// m_recorder is already null.
ResourceVoiceCubit::~ResourceVoiceCubit()
{
    stopFeeds();
    releaseRecorder();
}

void ResourceVoiceCubit::close()
{
    stopFeeds();
    releaseRecorder();
    BaseCubit::close();
}

void ResourceVoiceCubit::stopFeeds()
{
    QObject::disconnect(m_levels);
    m_clock.stop();
}

void ResourceVoiceCubit::releaseRecorder()
{
    // The member is emptied before the dispose begins, so a second call finds null and does not
    // dispose the same recorder again.
    if (std::shared_ptr<RecordServiceInterface> recorder = std::exchange(m_recorder, nullptr))
        disposeRecorder(recorder);
}

// Each bar draws its own random number, so one level gives an uneven wave. A bar at 0.08 with
// level 0.5 and draw 0.5 aims at 0.5 * 1.05 + 0.08 = 0.605 and moves to 0.044 + 0.27225, about
// 0.316. At level 0 the target is the resting height, so the bars sink back to it.
void ResourceVoiceCubit::updateWave(double level)
{
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    ResourceVoiceState next = state();
    for (double &bar : next.waveSamples)
        bar = 0.55 * bar + 0.45 * (level * (2 * uniform(m_random) + 0.05) + ResourceVoiceState::kRestingBar);
    next.isRecording = true;
    next.errorMessage.reset();
    emit(next);
}

QCoro::Task<> ResourceVoiceCubit::startRecording()
{
    const auto alive = lifetime();
    releaseRecorder();
    // This local pointer keeps the recorder alive across the awaits, even if reset() or close()
    // empties m_recorder meanwhile.
    const std::shared_ptr<RecordServiceInterface> recorder(m_maker());
    m_recorder = recorder;
    auto refuse = [this] {
        ResourceVoiceState next = state();
        next.isRecording = false;
        next.errorMessage = microphoneRefused();
        emit(next);
    };
    const bool usable = co_await recorder->initialize();
    if (!alive)
        co_return;
    if (!usable) {
        refuse();
        co_return;
    }
    const QString path = voiceTempDir() + QStringLiteral("/voice_record_") + QString::number(Clock::nowMs()) +
                         QStringLiteral(".m4a");
    // The failure is kept in a flag so that the lifetime check runs before refuse(); calling
    // refuse() inside the handler could touch a destroyed cubit.
    bool started = true;
    try {
        co_await recorder->startRecordToFile(path);
    } catch (const std::exception &) {
        started = false;
    }
    if (!alive)
        co_return;
    if (!started) {
        refuse();
        co_return;
    }
    // Started before m_clock, because the tick handler reads it.
    m_started.start();
    QObject::disconnect(m_levels);
    m_levels = connect(recorder->onAmplitude().get(), &AmplitudeStream::amplitude, this,
                       [this](const RecordAmplitude &level) { updateWave(level.normalized()); });
    m_clock.start();
    ResourceVoiceState next = state();
    next.isRecording = true;
    // Stored already at the start, so stopRecording() has a path to keep when the recorder returns
    // none.
    next.recordedPath = path;
    next.errorMessage.reset();
    emit(next);
}

QCoro::Task<> ResourceVoiceCubit::stopRecording()
{
    const auto alive = lifetime();
    // The feeds stop before the await, because a level report arriving during it would set
    // isRecording to true again.
    stopFeeds();
    std::optional<QString> path;
    if (const std::shared_ptr<RecordServiceInterface> recorder = m_recorder)
        path = co_await recorder->stopRecord();
    if (!alive)
        co_return;
    ResourceVoiceState next = state();
    next.isRecording = false;
    next.isRecorded = true;
    if (path)
        next.recordedPath = path;
    next.errorMessage.reset();
    emit(next);
}

// Finishes the current file, ignores its path and starts again with a new recorder. The stop is
// awaited first, since startRecording() releases the old recorder at once.
QCoro::Task<> ResourceVoiceCubit::resetRecording()
{
    const auto alive = lifetime();
    stopFeeds();
    if (const std::shared_ptr<RecordServiceInterface> recorder = m_recorder)
        co_await recorder->stopRecord();
    if (!alive)
        co_return;
    co_await startRecording();
}

void ResourceVoiceCubit::reset()
{
    stopFeeds();
    releaseRecorder();
    emit(ResourceVoiceState{});
}

}  // namespace app
