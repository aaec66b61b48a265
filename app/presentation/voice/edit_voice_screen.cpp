/*
 * Lays out the page for reading a text aloud, recording it and saving it as a cloned voice. Taps
 * go to the cubit, its changed signal calls render, and render sets the widgets from the state, so
 * the tap handlers do not update the controls themselves. These handlers are coroutines and can
 * outlast the page, so they hold QPointers to it and to the cubit. Destroying the page closes the
 * cubit.
 */
#include "app/presentation/voice/edit_voice_screen.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/presentation/voice/voice_widgets.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/navigation.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace app::voice {

using namespace app::ui;

namespace {

// fromRgba keeps the alpha byte of the palette value; the plain QColor(QRgb) constructor would
// ignore it and make the colour opaque.
QColor tone(QRgb v) { return QColor::fromRgba(v); }

QLabel *cloneLabel(const QString &text, int size, int weight, QRgb colour)
{
    auto *label = new QLabel(text);
    label->setFont(AppFonts::font(size, weight));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, tone(colour));
    label->setPalette(pal);
    return label;
}

// The big record control: start, stop, or a grey inert circle while saving.
class RecordControl : public QAbstractButton {
public:
    RecordControl()
    {
        setFixedSize(86, 86);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // Disabling the button while saving is what makes the grey circle inert; paintEvent only draws
    // it.
    void setMode(bool recording, bool saving)
    {
        m_recording = recording;
        m_saving = saving;
        const QString label = recording ? QStringLiteral("停止录音") : QStringLiteral("开始录音");
        setToolTip(label);
        setAccessibleName(label);
        setEnabled(!saving);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (m_saving) {
            const QRectF c(3, 3, 80, 80);
            p.setBrush(tone(palette::stateGrey));
            p.drawEllipse(c);
            paintGlyph(p, c.adjusted(24, 24, -24, -24), Glyph::mic, tone(palette::white));
            return;
        }
        // The sizes follow from the insets: a halo of 84 pixels, a disc of 84 - 18 = 66 and a
        // glyph of 66 - 36 = 30.
        const QRectF c(1, 1, 84, 84);
        QColor halo = tone(m_recording ? palette::error : palette::primary);
        halo.setAlphaF(0.15);
        p.setBrush(halo);
        p.drawEllipse(c);
        const QRectF inner = c.adjusted(9, 9, -9, -9);
        p.setBrush(tone(m_recording ? palette::error : palette::primary));
        p.drawEllipse(inner);
        paintGlyph(p, inner.adjusted(18, 18, -18, -18), m_recording ? Glyph::stop : Glyph::mic, tone(palette::white));
        if (showsFocusRing(this))
            paintFocusRing(p, c, 43);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isActivationKey(event))
            click();
        else
            QAbstractButton::keyPressEvent(event);
    }

private:
    bool m_recording = false;
    bool m_saving = false;
};

class RoundedBox : public QWidget {
public:
    RoundedBox(QRgb fill, qreal radius) : m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tone(m_fill));
        // The radius is capped at half the height, where the ends become half circles: radius 15
        // on a box 20 high is drawn as 10.
        p.drawRoundedRect(QRectF(rect()), std::min(m_radius, height() / 2.0), std::min(m_radius, height() / 2.0));
    }

private:
    QRgb m_fill;
    qreal m_radius;
};

