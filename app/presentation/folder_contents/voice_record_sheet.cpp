/*
 * Lets the user record a voice note, play it back, drop it and upload it, on one panel whose look
 * is derived from a few flags. Panel taps start coroutines that change m_recording, m_playing,
 * m_path and m_submitting and then call render(), which passes them on to the panel. The sheet can
 * be deleted while a coroutine waits, so a coroutine that goes on using it holds a QPointer and
 * checks it after the await. Closing after an upload is driven by the EditUploadCubit's state, not
 * by submit().
 */
#include "app/presentation/folder_contents/voice_record_sheet.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/permission/permission_util.h"
#include "app/core/services/record/voice_recorder.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/services/voice_player/voice_player_service.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/folder_contents/folder_contents_views.h"
#include "app/presentation/voice/add_voice_sheet.h"
#include "app/presentation/voice/personal_voice_data.h"
#include "app/presentation/voice/recorder_panel.h"
#include "app/presentation/voice/voice_widgets.h"
#include "app/ui/kit/app_colors.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace app {

namespace {

account::Confirmation microphoneRequest()
{
    return {.title = QStringLiteral("需要麦克风权限"), .message = QStringLiteral("请在系统设置中开启麦克风权限以进行录音"),
            .confirmText = QStringLiteral("去设置")};
}

// Opens the Windows settings page for microphone privacy; on other platforms the body is empty and
// the call does nothing.
void openMicrophoneSettings()
{
#ifdef Q_OS_WIN
    QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:privacy-microphone")));
#endif
}

}  // namespace

// ---- sheet ----

VoiceRecordBottomSheet::VoiceRecordBottomSheet(Upload upload, EditUploadCubit *uploads, QWidget *parent)
    : QWidget(parent),
      m_upload(std::move(upload)),
      m_uploads(uploads),
      m_recorder(new VoiceRecorder(200ms, this)),
      m_player(std::make_unique<VoicePlayerService>()),
      m_panel(new voice::RecorderPanel)
{
    setObjectName(QStringLiteral("VoiceRecordBottomSheet"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // A voice note: AAC in MPEG-4, one channel, 16 kbit/s at 16 kHz.
    m_recorder->setSettings({RecordSettings::Encoding::aacLc, 16000, 1, 16000});

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);
    // Closing from the header carries no result, so finished is not emitted.
    column->addLayout(voice::sheetHeader(QStringLiteral("添加音频"), this, [this] { finish(std::nullopt); }));
    column->addWidget(m_panel, 1);

    connect(m_panel, &voice::RecorderPanel::mainTapped, this, &VoiceRecordBottomSheet::tapMain);
    connect(m_panel, &voice::RecorderPanel::rerecordTapped, this, &VoiceRecordBottomSheet::rerecord);
    connect(m_panel, &voice::RecorderPanel::submitTapped, this, &VoiceRecordBottomSheet::submit);
    connect(m_recorder, &VoiceRecorder::progress, this, &VoiceRecordBottomSheet::onProgress);
    // Catches playback that ends by itself. tapMain clears m_playing before it pauses, so a pause
    // asked for there finds the flag already down and is not rendered again.
    connect(m_player.get(), &VoicePlayerService::playingChanged, this, [this](bool playing) {
        if (!playing && m_playing) {
            m_playing = false;
            render();
        }
    });
    if (m_uploads)
        connect(m_uploads, &StateHolder::changed, this, &VoiceRecordBottomSheet::followUploads);
    render();
}

VoiceRecordBottomSheet::~VoiceRecordBottomSheet()
{
    // The recorder ends with the sheet (its file stays); a playing player stops without a
    // wait. One that never played is left alone: stopping would first open it.
    if (m_player->isPlaying())
        m_player->stop();
}

QString VoiceRecordBottomSheet::timeText() const { return voice::minutesSeconds(m_seconds); }

VoiceNoteMeter *VoiceRecordBottomSheet::meter() const { return m_panel->meter(); }
voice::GlyphButton *VoiceRecordBottomSheet::mainButton() const { return m_panel->mainButton(); }
account::AccountButton *VoiceRecordBottomSheet::rerecordButton() const { return m_panel->rerecordButton(); }
account::AccountButton *VoiceRecordBottomSheet::submitButton() const { return m_panel->submitButton(); }

void VoiceRecordBottomSheet::render()
{
    using Look = voice::RecorderPanel::Look;
    // The order matters: startRecording sets m_path as well as m_recording, so recording has to be
    // tested before the path.
    const Look look = m_recording ? Look::recording : !m_path ? Look::empty : m_playing ? Look::playing : Look::recorded;
    m_panel->showState(look, m_seconds, m_path.has_value(), m_path.has_value(), m_submitting);
}

// The tap's meaning follows the state: stop while recording, start when there is no path, pause
// while playing, otherwise play the file.
QCoro::Task<> VoiceRecordBottomSheet::tapMain()
{
    if (m_recording) {
        co_await stopRecording();
    } else if (!m_path) {
        co_await startRecording();
    } else if (m_playing) {
        m_playing = false;
        render();
        co_await m_player->pause();
    } else {
        QPointer<VoiceRecordBottomSheet> self = this;
        // Set before the await, so a second tap while the player is still starting goes to the
        // pause branch.
        m_playing = true;
        render();
        const QString url = QUrl::fromLocalFile(*m_path).toString();
        try {
            co_await m_player->play(url);  // from the start each time
        } catch (...) {
            if (self) {
                m_playing = false;
                render();
                ToastUtil::showError(QStringLiteral("播放失败"));
            }
        }
    }
}

QCoro::Task<> VoiceRecordBottomSheet::startRecording()
{
    QPointer<VoiceRecordBottomSheet> self = this;
    // A check that throws leaves this at denied and so leads to the same prompt as a refusal.
    PermissionStatus status = PermissionStatus::denied;
    try {
        status = co_await PermissionUtil::checkAndRequestPermission(Permission::microphone, false);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!isGrantedOrLimited(status)) {
        const account::Confirmation ask = microphoneRequest();
        const bool toSettings = co_await account::askConfirmation(ask);
        // Nothing from here on touches the sheet, so self needs no further check. Recording does
        // not resume by itself: the user taps again after granting access.
        if (toSettings)
            openMicrophoneSettings();
        co_return;
    }
    const QString path = voice::newRecordingPath();
    try {
        co_await m_recorder->start(path);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self)
            ui::SnackBar::showIn(ui::snackBarPageOf(self), ui::plainSnack(QStringLiteral("录音失败: ") + text));
        co_return;
    }
    if (!self)
        co_return;
    // The state changes only once the recorder has started, so a failed start leaves the earlier
    // look and path as they were.
    m_recording = true;
    m_path = path;
    m_seconds = 0;
    render();
}

