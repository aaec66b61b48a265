/*
 * Records through a RecorderBackend, as live PCM chunks or into a file, and reports levels on a
 * timer meanwhile. `initialize` must succeed before either start; `stopRecord` ends both kinds,
 * and `dispose` or the destructor closes the streams. Coroutines that use members after a wait
 * take a guard from `scope_` first and test it afterwards, since the service may be destroyed in
 * between.
 */
#include "app/core/services/record/record_service.h"
#include "app/core/utils/trace_log.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/record/media_data.h"
#include "app/core/services/permission/permission_util.h"

#include <QDebug>
#include <QTimer>

namespace app {

namespace {

QString notInitializedText() { return QStringLiteral("录音服务未初始化"); }

void print(const QString &line)
{
    qCInfo(app::lcTrace).noquote() << line;
}

// A file worth handing on: there and holding audio, not headers only.
bool hasRecording(const QString &path)
{
    return !path.isEmpty() && mp4MediaDataBytes(path) > 0;
}

}  // namespace

void PcmStream::add(const QByteArray &chunk)
{
    if (!closed_)
        Q_EMIT data(chunk);
}

void PcmStream::addError(const QString &message)
{
    if (!closed_)
        Q_EMIT error(message);
}

void PcmStream::close()
{
    if (closed_)
        return;
    // Set before the signal, so a slot that calls `close` or `add` from `done` finds the stream
    // closed and `done` is sent once.
    closed_ = true;
    Q_EMIT done();
}

void AmplitudeStream::add(const RecordAmplitude &level)
{
    if (!closed_)
        Q_EMIT amplitude(level);
}

void AmplitudeStream::close()
{
    if (closed_)
        return;
    closed_ = true;
    Q_EMIT done();
}

RecordServiceDesktop::RecordServiceDesktop(std::unique_ptr<RecorderBackend> backend)
    : backend_(std::move(backend))
{
}

RecordServiceDesktop::~RecordServiceDesktop()
{
    // Comes first so that coroutines still waiting see their guard fail and leave the members
    // alone.
    scope_.end();
    stopLevelMonitoring();
    // Cut before the backend is disposed, so nothing it emits while closing reaches the streams.
    QObject::disconnect(recorderSubscription_);
    QObject::disconnect(recorderErrors_);
    if (backend_)
        backend_->dispose();
    if (pcmController_)
        pcmController_->close();
    levelController_->close();
}

QCoro::Task<bool> RecordServiceDesktop::requestPermission()
{
    try {
        // `false` keeps PermissionUtil from showing its own message; the caller learns of a
        // refusal only through the result.
        const PermissionStatus status = co_await PermissionUtil::checkAndRequestPermission(Permission::microphone, false);
        co_return isGrantedOrLimited(status);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> RecordServiceDesktop::initialize()
{
    if (isInitialized_)
        co_return true;
    const auto alive = scope_.guard();
    const bool granted = co_await requestPermission();
    if (!alive)
        co_return false;
    // A refusal leaves the flag unset, so a later call asks again; once granted, later calls
    // return true without asking.
    if (granted)
        isInitialized_ = true;
    co_return granted;
}

std::shared_ptr<PcmStream> RecordServiceDesktop::onData()
{
    // Created on demand, so a listener can connect before recording starts. `startRecordToStream`
    // closes this stream and makes another, so call `onData` again after a start.
    if (!pcmController_)
        pcmController_ = std::make_shared<PcmStream>();
    return pcmController_;
}

QCoro::Task<> RecordServiceDesktop::startRecordToStream()
{
    if (!isInitialized_)
        throw BusinessException(notInitializedText());
    if (pcmController_)
        pcmController_->close();
    pcmController_ = std::make_shared<PcmStream>();
    // Without this, a second start would leave the old connections in place and each chunk would
    // be added twice.
    QObject::disconnect(recorderSubscription_);
    QObject::disconnect(recorderErrors_);
    backend_->startStream(RecordSettings::stream());
    // The stream current at each chunk: a later start replaces it.
    recorderSubscription_ = connect(backend_.get(), &RecorderBackend::chunk, this, [this](const QByteArray &pcm) {
        if (pcmController_)
            pcmController_->add(pcm);
    });
    recorderErrors_ = connect(backend_.get(), &RecorderBackend::streamError, this, [this](const QString &message) {
        if (pcmController_)
            pcmController_->addError(message);
    });
    isRecording_ = true;
    startLevelMonitoring();
    co_return;
}

QCoro::Task<> RecordServiceDesktop::startRecordToFile(QString path)
{
    if (!isInitialized_)
        throw BusinessException(notInitializedText());
    const auto alive = scope_.guard();
    // Kept for `stopRecord`, which falls back on it when the backend gives no path or fails.
    currentPath_ = path;
    print(QStringLiteral("RecordServiceDesktop: Starting recording to file: ") + path);
    try {
        co_await backend_->startFile(RecordSettings::file(), path);
    } catch (...) {
        if (alive)
            print(QStringLiteral("RecordServiceDesktop: Error starting recording: ") + errorText(std::current_exception()));
        throw;
    }
    // The service is gone, so neither the flag nor the timer may be touched.
    if (!alive)
        co_return;
    isRecording_ = true;
    print(QStringLiteral("RecordServiceDesktop: Recording started successfully"));
    startLevelMonitoring();
}

QCoro::Task<std::optional<QString>> RecordServiceDesktop::stopRecord()
{
    if (!isRecording_)
        co_return std::nullopt;
    // Taken before the wait on the backend; each branch after it tests the guard before using a
    // member.
    const auto alive = scope_.guard();
    print(QStringLiteral("RecordServiceDesktop: Stopping recording"));
    // Levels and chunks end before the backend is asked to stop. The PCM stream itself stays open
    // until the next stream start or `dispose`.
    stopLevelMonitoring();
    QObject::disconnect(recorderSubscription_);
    QObject::disconnect(recorderErrors_);
    std::optional<QString> path;
    try {
        path = co_await backend_->stop();
    } catch (...) {
        // Read into a local before the guard is tested, as it needs no member.
        const QString error = errorText(std::current_exception());
        if (!alive)
            co_return std::nullopt;
        print(QStringLiteral("RecordServiceDesktop: Error stopping recording: ") + error);
        isRecording_ = false;
        // A file that never got written is no recording.
        if (!hasRecording(currentPath_))
            co_return std::nullopt;
        // The stop failed but the file holds audio, so the recording is still handed on.
        co_return QString(currentPath_);
    }
    if (!alive)
        co_return std::nullopt;
    isRecording_ = false;
    print(QStringLiteral("RecordServiceDesktop: Recording stopped, path: ") + path.value_or(QStringLiteral("null")));
    if (path)
        co_return path;
    co_return QString(currentPath_);
}

QCoro::Task<> RecordServiceDesktop::dispose()
{
    const auto alive = scope_.guard();
    // Returns at once when nothing is being recorded, so `dispose` also works on an idle service.
    co_await stopRecord();
    if (!alive)
        co_return;
    backend_->dispose();
    levelController_->close();
    if (pcmController_) {
        pcmController_->close();
        // Dropped so that a later `onData` makes a fresh stream instead of returning the closed
        // one.
        pcmController_.reset();
    }
    // Both starts throw from now on until `initialize` succeeds again.
    isInitialized_ = false;
}

void RecordServiceDesktop::startLevelMonitoring()
{
    // Keeps a single timer when a start follows another without a stop.
    stopLevelMonitoring();
    levelTimer_ = new QTimer(this);
    levelTimer_->setInterval(kLevelIntervalMs);
    connect(levelTimer_, &QTimer::timeout, this, &RecordServiceDesktop::reportLevel);
    levelTimer_->start();
}

void RecordServiceDesktop::stopLevelMonitoring()
{
    if (!levelTimer_)
        return;
    levelTimer_->stop();
    // Deferred because a listener to a level report may stop the recording while this timer's own
    // signal is still running.
    levelTimer_->deleteLater();
    levelTimer_ = nullptr;
}

void RecordServiceDesktop::reportLevel()
{
    // Also silences a tick that comes after `stopRecord` cleared the flag.
    if (!isRecording_)
        return;
    try {
        // No level from the backend means no report for this tick, not a zero.
        if (const std::optional<RecordAmplitude> level = backend_->amplitude())
            levelController_->add(*level);
    } catch (...) {
        // That tick reports nothing.
    }
}

std::unique_ptr<RecordServiceInterface> RecordServiceFactory::create()
{
    return std::make_unique<RecordServiceDesktop>(RecorderBackend::create());
}

}  // namespace app
