/*
 * Lets the user add a voice sample from a file or a recording: the sheet checks its length and
 * passes the path to the caller's upload function, while a separate dialog runs an upload with
 * progress and retry. The recorder's state, m_playing, m_path and m_seconds decide what the sheet
 * shows, so handlers change those first and then call renderRecorder. The handlers are QCoro
 * coroutines, which start at once and go on when their Task is dropped, so the widget may be
 * destroyed while one waits. Those that touch members after a wait hold a QPointer and test it
 * first.
 */
#include "app/presentation/voice/add_voice_sheet.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/media/media_library.h"
#include "app/core/services/permission/permission_util.h"
#include "app/core/services/record/voice_recorder.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/services/voice_player/voice_player_service.h"
#include "app/core/utils/file_util.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/utils/text_limit.h"
#include "app/di/service_locator.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/voice/recorder_panel.h"
#include "app/presentation/voice/voice_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/icon_view.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace app::voice {

using namespace app::ui;
using namespace std::chrono_literals;

namespace {

QColor colourOf(QRgb v) { return QColor::fromRgba(v); }

// The page dialog draws no card of its own: each of these paints its white face.
void paintWhiteFace(QWidget *w)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colourOf(palette::white));
    w->setPalette(pal);
}

QLabel *sheetLabel(const QString &text, int size, int weight, QRgb colour, Qt::Alignment align = Qt::AlignCenter)
{
    auto *label = new QLabel(text);
    label->setFont(AppFonts::font(size, weight));
    label->setAlignment(align);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colourOf(colour));
    label->setPalette(pal);
    return label;
}

account::AccountButton *sheetButton(const QString &text, bool primary)
{
    auto *button = new account::AccountButton(
        text, primary ? account::AccountButton::primaryLook(14, ui::PrimaryLook::flat(ui::palette::primary, 8))
                      : account::AccountButton::Look{.fill = colourOf(palette::closeButtonFill),
                                                     .text = colourOf(palette::textGrey), .radius = 8, .fontSize = 14});
    button->setFixedHeight(40);
    return button;
}

// Both parameters are taken by value so that the coroutine frame owns them, as pickAudioFile has
// closed the sheet before this runs. Owning the function also keeps a lambda's captures alive,
// since a coroutine lambda reads them from its closure.
QCoro::Task<> runUpload(UploadFunction upload, QString file)
{
    co_await upload(file);
}

// Started without being awaited, so a playback error has no caller to reach and is shown here. The
// frame's shared pointer keeps the player alive until play finishes.
QCoro::Task<> playLocal(std::shared_ptr<VoicePlayerService> player, QString path)
{
    try {
        co_await player->play(QUrl::fromLocalFile(path).toString());
    } catch (...) {
        ToastUtil::showError(QStringLiteral("播放失败"));
    }
}

// The located player wins; without one, callers share a fallback that is remembered only weakly,
// so it lives as long as somebody holds it.
std::shared_ptr<VoicePlayerService> sharedPlayer()
{
    static std::weak_ptr<VoicePlayerService> own;
    if (auto located = serviceLocator().find<VoicePlayerService>())
        return located;
    auto player = own.lock();
    if (!player) {
        player = std::make_shared<VoicePlayerService>();
        own = player;
    }
    return player;
}

QString lengthRefusalText(const QString &n) { return QStringLiteral("音频时长需大于15秒（当前: ") + n + QStringLiteral("秒）"); }

}  // namespace

// The division drops the fraction: 14,999 ms gives 14, which lengthRefusal turns down, and 15,000
// ms gives 15, which passes. A missing, zero or negative duration counts as unknown, not as 0
// seconds.
QCoro::Task<std::optional<int>> measuredSeconds(QString path)
{
    const std::optional<std::chrono::milliseconds> length = co_await audioDuration(path);
    if (!length || length->count() <= 0)
        co_return std::nullopt;
    co_return static_cast<int>(length->count() / 1000);
}

// An unknown length is refused like a short one, with 未知 in place of the number; 15 itself is
// accepted.
std::optional<QString> lengthRefusal(std::optional<int> seconds)
{
    if (seconds && *seconds >= kMinimumSeconds)
        return std::nullopt;
    return lengthRefusalText(seconds ? QString::number(*seconds) : QStringLiteral("未知"));
}

QString newRecordingPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    // The millisecond stamp gives recordings started at different moments different names, so a
    // new one does not overwrite the last.
    return QDir(folder).filePath(QStringLiteral("voice_record_") + QString::number(QDateTime::currentMSecsSinceEpoch())
                                 + QStringLiteral(".m4a"));
}

