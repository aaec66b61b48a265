#pragma once
// RecorderBackend over Qt Multimedia: QAudioSource for PCM and levels,
// QMediaRecorder for the encoded file. Nothing opens a device before start.

#include "app/core/services/record/recorder_backend.h"

#include <QMediaRecorder>
#include <QPointer>

class QAudioInput;
class QAudioSource;
class QIODevice;
class QMediaCaptureSession;

namespace app {

class QtRecorderBackend : public RecorderBackend {
    Q_OBJECT
public:
    explicit QtRecorderBackend(QObject *parent = nullptr);
    ~QtRecorderBackend() override;

    void startStream(const RecordSettings &settings) override;
    QCoro::Task<> startFile(RecordSettings settings, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    std::optional<RecordAmplitude> amplitude() override;
    void dispose() override;

Q_SIGNALS:
    // The file recorder changed state or failed.
    void fileRecorderEvent();

private:
    // Opens the microphone as 16-bit PCM; `forward` hands the chunks on.
    void openSource(int sampleRate, int channels, bool forward);
    void closeSource();
    void readSource();
    void closeFileRecorder();
    // Until the file recorder is in `state` or failed; false when it or this went away.
    QCoro::Task<bool> waitForFileState(QMediaRecorder::RecorderState state);

    QAudioSource *source_ = nullptr;
    QPointer<QIODevice> sourceDevice_;
    bool forward_ = false;
    int peak_ = -1;  // largest |sample| since the last query; -1: nothing read yet

    QMediaCaptureSession *session_ = nullptr;
    QAudioInput *input_ = nullptr;
    QMediaRecorder *recorder_ = nullptr;
};

}  // namespace app
