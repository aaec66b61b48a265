#include "media/qt_recorder_backend.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/record/media_data.h"
#include "app/core/utils/signal_wait.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioInput>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

constexpr auto kStateTimeout = std::chrono::seconds(5);

QString noMicrophoneText() { return QStringLiteral("未找到可用的麦克风"); }
QString noAacText() { return QStringLiteral("此系统无法编码 AAC 音频，不能录制文件"); }
QString captureFailedText() { return QStringLiteral("麦克风录音出错"); }
QString emptyFileText() { return QStringLiteral("录音文件为空"); }
QString startTimeoutText() { return QStringLiteral("录音没有开始"); }

// The containers that hold AAC in the order we prefer them.
std::optional<QMediaFormat> aacFormat()
{
    for (const QMediaFormat::FileFormat container : {QMediaFormat::Mpeg4Audio, QMediaFormat::MPEG4}) {
        QMediaFormat format(container);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        if (format.isSupported(QMediaFormat::Encode))
            return format;
    }
    return std::nullopt;
}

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
    sourceDevice_ = source_->start();
    if (!sourceDevice_ || source_->error() != QAudio::NoError) {
        closeSource();
        throw BusinessException(noMicrophoneText());
    }
    connect(sourceDevice_, &QIODevice::readyRead, this, &QtRecorderBackend::readSource);
    connect(source_, &QAudioSource::stateChanged, this, [this] {
        if (source_ && forward_ && source_->error() != QAudio::NoError && source_->error() != QAudio::UnderrunError)
            Q_EMIT streamError(captureFailedText());
    });
}

void QtRecorderBackend::readSource()
{
    if (!sourceDevice_)
        return;
    const QByteArray data = sourceDevice_->readAll();
    if (data.isEmpty())
        return;
    const auto count = data.size() / qsizetype(sizeof(qint16));
    int peak = std::max(peak_, 0);
    for (qsizetype i = 0; i < count; ++i) {
        qint16 sample;
        std::memcpy(&sample, data.constData() + i * 2, sizeof sample);
        peak = std::max(peak, std::abs(int(sample)));
    }
    peak_ = peak;
    if (forward_)
        Q_EMIT chunk(data);
}

void QtRecorderBackend::closeSource()
{
    if (!source_)
        return;
    if (sourceDevice_)
        disconnect(sourceDevice_, nullptr, this, nullptr);
    source_->disconnect(this);
    source_->stop();
    delete source_;
    source_ = nullptr;
    sourceDevice_ = nullptr;
    peak_ = -1;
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
    const std::optional<QMediaFormat> format = aacFormat();
    if (!format)
        throw BusinessException(noAacText());
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        throw BusinessException(noMicrophoneText());

    // One capture pipeline for the whole process, built on first use and kept:
    // a pipeline built after an earlier one was torn down records headers only.
    static QMediaCaptureSession *session = nullptr;
    static QAudioInput *input = nullptr;
    static QMediaRecorder *shared = nullptr;
    if (!session) {
        session = new QMediaCaptureSession;
        input = new QAudioInput(device);
        shared = new QMediaRecorder;
        session->setAudioInput(input);
        session->setRecorder(shared);
    }
    if (shared->recorderState() != QMediaRecorder::StoppedState)
        throw BusinessException(captureFailedText());  // another recorder holds it
    input->setDevice(device);
    session_ = session;
    input_ = input;
    recorder_ = shared;
    recorder_->setMediaFormat(*format);
    recorder_->setAudioSampleRate(settings.sampleRate);
    recorder_->setAudioChannelCount(settings.channels);
    recorder_->setAudioBitRate(settings.bitRate);
    recorder_->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    recorder_->setOutputLocation(QUrl::fromLocalFile(path));

    connect(recorder_, &QMediaRecorder::recorderStateChanged, this, &QtRecorderBackend::fileRecorderEvent);
    connect(recorder_, &QMediaRecorder::errorOccurred, this, &QtRecorderBackend::fileRecorderEvent);
    QPointer<QMediaRecorder> recorder = recorder_;
    recorder->record();
    if (!co_await waitForFileState(QMediaRecorder::RecordingState))
        throw BusinessException(startTimeoutText());
    if (recorder->error() != QMediaRecorder::NoError) {
        const QString message = recorder->errorString();
        closeFileRecorder();
        throw BusinessException(message);
    }
    if (recorder->recorderState() != QMediaRecorder::RecordingState) {
        closeFileRecorder();
        throw BusinessException(startTimeoutText());
    }
    // Levels come from a capture of their own; the file does not report them.
    try {
        openSource(16000, 1, false);
    } catch (const AppException &) {
        // The file still records; its levels are missing.
    }
}

QCoro::Task<std::optional<QString>> QtRecorderBackend::stop()
{
    closeSource();
    if (!recorder_)
        co_return std::nullopt;
    QPointer<QMediaRecorder> recorder = recorder_;
    recorder->stop();
    if (!co_await waitForFileState(QMediaRecorder::StoppedState))
        co_return std::nullopt;
    const QString path = recorder->actualLocation().toLocalFile();
    const QString error = recorder->error() != QMediaRecorder::NoError ? recorder->errorString() : QString();
    closeFileRecorder();
    if (!error.isEmpty())
        throw BusinessException(error);
    if (path.isEmpty() || mp4MediaDataBytes(path) <= 0)
        throw BusinessException(emptyFileText());
    co_return path;
}

QCoro::Task<bool> QtRecorderBackend::waitForFileState(QMediaRecorder::RecorderState state)
{
    QPointer<QtRecorderBackend> self = this;
    QPointer<QMediaRecorder> recorder = recorder_;
    while (self && recorder && recorder->recorderState() != state && recorder->error() == QMediaRecorder::NoError) {
        if (!co_await waitForSignal(this, &QtRecorderBackend::fileRecorderEvent, kStateTimeout))
            break;
    }
    co_return self && recorder;
}

void QtRecorderBackend::closeFileRecorder()
{
    if (!recorder_)
        return;
    recorder_->disconnect(this);
    if (recorder_->recorderState() != QMediaRecorder::StoppedState)
        recorder_->stop();
    recorder_ = nullptr;
    input_ = nullptr;
    session_ = nullptr;
}

std::optional<RecordAmplitude> QtRecorderBackend::amplitude()
{
    if (!source_ || peak_ < 0)
        return std::nullopt;
    const RecordAmplitude level{double(peak_) / 32768.0, 1.0};
    peak_ = 0;
    return level;
}

void QtRecorderBackend::dispose()
{
    closeSource();
    closeFileRecorder();
}

}  // namespace app
