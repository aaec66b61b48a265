#pragma once
// Adding a voice sample: the sheet with its menu (a file or a recording), the recorder
// panel, and the upload dialog with its retry.
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QLabel;
class QStackedWidget;

namespace app {
class VoiceRecorder;
namespace account {
class AccountButton;
}
namespace voice {

class GlyphButton;
class RecorderPanel;

// The upload of one file, answering whether it worked.
using UploadFunction = std::function<QCoro::Task<bool>(QString)>;
// One upload attempt: (success, the message to show or none).
using UploadAttempt = std::function<QCoro::Task<std::pair<bool, std::optional<QString>>>(QString)>;

inline constexpr int kMinimumSeconds = 15;

// A sample file's whole seconds, measured from its headers; nothing when unknown.
QCoro::Task<std::optional<int>> measuredSeconds(QString path);
// Nothing when a sample of `seconds` (nothing: unknown) is long enough, else the refusal.
std::optional<QString> lengthRefusal(std::optional<int> seconds);
// "voice_record_<epoch ms>.m4a" in the temporary folder (the system's when that fails).
QString newRecordingPath();

class AddVoiceBottomSheet : public QWidget {
    Q_OBJECT
public:
    enum class Panel { menu, recorder };
    enum class RecorderLook { idle, recording, recorded, playing };

    explicit AddVoiceBottomSheet(UploadFunction upload, QWidget *parent = nullptr);
    ~AddVoiceBottomSheet() override;

    Panel panel() const { return m_panel; }
    RecorderLook recorderLook() const;
    void showRecorder();
    QCoro::Task<> pickAudioFile();
    QCoro::Task<> toggleRecorder();
    QCoro::Task<> rerecord();
    QCoro::Task<> submit();
    QString recordedPath() const { return m_path; }
    int recordedSeconds() const { return m_seconds; }
    RecorderPanel *recorder() const { return m_recorderPanel; }
    // For the gallery: the recorder as if it had recorded that long.
    void showRecorded(const QString &path, int seconds, bool recording);

Q_SIGNALS:
    void closeRequested();

private:
    QWidget *buildMenu();
    QWidget *buildRecorder();
    void renderRecorder();
    void onProgress(std::chrono::milliseconds elapsed, std::optional<double> levelDb);
    QCoro::Task<> startRecording();
    QCoro::Task<> stopRecording();
    void closeSheet();

    UploadFunction m_upload;
    Panel m_panel = Panel::menu;
    QStackedWidget *m_stack;
    RecorderPanel *m_recorderPanel = nullptr;
    VoiceRecorder *m_recorder;
    QString m_path;
    int m_seconds = 0;
    bool m_picking = false;
    bool m_submitting = false;
    bool m_playing = false;
    bool m_forceRecording = false;
};

// Shows the sheet over the window.
void showAddVoiceSheet(UploadFunction upload);

class UploadProgressDialog : public QWidget {
    Q_OBJECT
public:
    enum class Phase { uploading, done, failed };
    UploadProgressDialog(UploadAttempt attempt, QString file, QWidget *parent = nullptr);

    Phase phase() const { return m_phase; }
    bool lastSucceeded() const { return m_succeeded; }
    QCoro::Task<> run();
    // For the gallery.
    void showPhase(Phase phase, const QString &message = {});

private:
    UploadAttempt m_attempt;
    QString m_file;
    Phase m_phase = Phase::uploading;
    bool m_succeeded = false;
    QStackedWidget *m_stack;
    QLabel *m_failure;
};

// Shows the dialog (not closed by a press outside) and runs the upload; true when the
// last attempt succeeded, once the dialog has closed.
QCoro::Task<bool> showUploadDialog(UploadAttempt attempt, QString file);

}  // namespace voice
}  // namespace app
