/*
 * Records one voice sample, turns progress reports into a scrolling wave of bars and uploads the
 * finished file, publishing each step as a new EditVoiceState. startRecording comes first, as it
 * creates the recorder and the path that stopRecording and saveRecording use. The coroutines take
 * a guard from m_scope and test it after a wait, because the cubit may be destroyed meanwhile.
 */
#include "app/presentation/voice/edit_voice_cubit.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/permission/permission_util.h"
#include "app/core/services/record/voice_recorder.h"
#include "app/data/repositories/resource_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/voice/add_voice_sheet.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace app::voice {

using namespace std::chrono_literals;

namespace {
QString micRefusedText() { return QStringLiteral("麦克风权限被拒绝，无法录音"); }
}  // namespace

EditVoiceCubit::EditVoiceCubit(std::shared_ptr<ResourceRepository> repository, QObject *parent)
    : Cubit(EditVoiceState{}, parent),
      m_repository(std::move(repository)),
      m_random([] { return QRandomGenerator::global()->generateDouble(); })
{
}

EditVoiceCubit::~EditVoiceCubit() { m_scope.end(); }

// Each bar takes 6 pixels of what 32 pixels of side margins leave: a width of 375 gives 343 / 6 =
// 57 bars, while 100 gives 20 and 1,000 gives 60, the limits.
int EditVoiceCubit::maxSamplesFor(int width) { return std::clamp((width - 32) / 6, 20, 60); }

QCoro::Task<> EditVoiceCubit::startRecording(int maxSamples)
{
    const auto alive = m_scope.guard();
    try {
        PermissionStatus status = co_await PermissionUtil::checkAndRequestPermission(Permission::microphone, false);
        if (!alive)
            co_return;
        // Thrown inside the try so that a refusal takes the same path as a failed start: noted in
        // the state, then passed on to the caller.
        if (!isGrantedOrLimited(status))
            throw BusinessException(micRefusedText());
        m_waveLength = maxSamples;
        m_elapsedMs = 0;
        // Made on first use and kept; connecting here, once, stops a second recording from getting
        // each report twice.
        if (!m_recorder) {
            m_recorder = new VoiceRecorder(200ms, this);
            connect(m_recorder, &VoiceRecorder::progress, this, &EditVoiceCubit::onProgress);
        }
        m_path = newRecordingPath();
        EditVoiceState s = state();
        s.isRecording = true;
        s.isRecordingCompleted = false;
        s.recordDuration = 0;
        s.waveSamples = QList<double>(maxSamples, kQuietSample);
        s.audioFilePath = m_path;
        emit(s);
        co_await m_recorder->start(m_path);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (alive) {
            EditVoiceState s = state();
            s.isRecording = false;
            s.error = errorText(failure);
            emit(s);
        }
        std::rethrow_exception(failure);
    }
}

void EditVoiceCubit::onProgress(std::chrono::milliseconds elapsed, std::optional<double> levelDb)
{
    m_elapsedMs = elapsed.count();
    // A level of -30 dBFS gives 0.5. Without a level the bar is random: mostly 0.2 to 0.5, quiet
    // in about a tenth of cases, and up to 1.0 in about a fifth.
    double sample = 0;
    if (levelDb) {
        // dBFS: 0 at full scale, -60 and below silent.
        sample = std::clamp((*levelDb + 60.0) / 60.0, 0.0, 1.0);
    } else {
        const double base = m_random() * 0.3;
        const double r = m_random();
        sample = r > 0.8 ? base + m_random() * 0.7 : r < 0.1 ? kQuietSample : base + 0.2;
    }
    EditVoiceState s = state();
    if (m_waveLength > 0) {
        QList<double> wave = s.waveSamples;
        // Fullness is tested before appending: a full wave drops its oldest bar and keeps its
        // length, and a shorter one is padded with quiet bars in front, so the newest stays last.
        const bool full = wave.size() >= m_waveLength;
        wave.append(sample);
        if (full)
            wave.removeFirst();
        while (wave.size() < m_waveLength)
            wave.prepend(kQuietSample);
        s.waveSamples = wave;
    }
    s.recordDuration = m_elapsedMs;
    emit(s);
}

QCoro::Task<> EditVoiceCubit::stopRecording()
{
    const auto alive = m_scope.guard();
    std::optional<QString> written;
    if (m_recorder)
        written = co_await m_recorder->stop();
    if (!alive)
        co_return;
    EditVoiceState s = state();
    s.isRecording = false;
    // Empty as well when no recorder was ever made. The error is published before the throw, so
    // listeners and the caller both learn of it.
    if (!written) {
        s.error = QStringLiteral("录音文件不存在");
        emit(s);
        throw BusinessException(*s.error);
    }
    s.isRecordingCompleted = true;
    s.audioFilePath = *written;
    emit(s);
}

QCoro::Task<std::pair<bool, std::optional<QString>>> EditVoiceCubit::saveRecording()
{
    using Outcome = std::pair<bool, std::optional<QString>>;
    const auto alive = m_scope.guard();
    const std::optional<QString> path = state().audioFilePath;
    if (!path)
        co_return Outcome{false, QStringLiteral("没有录音文件可保存")};
    if (!QFileInfo::exists(*path))
        co_return Outcome{false, QStringLiteral("录音文件不存在")};
    EditVoiceState saving = state();
    saving.isSaving = true;
    emit(saving);
    // The local pointer keeps the repository alive should the cubit be destroyed during the
    // upload.
    const std::shared_ptr<ResourceRepository> repository = m_repository;
    try {
        const Result<void> result = co_await repository->uploadPersonalVoice(*path);
        if (!alive)
            co_return Outcome{false, std::nullopt};
        // The state is read afresh, as it may have changed during the upload; reusing the earlier
        // copy would undo that.
        EditVoiceState done = state();
        done.isSaving = false;
        emit(done);
        if (result.isSuccess())
            co_return Outcome{true, std::nullopt};
        co_return Outcome{false, result.error().message};
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (!alive)
            co_return Outcome{false, std::nullopt};
        EditVoiceState done = state();
        done.isSaving = false;
        emit(done);
        co_return Outcome{false, QStringLiteral("保存失败: ") + text};
    }
}

void EditVoiceCubit::close()
{
    // Disconnected before stopping, so that a late report cannot reach onProgress and publish
    // another state.
    if (m_recorder) {
        disconnect(m_recorder, nullptr, this, nullptr);
        m_recorder->stop();
    }
    Cubit::close();
}

EditVoiceCubit *makeEditVoiceCubit()
{
    std::shared_ptr<ResourceRepository> repository;
    if (serviceLocator().isRegistered<ResourceRepository>())
        repository = serviceLocator().make<ResourceRepository>();
    else
        repository = std::make_shared<ResourceRepositoryImpl>();
    return new EditVoiceCubit(std::move(repository));
}

}  // namespace app::voice