// The save pill: a spinner while saving, inert while recording or saving.
class SavePill : public TextAction {
public:
    SavePill() : TextAction(QStringLiteral("保存")), m_spinner(new CircularProgress(16, 2, this))
    {
        setFont(AppFonts::font(13, 500));
        setFixedSize(60, 30);
        m_spinner->setColor(tone(palette::stateGrey));
        // Centres the 16-pixel spinner in the 60 by 30 pill: (60 - 16) / 2 = 22 and (30 - 16) / 2
        // = 7.
        m_spinner->move(22, 7);
        m_spinner->hide();
    }
    void setMode(bool recording, bool saving)
    {
        m_busy = recording || saving;
        m_spinner->setVisible(saving);
        setEnabled(!m_busy);
        setColour(tone(recording ? palette::symbolGrey : palette::reviewBlue));
        // Emptied while saving so that the label does not show together with the spinner.
        setText(saving ? QString() : QStringLiteral("保存"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = tone(m_busy ? palette::stateGrey : palette::white);
        fill.setAlphaF(0.5);
        p.setBrush(fill);
        p.setPen(QPen(tone(palette::barBorder), 0.8));
        // Inset by half a pixel so that the border, drawn centred on its path, is not cut at the
        // widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        // Qt allows one active painter per widget, so this one ends before the base class paints.
        p.end();
        TextAction::paintEvent(event);
    }

private:
    CircularProgress *m_spinner;
    bool m_busy = false;
};

}  // namespace

CloneWave::CloneWave(QWidget *parent) : QWidget(parent) { setFixedHeight(46); }

void CloneWave::setSamples(const QList<double> &samples)
{
    m_samples = samples;
    update();
}

// Six pixels a sample matches maxSamplesFor: 57 bars at a page width of 375 need 342 pixels, and
// the margins leave 343.
QSize CloneWave::sizeHint() const { return {int(m_samples.size()) * 6, 46}; }

void CloneWave::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tone(palette::cloneWave));
    const qreal total = m_samples.size() * 6.0;
    const qreal left = (width() - total) / 2;
    for (int i = 0; i < m_samples.size(); ++i) {
        // Heights run from 4 to 42, within the fixed 46. A quiet sample of 0.08 gives 0.08 x 38 +
        // 4, about 7, so silence is still visible.
        const qreal h = std::clamp(m_samples.at(i) * 38, 0.0, 38.0) + 4;
        // Each bar is 2 pixels wide, in the middle of its 6-pixel slot.
        p.drawRoundedRect(QRectF(left + i * 6 + 2, (height() - h) / 2, 2, h), 1, 1);
    }
}

QString EditVoiceScreen::sampleText()
{
    return QStringLiteral("我是个清冷矜持的实证主义者。虽然嘴上总在质疑，但行动上会为你提供最清醒的利弊评估。");
}

