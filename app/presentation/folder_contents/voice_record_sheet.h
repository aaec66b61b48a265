#pragma once
// Recording a voice note for a voice folder: record, listen, record again, submit through
// the folder page's upload; the sheet closes itself once the upload went through.
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace app {

class EditUploadCubit;
class VoicePlayerService;
class VoiceRecorder;
namespace account {
class AccountButton;
}
namespace voice {
class GlyphButton;
}

// 24 bars following the smoothed input level.
class VoiceNoteMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int bars = 24;
    explicit VoiceNoteMeter(QWidget *parent = nullptr);

    // The level's input of one report: (dB + 60) / 60 clamped, or the 800 ms rise without a level.
    static double levelInput(std::optional<double> levelDb, std::chrono::milliseconds elapsed);
    void push(std::optional<double> levelDb, std::chrono::milliseconds elapsed);
    void setRecording(bool recording);
    void clear();
    double level() const { return m_level; }
    const QList<double> &values() const { return m_values; }
    // The drawn height of bar i.
    double barHeight(int i) const;
    QSize sizeHint() const override { return {bars * 8, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_values;
    double m_level = 0;
    bool m_recording = false;
};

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
    VoiceNoteMeter *meter() const { return m_meter; }
    voice::GlyphButton *mainButton() const { return m_main; }
    account::AccountButton *rerecordButton() const { return m_rerecord; }
    account::AccountButton *submitButton() const { return m_submit; }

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
    QPointer<EditUploadCubit> m_uploads;
    VoiceRecorder *m_recorder;
    std::unique_ptr<VoicePlayerService> m_player;
    voice::GlyphButton *m_main;
    QLabel *m_time;
    VoiceNoteMeter *m_meter;
    account::AccountButton *m_rerecord;
    account::AccountButton *m_submit;
    std::optional<QString> m_path;
    int m_seconds = 0;
    bool m_recording = false;
    bool m_playing = false;
    bool m_submitting = false;
    bool m_closing = false;
    bool m_finished = false;
};

}  // namespace app