QCoro::Task<> VoiceRecordBottomSheet::stopRecording()
{
    QPointer<VoiceRecordBottomSheet> self = this;
    // Kept as a fallback from before the await: if stop() yields no path, the one given to start()
    // stays in use.
    const std::optional<QString> started = m_path;
    const std::optional<QString> written = co_await m_recorder->stop();
    if (!self)
        co_return;
    m_recording = false;
    m_path = written ? written : started;
    render();
}

void VoiceRecordBottomSheet::onProgress(std::chrono::milliseconds elapsed, std::optional<double> levelDb)
{
    // Whole seconds, rounded down: 1999 ms still counts as 1.
    m_seconds = int(elapsed.count() / 1000);
    meter()->push(levelDb, elapsed);
    render();
}

// Goes back to the empty state without starting a new recording; the next main tap does that. A
// running recording is stopped first, because stopRecording sets m_path when it completes and
// would undo the reset.
QCoro::Task<> VoiceRecordBottomSheet::rerecord()
{
    QPointer<VoiceRecordBottomSheet> self = this;
    if (m_recording)
        co_await stopRecording();
    if (!self)
        co_return;
    if (m_playing)
        m_player->stop();
    m_path.reset();
    m_seconds = 0;
    m_playing = false;
    meter()->clear();
    render();
}

QCoro::Task<> VoiceRecordBottomSheet::submit()
{
    // A second tap during an upload is ignored; the flag drops again when the upload returns, so a
    // failed one can be retried.
    if (m_submitting)
        co_return;
    QPointer<VoiceRecordBottomSheet> self = this;
    if (m_recording) {
        co_await stopRecording();
        if (!self)
            co_return;
    }
    if (!m_path) {
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::plainSnack(QStringLiteral("请先录音")));
        co_return;
    }
    if (!QFileInfo::exists(*m_path)) {
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::plainSnack(QStringLiteral("录音文件不存在")));
        co_return;
    }
    m_submitting = true;
    render();
    // Callable and path are copied into the coroutine frame, since the sheet and its members may
    // be destroyed during the upload. An empty callable leaves uploaded false and ends in the
    // failure message.
    const Upload upload = m_upload;
    const QString file = *m_path;
    bool uploaded = false;
    if (upload)
        uploaded = co_await upload(file);
    if (!self)
        co_return;
    m_submitting = false;
    render();
    if (!uploaded)
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::plainSnack(QStringLiteral("上传失败，请重试")));
}

void VoiceRecordBottomSheet::followUploads()
{
    if (!m_uploads || m_closing)
        return;
    const auto &s = m_uploads->state();
    // Success means at least one uploaded file, nothing in progress and no error. m_closing lets
    // only the first such state start the timer, however often the cubit reports a change.
    if (s.uploadedFiles.isEmpty() || s.isUploading || s.error)
        return;
    m_closing = true;
    QPointer<VoiceRecordBottomSheet> self = this;
    QTimer::singleShot(100, this, [self] {
        if (!self)
            return;
        // The upload dialog sits over the sheet: it goes first.
        if (PageDialog *sheetDialog = PageDialog::of(self)) {
            // The upload dialog is looked for among the direct children of the sheet dialog's
            // parent and recognised by its page's object name, so that name has to stay in step
            // with this string.
            const QList<PageDialog *> dialogs = sheetDialog->parentWidget()->findChildren<PageDialog *>(Qt::FindDirectChildrenOnly);
            for (PageDialog *d : dialogs) {
                if (d != sheetDialog && d->page() && d->page()->objectName() == QStringLiteral("EditUploadDialog"))
                    d->finish(std::nullopt);
            }
        }
        self->finish(true);
    });
}

void VoiceRecordBottomSheet::finish(std::optional<bool> result)
{
    // The header's close and the delayed close after an upload can both arrive here; only the
    // first one counts.
    if (m_finished)
        return;
    m_finished = true;
    if (result)
        Q_EMIT finished(*result);
    // When no page dialog is popped, the widget closes itself.
    if (!PageDialog::pop(this, result ? QVariant(*result) : QVariant()))
        close();
}

void VoiceRecordBottomSheet::showAs(std::optional<QString> path, int seconds, bool recording)
{
    m_path = std::move(path);
    m_seconds = seconds;
    m_recording = recording;
    if (recording) {
        // Twelve samples 200 ms apart, cycling through -12, -18, -24, -30 and -36 dB, fill the
        // meter without the recorder running.
        for (int i = 0; i < 12; ++i)
            meter()->push(-12.0 - (i % 5) * 6, std::chrono::milliseconds(i * 200));
    }
    render();
}

}  // namespace app
