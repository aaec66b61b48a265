/*
 * Draws the recording controls and turns input levels into moving bars. The panel holds no
 * recording state of its own: showState() is told what to show, and presses go back out as
 * signals. Level reports do not pass through showState(); they reach the meter through push(), and
 * clear() puts it back to rest. The meter keeps a smoothed level and a list of bar values, which
 * paintEvent() turns into heights through barHeight().
 */
#include "app/presentation/voice/recorder_panel.h"

#include "app/presentation/voice/personal_voice_data.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/voice/voice_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

// ---- meter ----

VoiceNoteMeter::VoiceNoteMeter(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(56);
    clear();
}

// -60 dB and below give 0, 0 dB and above give 1, and -30 dB gives 0.5. Without a level the
// elapsed time stands in, so the bars still move: 1000 ms leaves 200 of 800 and gives 0.25.
double VoiceNoteMeter::levelInput(std::optional<double> levelDb, std::chrono::milliseconds elapsed)
{
    if (levelDb)
        return std::clamp((*levelDb + 60.0) / 60.0, 0.0, 1.0);
    return double(elapsed.count() % 800) / 800.0;
}

// Smooths twice: the level goes 60 % of the way to the new input, then each bar goes 45 % of the
// way to a random target scaled by that level. From rest, an input of 0.5 makes the level 0.3, and
// a draw of 0.5 then takes a bar from 0.08 to about 0.22. At level 0 the target is 0.08, the
// resting value that clear() sets.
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
    // The idle height is 4.128, the same as a cleared meter gives while recording, so the bars do
    // not jump when a recording starts from rest.
    if (!m_recording)
        return 4 + 20 * 0.08 * 0.08;
    // The highest target in push() is 2.13, at level 1, so a bar stays below 47 pixels and fits
    // the fixed height of 56.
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
    // A bar takes 8 pixels, 4 drawn and 2 free on either side, which makes 192 in total: a width
    // of 320 starts at 64. Below 192 this turns negative and both ends are cut alike.
    const qreal left = (width() - total) / 2;
    for (int i = 0; i < bars; ++i) {
        const qreal h = std::min<qreal>(barHeight(i), height());
        p.drawRoundedRect(QRectF(left + i * 8 + 2, (height() - h) / 2, 4, h), 2, 2);
    }
}

namespace voice {

namespace {

QLabel *panelLabel(const QString &text, int size, int weight)
{
    auto *label = new QLabel(text);
    label->setFont(ui::AppFonts::font(size, weight));
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(ui::palette::titleText));
    label->setPalette(pal);
    return label;
}

}  // namespace

RecorderPanel::RecorderPanel(QWidget *parent)
    : QWidget(parent),
      m_main(new GlyphButton(Glyph::mic, QStringLiteral("开始录音"), 104)),
      m_time(panelLabel(QStringLiteral("00:00"), 20, 600)),
      m_meter(new VoiceNoteMeter),
      m_rerecord(new account::AccountButton(QStringLiteral("重新录制"), {.fill = QColor::fromRgba(ui::palette::closeButtonFill),
                                                                      .text = QColor::fromRgba(ui::palette::primary),
                                                                      .radius = 22, .fontSize = 15,
                                                                      .icon = QStringLiteral("refresh")})),
      m_submit(new account::AccountButton(QStringLiteral("提交"), account::AccountButton::primaryLook(15, ui::PrimaryLook::flat(ui::palette::primary))))
{
    m_main->setObjectName(QStringLiteral("recordButton"));
    m_time->setObjectName(QStringLiteral("recordTime"));
    m_rerecord->setObjectName(QStringLiteral("rerecordButton"));
    m_submit->setObjectName(QStringLiteral("submitButton"));
    // The widgets were made without a parent; the layout hands them to the panel.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(m_main, 0, Qt::AlignHCenter);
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
    connect(m_main, &QAbstractButton::clicked, this, &RecorderPanel::mainTapped);
    connect(m_rerecord, &QPushButton::clicked, this, &RecorderPanel::rerecordTapped);
    connect(m_submit, &QPushButton::clicked, this, &RecorderPanel::submitTapped);
    // Gives the main button its colours and disables the two lower buttons before the first call
    // from outside.
    showState(Look::empty, 0, false, false, false);
}

void RecorderPanel::showState(Look look, int seconds, bool canRerecord, bool canSubmit, bool submitting)
{
    const Glyph glyph = look == Look::recording ? Glyph::stop : look == Look::playing ? Glyph::pause
                                              : look == Look::recorded               ? Glyph::play
                                                                                     : Glyph::mic;
    const QString label = look == Look::recording ? QStringLiteral("停止录音") : look == Look::playing ? QStringLiteral("暂停播放")
                                                : look == Look::recorded                         ? QStringLiteral("播放录音")
                                                                                                 : QStringLiteral("开始录音");
    m_main->setLook(glyph, QColor::fromRgba(ui::palette::primary), Qt::white);
    // The button draws just a glyph, so its tooltip and accessible name have to change along with
    // it.
    m_main->setToolTip(label);
    m_main->setAccessibleName(label);
    m_time->setText(minutesSeconds(seconds));
    m_meter->setRecording(look == Look::recording);
    m_rerecord->setEnabled(canRerecord);
    // Busy rather than disabled: it keeps the keyboard for a retry and refuses presses.
    m_submit->setEnabled(canSubmit || submitting);
    m_submit->setBusy(submitting);
}

// The returned layout has no parent: the caller must add it to a layout, which then gives its
// widgets their parent. `receiver` bounds the connection, so `close` is not called once that
// object is destroyed.
QHBoxLayout *sheetHeader(const QString &title, QWidget *receiver, std::function<void()> close)
{
    auto *header = new QHBoxLayout;
    // Balances the 32-pixel close button, which keeps the title from shifting left.
    header->addSpacing(32);
    header->addWidget(panelLabel(title, 17, 600), 1);
    auto *button = new GlyphButton(Glyph::close, QStringLiteral("关闭"), 32);
    button->setObjectName(QStringLiteral("sheetClose"));
    button->setLook(Glyph::close, QColor::fromRgba(ui::palette::closeButtonFill), QColor::fromRgba(ui::palette::closeSymbol));
    QObject::connect(button, &QAbstractButton::clicked, receiver, [close = std::move(close)] { close(); });
    header->addWidget(button);
    return header;
}

}  // namespace voice
}  // namespace app
