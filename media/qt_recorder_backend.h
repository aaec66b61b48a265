#pragma once
// RecorderBackend over Qt Multimedia: one QAudioSource gives the PCM chunks,
// the levels and the audio of the encoded file. Nothing opens a device before start.

#include "app/core/services/record/recorder_backend.h"

#include <QPointer>

#include <memory>

class QAudioSource;
class QIODevice;

class QTimer;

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
    int peak_ = -1;   // largest |sample| read since the last query; -1: none read since
    int heard_ = -1;  // the level last reported; -1: nothing read yet
    // Reads the source on a beat too: Qt's PulseAudio source may signal readyRead once and
    // then never again (a sine source, for one), which left the levels and the file silent.
    QTimer *poll_ = nullptr;

    std::unique_ptr<AacFileWriter> file_;
    QString filePath_;
    bool fileFailed_ = false;
};

}  // namespace app