// ---- AddVoiceBottomSheet

AddVoiceBottomSheet::AddVoiceBottomSheet(UploadFunction upload, QWidget *parent)
    : QWidget(parent), m_upload(std::move(upload)), m_stack(new QStackedWidget), m_recorder(new VoiceRecorder(200ms, this))
{
    setObjectName(QStringLiteral("AddVoiceBottomSheet"));
    paintWhiteFace(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);
    column->addLayout(sheetHeader(QStringLiteral("添加音频"), this, [this] { closeSheet(); }));
    // The order of these two calls fixes the stack indexes: 0 is the menu, 1 the recorder, which
    // showRecorder selects by number.
    m_stack->addWidget(buildMenu());
    m_stack->addWidget(buildRecorder());
    column->addWidget(m_stack, 1);
    // Connected after buildRecorder, because onProgress relies on the panel created there.
    connect(m_recorder, &VoiceRecorder::progress, this, &AddVoiceBottomSheet::onProgress);
}

// The player may be in use elsewhere too, so it is stopped only when this sheet's own playback is
// on.
AddVoiceBottomSheet::~AddVoiceBottomSheet()
{
    if (m_playing)
        sharedPlayer()->stop();
}

QWidget *AddVoiceBottomSheet::buildMenu()
{
    auto *menu = new QWidget;
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    const auto row = [&](const QString &name, const QString &title, const QString &subtitle, Glyph glyph) {
        auto *tile = new account::TapRow(colourOf(palette::fieldFill), 12);
        tile->setObjectName(name);
        tile->setLabel(title);
        auto *line = new QHBoxLayout(tile);
        line->setContentsMargins(16, 14, 16, 14);
        line->setSpacing(12);
        auto *badge = new GlyphButton(glyph, title, 40);
        badge->setLook(glyph, colourOf(palette::primary), colourOf(palette::white));
        // The badge is a button used as a picture: without focus it adds no second tab stop, and
        // being transparent to the mouse it lets presses reach the row under it.
        badge->setFocusPolicy(Qt::NoFocus);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(sheetLabel(title, 15, 600, palette::titleText, Qt::AlignLeft));
        texts->addWidget(sheetLabel(subtitle, 12, 400, palette::symbolGrey, Qt::AlignLeft));
        line->addLayout(texts, 1);
        column->addWidget(tile);
        return tile;
    };
    auto *upload = row(QStringLiteral("uploadFileRow"), QStringLiteral("上传音频文件"), QStringLiteral("从手机文件中选择音频上传"), Glyph::plus);
    auto *record = row(QStringLiteral("recordRow"), QStringLiteral("录制音频"), QStringLiteral("即刻录制并上传"), Glyph::mic);
    connect(upload, &account::TapRow::clicked, this, [this] { pickAudioFile(); });
    connect(record, &account::TapRow::clicked, this, &AddVoiceBottomSheet::showRecorder);
    column->addStretch();
    return menu;
}

QWidget *AddVoiceBottomSheet::buildRecorder()
{
    m_recorderPanel = new RecorderPanel;
    connect(m_recorderPanel, &RecorderPanel::mainTapped, this, [this] { toggleRecorder(); });
    connect(m_recorderPanel, &RecorderPanel::rerecordTapped, this, [this] { rerecord(); });
    connect(m_recorderPanel, &RecorderPanel::submitTapped, this, [this] { submit(); });
    renderRecorder();
    return m_recorderPanel;
}

// The look is worked out on each call, not stored, so it cannot drift from the recorder. The order
// matters: recording beats playing, and playing beats recorded, which would also match because
// m_path stays set during playback.
AddVoiceBottomSheet::RecorderLook AddVoiceBottomSheet::recorderLook() const
{
    if (m_recorder->isRecording() || m_forceRecording)
        return RecorderLook::recording;
    if (m_playing)
        return RecorderLook::playing;
    return m_path.isEmpty() ? RecorderLook::idle : RecorderLook::recorded;
}

void AddVoiceBottomSheet::renderRecorder()
{
    if (!m_recorderPanel)
        return;
    using Look = RecorderPanel::Look;
    const RecorderLook look = recorderLook();
    const Look shown = look == RecorderLook::recording ? Look::recording : look == RecorderLook::playing ? Look::playing
                                                      : look == RecorderLook::recorded            ? Look::recorded
                                                                                                  : Look::empty;
    const bool live = !m_submitting && (look == RecorderLook::recording || !m_path.isEmpty());
    m_recorderPanel->showState(shown, m_seconds, live, live, m_submitting);
}

