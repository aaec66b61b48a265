/*
 * Declares the sheet as a small state machine: the public coroutines are both the panel's slots
 * and callable directly, and the const getters expose the state they leave behind. The caller
 * supplies the upload as a callable and, separately, the cubit whose state tells the sheet when to
 * close.
 */
#pragma once
// Recording a voice note for a voice folder: record, listen, record again, submit through
// the folder page's upload; the sheet closes itself once the upload went through.
#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/presentation/voice/recorder_panel.h"

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class EditUploadCubit;
class VoicePlayerService;
class VoiceRecorder;
namespace account {
class AccountButton;
}
namespace voice {
class GlyphButton;
class RecorderPanel;
}

class VoiceRecordBottomSheet : public QWidget {
    Q_OBJECT
public:
    using Upload = std::function<QCoro::Task<bool>(QString)>;
    static constexpr int sheetHeight = 400;

    VoiceRecordBottomSheet(Upload upload, EditUploadCubit *uploads, QWidget *parent = nullptr);
    ~VoiceRecordBottomSheet() override;

    bool isRecording() const { return m_recording; }
    bool isPlaying() const { return m_playing; }
    bool isSubmitting() const { return m_submitting; }
    std::optional<QString> recordingPath() const { return m_path; }
    int elapsedSeconds() const { return m_seconds; }
    QString timeText() const;
    VoiceNoteMeter *meter() const;
    voice::GlyphButton *mainButton() const;
    account::AccountButton *rerecordButton() const;
    account::AccountButton *submitButton() const;

    QCoro::Task<> tapMain();
    QCoro::Task<> startRecording();
    QCoro::Task<> stopRecording();
    QCoro::Task<> rerecord();
    QCoro::Task<> submit();
    // For the gallery.
    void showAs(std::optional<QString> path, int seconds, bool recording);

Q_SIGNALS:
    // The sheet's result (true after an upload), once.
    void finished(bool result);

private:
    void render();
    void onProgress(std::chrono::milliseconds elapsed, std::optional<double> levelDb);
    void followUploads();
    void finish(std::optional<bool> result);

    Upload m_upload;
    // Guarded because the cubit belongs to others; when it is null the sheet does not close itself
    // after an upload.
    QPointer<EditUploadCubit> m_uploads;
    // A child of the sheet, deleted with it, unlike the player, which the unique_ptr owns.
    VoiceRecorder *m_recorder;
    std::unique_ptr<VoicePlayerService> m_player;
    voice::RecorderPanel *m_panel;
    // Already set while recording runs, so a value alone does not mean that the recording is
    // complete.
    std::optional<QString> m_path;
    int m_seconds = 0;
    bool m_recording = false;
    bool m_playing = false;
    bool m_submitting = false;
    // A successful upload was seen and the delayed close is scheduled.
    bool m_closing = false;
    // Set by the first finish(); later calls return at once.
    bool m_finished = false;
};

}  // namespace app
