/*
 * Records the default microphone as 16-bit PCM, either as a stream of chunks or into an AAC file.
 * Both modes share one source, and starting one of them closes whatever ran before. readSource()
 * is where the audio passes through: called by readyRead and by the timer, it updates the peak,
 * emits the chunk when streaming and writes to file_ when one is set. stop() drains and closes the
 * source before it finishes the file, and amplitude() consumes the peak gathered since the last
 * query.
 */
#include "media/qt_recorder_backend.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/record/media_data.h"
#include "media/aac_file_writer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QDebug>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace app {

namespace {

QString noMicrophoneText() { return QStringLiteral("未找到可用的麦克风"); }
QString noAacText() { return QStringLiteral("此系统无法编码 AAC 音频，不能录制文件"); }
QString captureFailedText() { return QStringLiteral("麦克风录音出错"); }
QString emptyFileText() { return QStringLiteral("录音文件为空"); }

constexpr int kPollMs = 40;

}  // namespace

QtRecorderBackend::QtRecorderBackend(QObject *parent) : RecorderBackend(parent) {}

QtRecorderBackend::~QtRecorderBackend()
{
    dispose();
}

void QtRecorderBackend::openSource(int sampleRate, int channels, bool forward)
{
    closeSource();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        throw BusinessException(noMicrophoneText());
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    source_ = new QAudioSource(device, format, this);
    forward_ = forward;
    peak_ = -1;
    heard_ = -1;
    // start() without an argument returns a device that belongs to the source. It is therefore not
    // deleted here, and sourceDevice_ turns null by itself when the source goes.
    sourceDevice_ = source_->start();
    if (!sourceDevice_ || source_->error() != QAudio::NoError) {
        // Undoes the half-made source, so that a non-null source_ means one that started.
        closeSource();
        throw BusinessException(noMicrophoneText());
    }
    connect(sourceDevice_, &QIODevice::readyRead, this, &QtRecorderBackend::readSource);
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &QtRecorderBackend::readSource);
    poll_->start();
    connect(source_, &QAudioSource::stateChanged, this, [this] {
        // An underrun is not treated as a failure of the capture.
        if (source_ && forward_ && source_->error() != QAudio::NoError && source_->error() != QAudio::UnderrunError)
            Q_EMIT streamError(captureFailedText());
    });
}

void QtRecorderBackend::readSource()
{
    if (!sourceDevice_)
        return;
    const QByteArray data = sourceDevice_->readAll();
    // Returns before peak_ is touched, so -1 keeps meaning that nothing was read.
    if (data.isEmpty())
        return;
    const auto count = data.size() / qsizetype(sizeof(qint16));
    // Lifts -1 to 0, so a block of pure silence counts as a level of 0 and not as missing audio.
    int peak = std::max(peak_, 0);
    for (qsizetype i = 0; i < count; ++i) {
        qint16 sample;
        // Copied because the byte buffer need not be aligned for qint16. Widening to int before
        // abs() matters for -32768, whose magnitude 32768 does not fit in qint16.
        std::memcpy(&sample, data.constData() + i * 2, sizeof sample);
        peak = std::max(peak, std::abs(int(sample)));
    }
    peak_ = peak;
    if (forward_)
        Q_EMIT chunk(data);
    // After one failed write the rest is skipped, and stop() reports the failure.
    if (file_ && !fileFailed_ && !file_->write(data))
        fileFailed_ = true;
}

void QtRecorderBackend::closeSource()
{
    if (!source_)
        return;
    delete std::exchange(poll_, nullptr);
    if (sourceDevice_)
        disconnect(sourceDevice_, nullptr, this, nullptr);
    // Signals are cut before stop(), so stopping does not lead back into the handlers.
    source_->disconnect(this);
    source_->stop();
    delete source_;
    source_ = nullptr;
    sourceDevice_ = nullptr;
    peak_ = -1;
    heard_ = -1;
}

void QtRecorderBackend::startStream(const RecordSettings &settings)
{
    closeFileRecorder();
    openSource(settings.sampleRate, settings.channels, true);
}

QCoro::Task<> QtRecorderBackend::startFile(RecordSettings settings, QString path)
{
    closeSource();
    closeFileRecorder();
    if (!AacFileWriter::available())
        throw BusinessException(noAacText());
    auto file = std::make_unique<AacFileWriter>();
    if (const QString failure = file->open(path, settings.sampleRate, settings.channels, settings.bitRate);
        !failure.isEmpty()) {
        qWarning().noquote() << "recorder: cannot create" << path << failure;
        throw BusinessException(captureFailedText());
    }
    openSource(settings.sampleRate, settings.channels, false);  // throws without a microphone; `file` is dropped
    // Set once the microphone runs, so file_ is non-null just for a recording that really started.
    file_ = std::move(file);
    filePath_ = path;
    fileFailed_ = false;
    co_return;
}

QCoro::Task<std::optional<QString>> QtRecorderBackend::stop()
{
    if (!file_) {
        closeSource();
        co_return std::nullopt;
    }
    readSource();  // what the device still holds belongs to the file
    closeSource();
    // Moved to a local so that file_ is empty on each way out, exceptions included; a second
    // stop() then returns nullopt.
    const std::unique_ptr<AacFileWriter> file = std::move(file_);
    const QString path = filePath_;
    if (fileFailed_) {
        file->abandon();
        throw BusinessException(captureFailedText());
    }
    if (const QString failure = file->finish(); !failure.isEmpty()) {
        qWarning().noquote() << "recorder: cannot finish" << path << failure;
        throw BusinessException(captureFailedText());
    }
    if (mp4MediaDataBytes(path) <= 0)
        throw BusinessException(emptyFileText());
    co_return path;
}

void QtRecorderBackend::closeFileRecorder()
{
    if (std::unique_ptr<AacFileWriter> file = std::move(file_))
        file->abandon();
    fileFailed_ = false;
}

std::optional<RecordAmplitude> QtRecorderBackend::amplitude()
{
    if (!source_)
        return std::nullopt;
    // A source may hand its audio over in blocks far apart (seconds, for a sine source): a
    // query between two blocks reports the last audio heard, not a silence nobody made.
    if (peak_ >= 0)
        heard_ = std::exchange(peak_, -1);
    // Nothing has been read since the source was opened.
    if (heard_ < 0)
        return std::nullopt;
    // 32768 is full scale for 16-bit samples: a peak of 16384 gives 0.5, and a sample of -32768
    // gives exactly 1.0.
    return RecordAmplitude{double(heard_) / 32768.0, 1.0};
}

void QtRecorderBackend::dispose()
{
    closeSource();
    closeFileRecorder();
}

}  // namespace app