void AddVoiceBottomSheet::showRecorder()
{
    m_panel = Panel::recorder;
    m_stack->setCurrentIndex(1);
    m_recorderPanel->mainButton()->setFocus();
}

// Imitates a finished or running recording without touching the recorder: m_forceRecording makes
// recorderLook answer recording, and six levels from -12 down to -17 dB fill the meter. rerecord
// clears the flag again.
void AddVoiceBottomSheet::showRecorded(const QString &path, int seconds, bool recording)
{
    showRecorder();
    m_path = path;
    m_seconds = seconds;
    m_forceRecording = recording;
    for (int i = 0; i < 6; ++i)
        m_recorderPanel->meter()->push(-12.0 - i, std::chrono::milliseconds(1000));
    renderRecorder();
}

void AddVoiceBottomSheet::closeSheet()
{
    if (!PageDialog::pop(this))
        Q_EMIT closeRequested();
}

// Picks one file, measures it, closes the sheet and starts the upload. m_picking spans both waits,
// so a second tap while the picker or the measuring is under way does nothing.
QCoro::Task<> AddVoiceBottomSheet::pickAudioFile()
{
    if (m_picking)
        co_return;
    m_picking = true;
    QPointer<AddVoiceBottomSheet> self(this);
    std::optional<FilePickerResult> picked;
    QString failure;
    try {
        const QStringList extensions{QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("wav"), QStringLiteral("mp3")};
        picked = co_await FileUtil::instance().pickFile(FileType::custom, false, extensions);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // A cancelled pick ends here silently; a thrown error shows a message. The flag is released on
    // this path too, or the row would stay dead.
    if (!failure.isEmpty() || !picked || picked->files.isEmpty()) {
        m_picking = false;
        if (!failure.isEmpty())
            ToastUtil::showError(QStringLiteral("选择文件失败: ") + failure);
        co_return;
    }
    const PlatformFile file = picked->files.first();
    const std::optional<int> seconds = co_await measuredSeconds(file.path);
    if (!self)
        co_return;
    m_picking = false;
    if (const auto refusal = lengthRefusal(seconds)) {
        ToastUtil::showError(*refusal);
        co_return;
    }
    // Copied to a local first, because closing may destroy the sheet and m_upload with it.
    const UploadFunction upload = m_upload;
    closeSheet();
    runUpload(upload, file.path);
}

QCoro::Task<> AddVoiceBottomSheet::toggleRecorder()
{
    switch (recorderLook()) {
    case RecorderLook::recording: co_await stopRecording(); break;
    case RecorderLook::idle: co_await startRecording(); break;
    case RecorderLook::recorded:
        // The flag goes up before rendering, since recorderLook reads it. Playback is not awaited,
        // so the next tap can come in as a pause.
        m_playing = true;
        renderRecorder();
        playLocal(sharedPlayer(), m_path);
        break;
    case RecorderLook::playing:
        m_playing = false;
        renderRecorder();
        co_await sharedPlayer()->pause();
        break;
    }
}

QCoro::Task<> AddVoiceBottomSheet::startRecording()
{
    QPointer<AddVoiceBottomSheet> self(this);
    // Starts as denied so that an error thrown by the request leaves it there and is handled as a
    // refusal.
    PermissionStatus status = PermissionStatus::denied;
    try {
        status = co_await PermissionUtil::checkAndRequestPermission(Permission::microphone, false);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!isGrantedOrLimited(status)) {
        co_await account::askConfirmation({.title = QStringLiteral("需要麦克风权限"),
                                           .message = QStringLiteral("请在系统设置中开启麦克风权限以进行录音"),
                                           .confirmText = QStringLiteral("去设置")});
        co_return;
    }
    // The path stays local: m_path is filled by stopRecording from what the recorder returns, and
    // until then isRecording gives the recording look.
    const QString path = newRecordingPath();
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
    m_path.clear();
    m_seconds = 0;
    m_recorderPanel->meter()->clear();
    renderRecorder();
}

QCoro::Task<> AddVoiceBottomSheet::stopRecording()
{
    QPointer<AddVoiceBottomSheet> self(this);
    const std::optional<QString> path = co_await m_recorder->stop();
    if (!self)
        co_return;
    // No path means there is nothing to play or submit: m_path becomes empty, so the render below
    // falls back to the idle look.
    m_path = path.value_or(QString());
    if (!path)
        ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::plainSnack(QStringLiteral("录音失败: ") + QStringLiteral("没有录到声音")));
    renderRecorder();
}

