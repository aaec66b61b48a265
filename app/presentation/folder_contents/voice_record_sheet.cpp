#include "app/presentation/folder_contents/voice_record_sheet.h"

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
#include "app/presentation/voice/voice_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace app {

namespace {

QLabel *noteLabel(const QString &text, int size, int weight, QRgb colour) { return folderLabel(text, size, weight, colour); }

account::Confirmation microphoneRequest()
{
    return {.title = QStringLiteral("需要麦克风权限"), .message = QStringLiteral("请在系统设置中开启麦克风权限以进行录音"),
            .confirmText = QStringLiteral("去设置")};
}

void openMicrophoneSettings()
{
#ifdef Q_OS_WIN
    QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:privacy-microphone")));
#endif
}

}  // namespace

// ---- meter ----

VoiceNoteMeter::VoiceNoteMeter(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(56);
    clear();
}

double VoiceNoteMeter::levelInput(std::optional<double> levelDb, std::chrono::milliseconds elapsed)
{
    if (levelDb)
        return std::clamp((*levelDb + 60.0) / 60.0, 0.0, 1.0);
    return double(elapsed.count() % 800) / 800.0;
}

void VoiceNoteMeter::push(std::optional<double> levelDb, std::chrono::milliseconds elapsed)
{
    m_level = 0.4 * m_level + 0.6 * levelInput(levelDb, elapsed);
    QRandomGenerator *random = QRandomGenerator::global();
    for (double &v : m_values)
        v = 0.55 * v + 0.45 * (m_level * (2 * random->generateDouble() + 0.05) + 0.08);
    update();
}

void VoiceNoteMeter::setRecording(bool recording)
{
    m_recording = recording;
    update();
}

void VoiceNoteMeter::clear()
{
    m_values = QList<double>(bars, 0.08);
    m_level = 0;
    update();
}

double VoiceNoteMeter::barHeight(int i) const
{
    if (!m_recording)
        return 4 + 20 * 0.08 * 0.08;
    return 4 + 20 * m_values.at(i) * std::clamp(m_level, 0.08, 1.0);
}

void VoiceNoteMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = QColor::fromRgba(ui::palette::primary);
    ink.setAlphaF(m_recording ? 0.8 : 0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const qreal total = bars * 8.0;
    const qreal left = (width() - total) / 2;
    for (int i = 0; i < bars; ++i) {
        const qreal h = std::min<qreal>(barHeight(i), height());
        p.drawRoundedRect(QRectF(left + i * 8 + 2, (height() - h) / 2, 4, h), 2, 2);
    }
}

// ---- sheet ----

