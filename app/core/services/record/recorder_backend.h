#pragma once
// The platform's recorder behind RecordServiceDesktop: one microphone capture
// at a time, either raw PCM chunks or an encoded file, with a level query.

#include "app/core/services/record/record_amplitude.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

struct RecordSettings {
    enum class Encoding { pcm16, aacLc };
    Encoding encoding = Encoding::pcm16;
    int sampleRate = 16000;
    int channels = 1;
    int bitRate = 256000;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;

    static RecordSettings stream() { return {}; }
    static RecordSettings file() { return {Encoding::aacLc, 44100, 1, 128000}; }
};

// Failures are thrown as AppException with the text to show.
class RecorderBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Chunks arrive on `chunk` until stop().
    virtual void startStream(const RecordSettings &settings) = 0;
    virtual QCoro::Task<> startFile(RecordSettings settings, QString path) = 0;
    // The file written, if any.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // The level since the last query; nothing when it cannot be read.
    virtual std::optional<RecordAmplitude> amplitude() = 0;
    virtual void dispose() = 0;

    // What RecordServiceFactory gives each new recorder; empty restores the
    // Qt Multimedia one.
    using Maker = std::function<std::unique_ptr<RecorderBackend>()>;
    static std::unique_ptr<RecorderBackend> create();
    static void setMaker(Maker maker);

Q_SIGNALS:
    void chunk(const QByteArray &pcm);
    void streamError(const QString &message);
};

}  // namespace app
