#pragma once
// A recording to a file with progress reports: the elapsed time and, where the recorder
// can read it, the level in dBFS (0 at full scale, negative below).
#include "app/core/lifetime_scope.h"
#include "app/core/services/record/recorder_backend.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QTimer;

namespace app {

class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    explicit VoiceRecorder(std::chrono::milliseconds interval, QObject *parent = nullptr);
    ~VoiceRecorder() override;
    // The file format of the next start (AAC at 44.1 kHz, 128 kbit/s unless set).
    void setSettings(RecordSettings settings) { m_settings = settings; }

    // AAC in MPEG-4 to `path`; throws AppException with the text to show.
    QCoro::Task<> start(QString path);
    // The file written; nothing when not recording or nothing was written.
    QCoro::Task<std::optional<QString>> stop();
    bool isRecording() const { return m_recording; }

    // 20 log10(current / max); nothing without a readable level.
    static std::optional<double> levelDb(double current, double max);

Q_SIGNALS:
    void progress(std::chrono::milliseconds elapsed, std::optional<double> levelDb);

private:
    void report();

    std::chrono::milliseconds m_interval;
    RecordSettings m_settings = RecordSettings::file();
    std::unique_ptr<RecorderBackend> m_backend;
    QTimer *m_timer;
    QElapsedTimer m_clock;
    QString m_path;
    bool m_recording = false;
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app