VoiceRecordBottomSheet::VoiceRecordBottomSheet(Upload upload, EditUploadCubit *uploads, QWidget *parent)
    : QWidget(parent),
      m_upload(std::move(upload)),
      m_uploads(uploads),
      m_recorder(new VoiceRecorder(200ms, this)),
      m_player(std::make_unique<VoicePlayerService>()),
      m_main(new voice::GlyphButton(voice::Glyph::mic, QStringLiteral("录音"), 104)),
      m_time(noteLabel(QStringLiteral("00:00"), 20, 600, ui::palette::titleText)),
      m_meter(new VoiceNoteMeter),
      m_rerecord(new account::AccountButton(QStringLiteral("重新录制"), {.fill = QColor(0xF3, 0xF4, 0xF6),
                                                                      .text = QColor::fromRgba(ui::palette::primary),
                                                                      .radius = 22, .fontSize = 15})),
      m_submit(new account::AccountButton(QStringLiteral("提交"), account::AccountButton::primaryLook(15)))
{
    setObjectName(QStringLiteral("VoiceRecordBottomSheet"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // A voice note: AAC in MPEG-4, one channel, 16 kbit/s at 16 kHz.
    m_recorder->setSettings({RecordSettings::Encoding::aacLc, 16000, 1, 16000});

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 16, 24);
    column->setSpacing(16);
    auto *header = new QHBoxLayout;
    header->addWidget(noteLabel(QStringLiteral("添加音频"), 18, 600, ui::palette::titleText), 1);
    auto *close = new voice::GlyphButton(voice::Glyph::close, QStringLiteral("关闭"), 32);
    close->setLook(voice::Glyph::close, QColor(0xF0, 0xF1, 0xF4), QColor::fromRgba(ui::palette::textGrey));
    connect(close, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(m_main, 0, Qt::AlignHCenter);
    m_time->setAlignment(Qt::AlignCenter);
    column->addWidget(m_time);
    column->addWidget(m_meter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_rerecord->setFixedHeight(44);
    m_submit->setFixedHeight(44);
    buttons->addWidget(m_rerecord, 1);
    buttons->addWidget(m_submit, 1);
    column->addLayout(buttons);
    column->addStretch(1);

    connect(m_main, &QAbstractButton::clicked, this, &VoiceRecordBottomSheet::tapMain);
    connect(m_rerecord, &QPushButton::clicked, this, &VoiceRecordBottomSheet::rerecord);
    connect(m_submit, &QPushButton::clicked, this, &VoiceRecordBottomSheet::submit);
    connect(m_recorder, &VoiceRecorder::progress, this, &VoiceRecordBottomSheet::onProgress);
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

QString VoiceRecordBottomSheet::timeText() const
{
    return QStringLiteral("%1:%2").arg(m_seconds / 60, 2, 10, QLatin1Char('0')).arg(m_seconds % 60, 2, 10, QLatin1Char('0'));
}

void VoiceRecordBottomSheet::render()
{
    using voice::Glyph;
    const QColor blue = QColor::fromRgba(ui::palette::primary);
    const Glyph glyph = m_recording ? Glyph::stop : !m_path ? Glyph::mic : m_playing ? Glyph::pause : Glyph::play;
    m_main->setLook(glyph, blue, Qt::white);
    const QString name = m_recording ? QStringLiteral("停止") : !m_path ? QStringLiteral("录音") : m_playing ? QStringLiteral("暂停")
                                                                                                              : QStringLiteral("播放");
    m_main->setToolTip(name);
    m_main->setAccessibleName(name);
    m_time->setText(timeText());
    m_meter->setRecording(m_recording);
    m_rerecord->setEnabled(m_path.has_value());
    m_submit->setEnabled(m_path.has_value() && !m_submitting);
    m_submit->setBusy(m_submitting);
}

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
            ToastUtil::showError(QStringLiteral("录音失败: ") + text);
        co_return;
    }
    if (!self)
        co_return;
    m_recording = true;
    m_path = path;
    m_seconds = 0;
    render();
}

QCoro::Task<> VoiceRecordBottomSheet::stopRecording()
{
    QPointer<VoiceRecordBottomSheet> self = this;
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
    m_seconds = int(elapsed.count() / 1000);
    m_meter->push(levelDb, elapsed);
    render();
}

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
    m_meter->clear();
    render();
}

QCoro::Task<> VoiceRecordBottomSheet::submit()
{
    if (m_submitting)
        co_return;
    QPointer<VoiceRecordBottomSheet> self = this;
    if (m_recording) {
        co_await stopRecording();
        if (!self)
            co_return;
    }
    if (!m_path) {
        ToastUtil::show(QStringLiteral("请先录音"));
        co_return;
    }
    if (!QFileInfo::exists(*m_path)) {
        ToastUtil::show(QStringLiteral("录音文件不存在"));
        co_return;
    }
    m_submitting = true;
    render();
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
        ToastUtil::show(QStringLiteral("上传失败，请重试"));
}

void VoiceRecordBottomSheet::followUploads()
{
    if (!m_uploads || m_closing)
        return;
    const auto &s = m_uploads->state();
    if (s.uploadedFiles.isEmpty() || s.isUploading || s.error)
        return;
    m_closing = true;
    QPointer<VoiceRecordBottomSheet> self = this;
    QTimer::singleShot(100, this, [self] {
        if (!self)
            return;
        // The upload dialog sits over the sheet: it goes first.
        if (PageDialog *sheetDialog = PageDialog::of(self)) {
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
    if (m_finished)
        return;
    m_finished = true;
    if (result)
        Q_EMIT finished(*result);
    if (!PageDialog::pop(this, result ? QVariant(*result) : QVariant()))
        close();
}

void VoiceRecordBottomSheet::showAs(std::optional<QString> path, int seconds, bool recording)
{
    m_path = std::move(path);
    m_seconds = seconds;
    m_recording = recording;
    if (recording) {
        for (int i = 0; i < 12; ++i)
            m_meter->push(-12.0 - (i % 5) * 6, std::chrono::milliseconds(i * 200));
    }
    render();
}

}  // namespace app