void AddVoiceBottomSheet::onProgress(std::chrono::milliseconds elapsed, std::optional<double> levelDb)
{
    m_seconds = static_cast<int>(elapsed.count() / 1000);
    m_recorderPanel->meter()->push(levelDb, elapsed);
    renderRecorder();
}

// Discards the take and returns to idle; a new recording needs another tap on the main button. The
// path of a running recording is ignored, and playback is stopped so that the old sound does not
// go on over an empty recorder.
QCoro::Task<> AddVoiceBottomSheet::rerecord()
{
    QPointer<AddVoiceBottomSheet> self(this);
    if (m_recorder->isRecording())
        co_await m_recorder->stop();
    if (!self)
        co_return;
    if (m_playing) {
        m_playing = false;
        sharedPlayer()->stop();
    }
    m_path.clear();
    m_seconds = 0;
    m_forceRecording = false;
    m_recorderPanel->meter()->clear();
    renderRecorder();
}

// Stops a running recording, checks the length, uploads, and closes the sheet only on success.
// After a refusal or failure m_path stays, so the same recording can be submitted again.
QCoro::Task<> AddVoiceBottomSheet::submit()
{
    if (m_submitting)
        co_return;
    QPointer<AddVoiceBottomSheet> self(this);
    if (m_recorder->isRecording()) {
        co_await stopRecording();
        if (!self)
            co_return;
    }
    // Also reached when stopRecording has just come back without a file, so this check must follow
    // it.
    if (m_path.isEmpty()) {
        ToastUtil::showError(QStringLiteral("请先选择或录制音频"));
        co_return;
    }
    m_submitting = true;
    renderRecorder();
    // A recording that reported no time is measured from its file.
    std::optional<int> seconds = m_seconds;
    // For example, 12 seconds are refused and 20 accepted without opening the file; 0 goes through
    // measuredSeconds, which may answer unknown and so lead to a refusal too.
    if (m_seconds < 1) {
        seconds = co_await measuredSeconds(m_path);
        if (!self)
            co_return;
    }
    if (const auto refusal = lengthRefusal(seconds)) {
        m_submitting = false;
        renderRecorder();
        ToastUtil::showError(*refusal);
        co_return;
    }
    // A local copy keeps the function and its captures alive through the wait, even if the sheet
    // is destroyed.
    const UploadFunction upload = m_upload;
    bool uploaded = false;
    QString failure;
    try {
        uploaded = co_await upload(m_path);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    m_submitting = false;
    renderRecorder();
    if (!failure.isEmpty()) {
        ToastUtil::showError(QStringLiteral("处理失败: ") + failure);
    } else if (uploaded) {
        ToastUtil::showSuccess(QStringLiteral("上传成功"));
        closeSheet();
    } else {
        ToastUtil::showError(QStringLiteral("上传失败，请重试"));
    }
}

void showAddVoiceSheet(UploadFunction upload)
{
    auto *sheet = new AddVoiceBottomSheet(std::move(upload));
    PlatformUtils::showPage(sheet, 420, 420, true, PageDialogForm::sheet);
}

// ---- UploadProgressDialog

UploadProgressDialog::UploadProgressDialog(UploadAttempt attempt, QString file, QWidget *parent)
    : QWidget(parent), m_attempt(std::move(attempt)), m_file(std::move(file)), m_stack(new QStackedWidget),
      m_failure(sheetLabel(QString(), 14, 400, palette::errorText))
{
    setObjectName(QStringLiteral("UploadProgressDialog"));
    paintWhiteFace(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(sheetLabel(QStringLiteral("上传进度"), 17, 600, palette::titleText));

    auto *uploading = new QWidget;
    auto *up = new QVBoxLayout(uploading);
    up->addStretch();
    up->addWidget(sheetLabel(QStringLiteral("正在上传文件..."), 14, 400, palette::textGrey));
    // An endless bar: a segment sliding along the track.
    class Endless : public QWidget {
    public:
        // A tick every 16 ms moves the phase by 2, so a full pass of 100 ticks takes about 1.6
        // seconds.
        Endless() { setFixedHeight(6); startTimer(16); }
    protected:
        void timerEvent(QTimerEvent *) override { m_phase = (m_phase + 2) % 200; update(); }
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colourOf(palette::progressTrack));
            p.drawRoundedRect(QRectF(rect()), 3, 3);
            const qreal w = width() * 0.3;
            // The segment enters from outside the left edge and leaves at the right. For a width
            // of 200, w is 60: phase 0 gives x = -60, phase 100 gives 70, the middle, and phase
            // 198 about 197.
            const qreal x = (width() + w) * m_phase / 200.0 - w;
            p.setClipRect(rect());
            p.setBrush(colourOf(palette::primary));
            p.drawRoundedRect(QRectF(x, 0, w, height()), 3, 3);
        }
    private:
        int m_phase = 0;
    };
    up->addWidget(new Endless);
    up->addStretch();
    // The pages are added in the order of Phase, because showPhase uses the enum value as the
    // stack index.
    m_stack->addWidget(uploading);

    auto *done = new QWidget;
    auto *dn = new QVBoxLayout(done);
    dn->addStretch();
    dn->addWidget(sheetLabel(QStringLiteral("上传完成！"), 16, 600, palette::successGreen));
    dn->addStretch();
    m_stack->addWidget(done);

    auto *failed = new QWidget;
    auto *fl = new QVBoxLayout(failed);
    fl->setSpacing(8);
    m_failure->setObjectName(QStringLiteral("uploadFailure"));
    fl->addWidget(m_failure);
    fl->addWidget(sheetLabel(QStringLiteral("可点击重试或关闭窗口"), 12, 400, palette::symbolGrey));
    fl->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *close = sheetButton(QStringLiteral("关闭"), false);
    close->setObjectName(QStringLiteral("uploadClose"));
    auto *retry = sheetButton(QStringLiteral("重试"), true);
    retry->setObjectName(QStringLiteral("uploadRetry"));
    // Closes with m_succeeded as the answer, which showUploadDialog turns into its result; after a
    // failed run it is false.
    connect(close, &QPushButton::clicked, this, [this] { PageDialog::pop(this, m_succeeded); });
    connect(retry, &QPushButton::clicked, this, [this] { run(); });
    buttons->addWidget(close, 1);
    buttons->addWidget(retry, 1);
    fl->addLayout(buttons);
    m_stack->addWidget(failed);
    column->addWidget(m_stack, 1);
}