EditVoiceScreen::EditVoiceScreen(EditVoiceCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : makeEditVoiceCubit())
{
    setObjectName(QStringLiteral("EditVoiceScreen"));
    // A passed cubit is taken over, not borrowed: as a child of the screen it is deleted with it.
    m_cubit->setParent(this);
    auto *save = new SavePill;
    save->setObjectName(QStringLiteral("saveButton"));
    m_save = save;
    connect(save, &QAbstractButton::clicked, this, [this] { tapSave(); });

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CustomNavigationBar({.title = QStringLiteral("克隆声音"), .rightView = save,
                                               .backButtonType = BackButtonType::circle}));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 50, 16, 50);
    body->setSpacing(0);
    m_heading = cloneLabel(QStringLiteral("请大声朗读"), 20, 500, palette::titleText);
    m_heading->setFixedHeight(30);
    body->addWidget(m_heading);
    m_hint = new QWidget;
    m_hint->setFixedHeight(30);
    {
        auto *pill = new RoundedBox(palette::white, 15);
        auto *row = new QHBoxLayout(pill);
        row->setContentsMargins(12, 4, 12, 4);
        row->setSpacing(6);
        row->addWidget(new IconView(QStringLiteral("error_outline"), 16, tone(palette::cloneHint)));
        auto *text = cloneLabel(QStringLiteral("录音效果至少10秒才有更好的克隆效果～"), 13, 400, palette::titleText);
        // With wrapping off, the label asks for the full width of its text, and the pill between
        // the two stretches fits itself to that.
        text->setWordWrap(false);
        row->addWidget(text);
        auto *centre = new QHBoxLayout(m_hint);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addStretch();
        centre->addWidget(pill);
        centre->addStretch();
    }
    body->addWidget(m_hint);
    body->addSpacing(30);
    auto *box = new RoundedBox(palette::fieldFill, 24);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(20, 20, 20, 20);
    auto *text = cloneLabel(sampleText(), 16, 400, palette::titleText);
    text->setObjectName(QStringLiteral("sampleText"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    boxLayout->addWidget(text);
    body->addWidget(box);
    body->addStretch(1);
    m_time = cloneLabel(QStringLiteral("00:00"), 13, 400, palette::textGrey);
    m_time->setObjectName(QStringLiteral("cloneTime"));
    body->addWidget(m_time);
    body->addSpacing(20);
    m_wave = new CloneWave;
    body->addWidget(m_wave);
    body->addSpacing(20);
    auto *record = new RecordControl;
    record->setObjectName(QStringLiteral("recordButton"));
    m_record = record;
    connect(record, &QAbstractButton::clicked, this, [this] { tapRecord(); });
    body->addWidget(record, 0, Qt::AlignHCenter);
    column->addLayout(body, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CustomBgView(page, QStringLiteral("assets/images/page_bottom_bg.png"), tone(palette::pageBackgroundLight),
                                      BackgroundPosition::bottom));
    connect(m_cubit, &StateHolder::changed, this, &EditVoiceScreen::render);
    // The signal reports later changes, so the first look needs a call of its own.
    render();
}

EditVoiceScreen::~EditVoiceScreen()
{
    // As a child the cubit still exists here, because Qt deletes children after this body has run.
    // Closing now stops a recording in progress.
    if (m_cubit)
        m_cubit->close();
}

// isVisibleTo answers as if the screen itself were shown; isVisible would be false until the
// window appears.
QString EditVoiceScreen::headline() const { return m_hint->isVisibleTo(this) ? QStringLiteral("录音效果至少10秒才有更好的克隆效果～") : m_heading->text(); }

void EditVoiceScreen::render()
{
    if (!m_cubit)
        return;
    const EditVoiceState &s = m_cubit->state();
    // The hint replaces the heading for a finished take under 10 seconds: 9,999 ms shows it,
    // 10,000 does not. It only advises, as saving stays enabled.
    const bool tooShort = s.isRecordingCompleted && s.recordDuration < 10000;
    m_heading->setVisible(!tooShort);
    m_hint->setVisible(tooShort);
    // Time and wave stay on the page after stopping, because the duration remains until the next
    // start sets it to 0.
    const bool timed = s.isRecording || s.recordDuration != 0;
    m_time->setVisible(timed);
    m_wave->setVisible(timed);
    m_time->setText(minutesSeconds(s.recordDuration / 1000));
    m_wave->setSamples(s.waveSamples);
    // These casts rely on the constructor, which stores a RecordControl and a SavePill in the two
    // members.
    static_cast<RecordControl *>(m_record)->setMode(s.isRecording, s.isSaving);
    static_cast<SavePill *>(m_save)->setMode(s.isRecording, s.isSaving);
}

QCoro::Task<> EditVoiceScreen::tapRecord()
{
    QPointer<EditVoiceScreen> self(this);
    const QPointer<EditVoiceCubit> cubit = m_cubit;
    if (!cubit)
        co_return;
    if (cubit->state().isRecording) {
        try {
            co_await cubit->stopRecording();
        } catch (...) {
            // Kept in the state only.
        }
        co_return;
    }
    QString failure;
    // A refused microphone arrives as an exception too, so it is shown with the same prefix as a
    // failed start.
    try {
        co_await cubit->startRecording(EditVoiceCubit::maxSamplesFor(width()));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (self && !failure.isEmpty())
        ToastUtil::showError(QStringLiteral("录音失败: ") + failure);
}

QCoro::Task<> EditVoiceScreen::tapSave()
{
    QPointer<EditVoiceScreen> self(this);
    const QPointer<EditVoiceCubit> cubit = m_cubit;
    if (!cubit)
        co_return;
    // saveRecording answers with a message when there is no path or no file, so a tap before the
    // first recording ends in a toast.
    const std::pair<bool, std::optional<QString>> outcome = co_await cubit->saveRecording();
    if (!self)
        co_return;
    if (!outcome.first) {
        ToastUtil::showError(outcome.second.value_or(QStringLiteral("保存失败")));
        co_return;
    }
    Q_EMIT saved();
    // The page may stand in a dialog or on a route. When pop answers that it closed no dialog, the
    // router goes back instead.
    if (PageDialog::pop(this, true))
        co_return;
    if (AppRouter *router = AppRouter::root())
        router->pop();
}

}  // namespace app::voice
