#pragma once
// The microphone for the rest of the app: a live PCM stream for speech
// recognition, or an AAC file, with a level report every 100 ms.

#include "app/core/lifetime_scope.h"
#include "app/core/services/record/record_amplitude.h"
#include "app/core/services/record/recorder_backend.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QTimer;

namespace app {

// A broadcast stream of PCM chunks; `done` once when it closes.
class PcmStream : public QObject {
    Q_OBJECT
public:
    bool isClosed() const { return closed_; }
    void add(const QByteArray &chunk);
    void addError(const QString &message);
    void close();

Q_SIGNALS:
    void data(const QByteArray &chunk);
    void error(const QString &message);
    void done();

private:
    bool closed_ = false;
};

// A broadcast stream of level reports; `done` once when it closes.
class AmplitudeStream : public QObject {
    Q_OBJECT
public:
    bool isClosed() const { return closed_; }
    void add(const RecordAmplitude &level);
    void close();

Q_SIGNALS:
    void amplitude(const app::RecordAmplitude &level);
    void done();

private:
    bool closed_ = false;
};

class RecordServiceInterface {
public:
    virtual ~RecordServiceInterface() = default;

    // True at once when initialised; else asks for the microphone.
    virtual QCoro::Task<bool> initialize() = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Subscribe after startRecordToStream, which replaces the stream.
    virtual std::shared_ptr<PcmStream> onData() = 0;
    virtual std::shared_ptr<AmplitudeStream> onAmplitude() = 0;
    // Both throw "录音服务未初始化" before a granted initialize.
    virtual QCoro::Task<> startRecordToStream() = 0;
    virtual QCoro::Task<> startRecordToFile(QString path) = 0;
    // The recorded file's path; nothing when not recording.
    virtual QCoro::Task<std::optional<QString>> stopRecord() = 0;
    virtual QCoro::Task<> dispose() = 0;
};

class RecordServiceDesktop : public QObject, public RecordServiceInterface {
    Q_OBJECT
public:
    explicit RecordServiceDesktop(std::unique_ptr<RecorderBackend> backend);
    ~RecordServiceDesktop() override;

    QCoro::Task<bool> initialize() override;
    QCoro::Task<bool> requestPermission() override;
    std::shared_ptr<PcmStream> onData() override;
    std::shared_ptr<AmplitudeStream> onAmplitude() override { return levelController_; }
    QCoro::Task<> startRecordToStream() override;
    QCoro::Task<> startRecordToFile(QString path) override;
    QCoro::Task<std::optional<QString>> stopRecord() override;
    QCoro::Task<> dispose() override;

    bool isInitialized() const { return isInitialized_; }
    bool isRecording() const { return isRecording_; }

    static constexpr int kLevelIntervalMs = 100;

private:
    void startLevelMonitoring();
    void stopLevelMonitoring();
    void reportLevel();

    std::unique_ptr<RecorderBackend> backend_;
    std::shared_ptr<PcmStream> pcmController_;
    std::shared_ptr<AmplitudeStream> levelController_ = std::make_shared<AmplitudeStream>();
    QTimer *levelTimer_ = nullptr;
    QMetaObject::Connection recorderSubscription_;
    QMetaObject::Connection recorderErrors_;
    bool isInitialized_ = false;
    bool isRecording_ = false;
    QString currentPath_;
    LifetimeScope scope_;  // last: ends first
};

class RecordServiceFactory {
public:
    // A new recorder over a new platform recorder (RecorderBackend::create).
    static std::unique_ptr<RecordServiceInterface> create();
};

}  // namespace app

Q_DECLARE_METATYPE(app::RecordAmplitude)