void UploadProgressDialog::showPhase(Phase phase, const QString &message)
{
    m_phase = phase;
    // An attempt may fail without a message, and the default text keeps the label from being
    // blank. Beyond 40 characters the label is cut to at most 39 and an ellipsis.
    const QString text = message.isEmpty() ? QStringLiteral("上传失败，请重试") : message;
    // Two lines at most; the whole text stays in the tooltip.
    m_failure->setText(text.size() > 40 ? leftWhole(text, 39) + QStringLiteral("…") : text);
    m_failure->setToolTip(text);
    m_stack->setCurrentIndex(int(phase));
}

// Makes one attempt, both for the first start and for each retry with the same file. An exception
// becomes an ordinary failed outcome, so both kinds of failure end on the failed page.
QCoro::Task<> UploadProgressDialog::run()
{
    QPointer<UploadProgressDialog> self(this);
    showPhase(Phase::uploading);
    const UploadAttempt attempt = m_attempt;
    std::pair<bool, std::optional<QString>> outcome{false, std::nullopt};
    try {
        outcome = co_await attempt(m_file);
    } catch (...) {
        outcome = {false, errorText(std::current_exception())};
    }
    if (!self)
        co_return;
    m_succeeded = outcome.first;
    if (!outcome.first) {
        showPhase(Phase::failed, outcome.second.value_or(QString()));
        co_return;
    }
    showPhase(Phase::done);
    // The done page stays for 800 ms before the dialog closes with true. With this as context, Qt
    // drops the timer if the dialog is destroyed earlier.
    QTimer::singleShot(800, this, [this] { PageDialog::pop(this, true); });
}

QCoro::Task<bool> showUploadDialog(UploadAttempt attempt, QString file)
{
    auto *dialog = new UploadProgressDialog(std::move(attempt), std::move(file));
    // Begins before the dialog is shown and is not awaited, since showPage answers once the dialog
    // has closed and run is what closes it on success.
    dialog->run();
    const std::optional<QVariant> answer = co_await PlatformUtils::showPage(dialog, 340, 240, false);
    co_return answer && answer->toBool();
}

}  // namespace app::voice
