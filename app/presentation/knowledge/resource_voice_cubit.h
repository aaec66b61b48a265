#pragma once
// The voice note recorder of the resource configuration page: a new recorder per start,
// an m4a file in the temporary folder, 32 level bars and a one-second clock.
#include "app/core/cubit/base_cubit.h"
#include "app/core/services/record/record_service.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <random>

#include <qcoro/qcorotask.h>

namespace app {

struct ResourceVoiceState {
    static constexpr int kBars = 32;
    static constexpr double kRestingBar = 0.08;

    bool isRecording = false;
    bool isRecorded = false;
    std::optional<QString> recordedPath{};
    int recordDuration = 0;
    QList<double> waveSamples = QList<double>(kBars, kRestingBar);
    std::optional<QString> errorMessage{};
    bool operator==(const ResourceVoiceState &) const = default;
};

// "mm:ss", minutes not limited: 65 gives "01:05", 3600 "60:00".
QString formatRecordDuration(int seconds);

class ResourceVoiceCubit : public BaseCubit<ResourceVoiceState> {
    Q_OBJECT
public:
    using RecorderMaker = std::function<std::unique_ptr<RecordServiceInterface>()>;

    // `maker` none: RecordServiceFactory::create.
    explicit ResourceVoiceCubit(RecorderMaker maker = {});
    ~ResourceVoiceCubit() override;

    QCoro::Task<> startRecording();
    QCoro::Task<> stopRecording();
    QCoro::Task<> resetRecording();
    void reset();
    QString recordedPath() const { return state().recordedPath.value_or(QString()); }
    void close() override;

    // One report's new bars: each moves 45 % towards level x (2r + 0.05) + 0.08.
    void updateWave(double level);

private:
    void stopFeeds();
    void releaseRecorder();

    RecorderMaker m_maker;
    std::shared_ptr<RecordServiceInterface> m_recorder;
    QMetaObject::Connection m_levels;
    QTimer m_clock;
    QElapsedTimer m_started;
    std::mt19937 m_random{std::random_device{}()};
};

}  // namespace app
