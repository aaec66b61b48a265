#pragma once
// RecorderBackend over Qt Multimedia: one QAudioSource gives the PCM chunks,
// the levels and the audio of the encoded file. Nothing opens a device before start.

#include "app/core/services/record/recorder_backend.h"

#include <QPointer>

#include <memory>

class QAudioSource;
class QIODevice;

namespace app {

class AacFileWriter;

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

private:
    // Opens the microphone as 16-bit PCM; `forward` hands the chunks on.
    void openSource(int sampleRate, int channels, bool forward);
    void closeSource();
    void readSource();
    void closeFileRecorder();

    QAudioSource *source_ = nullptr;
    QPointer<QIODevice> sourceDevice_;
    bool forward_ = false;
    int peak_ = -1;  // largest |sample| since the last query; -1: nothing read yet

    std::unique_ptr<AacFileWriter> file_;
    QString filePath_;
    bool fileFailed_ = false;
};

}  // namespace app
