#pragma once
// Cloning a voice: one read-aloud recording with its live wave, uploaded as a new
// personal voice sample.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace app {

class ResourceRepository;
class VoiceRecorder;

namespace voice {

struct EditVoiceState {
    bool isRecording = false;
    bool isRecordingCompleted = false;
    bool isSaving = false;
    qint64 recordDuration = 0;  // ms
    std::optional<QString> error{};
    QList<double> waveSamples{};
    std::optional<QString> audioFilePath{};

    bool operator==(const EditVoiceState &) const = default;
};

class EditVoiceCubit : public Cubit<EditVoiceState> {
    Q_OBJECT
public:
    static constexpr double kQuietSample = 0.08;

    explicit EditVoiceCubit(std::shared_ptr<ResourceRepository> repository, QObject *parent = nullptr);
    ~EditVoiceCubit() override;

    // Throws the failure (also kept in `error`).
    QCoro::Task<> startRecording(int maxSamples);
    QCoro::Task<> stopRecording();
    // (true, none) once uploaded; else (false, the message).
    QCoro::Task<std::pair<bool, std::optional<QString>>> saveRecording();
    void close() override;

    // One progress report: the elapsed time and the level in dBFS when known.
    void onProgress(std::chrono::milliseconds elapsed, std::optional<double> levelDb);
    // Draws for the wave without a level; tests pin them.
    void setRandom(std::function<double()> random) { m_random = std::move(random); }

    // Bars for a screen `width` pixels wide.
    static int maxSamplesFor(int width);

private:
    std::shared_ptr<ResourceRepository> m_repository;
    VoiceRecorder *m_recorder = nullptr;
    std::function<double()> m_random;
    int m_waveLength = 0;
    qint64 m_elapsedMs = 0;
    QString m_path;
    LifetimeScope m_scope;  // last: ends first
};

// A new holder over the locator's repository.
EditVoiceCubit *makeEditVoiceCubit();

}  // namespace voice
}  // namespace app
