/*
 * Shows the chat input (feature toggles, upload tiles, text field or hold-to-talk button, one
 * round action button) from the state of the input, upload and sign-in holders. A holder's change
 * lands in applyInput or applyUploads, and both call applyChrome, which sets which of the main
 * parts are visible. A hold runs beginHold, moveHold and endHold in that order, fed by mouse and
 * space events in eventFilter, which also paints the capsule, the hold button and the glow layer.
 * Free functions keep the rules for the action, the bar heights and the cancel area apart from the
 * widgets.
 */
#include "app/presentation/chat/input/chat_input.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/background.h"
#include "app/core/utils/keyboard_util.h"
#include "app/core/utils/text_controller.h"
#include "app/di/service_locator.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/scrolled_focus.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace app {

using ui::AppFonts;
using ui::KitIcons;
namespace palette = ui::palette;

namespace chatinput {

// One bar for each volume sample the input holder keeps. setBarTargets stores them in arrays of
// 30, so this must not grow beyond 30 without them.
constexpr int kBarCount = ChatInputCubit::volumeHistoryLength;
constexpr qreal kBarMin = 4;
constexpr qreal kBarMax = 32;
// In full-size pixels. At a quarter of the size it becomes 6.25, and the blur handles a sixteenth
// of the pixels.
constexpr qreal kGlowSigma = 25;
constexpr int kGlowScale = 4;  // the glow is blurred at a quarter of its size, then drawn smooth
constexpr QRgb kPillInk = 0xFF374151;
constexpr QRgb kTileBorder = 0xFFE5E7EB;
// Dark enough that white text on it over the white tile reads (5.7:1).
constexpr QRgb kTileVeil = 0x99000000;
constexpr QRgb kTrack = 0x1A000000;
constexpr QRgb kCapsule = 0xCCFFFFFF;

QString holdText() { return QStringLiteral("按住说话"); }
QString hintText() { return QStringLiteral("输入消息..."); }

// A feature pill: filled blue with white when on, plain dark grey otherwise.
class ChatInputPill : public QAbstractButton {
public:
    ChatInputPill(QString objectName, QString icon, QString label, QWidget *parent)
        : QAbstractButton(parent), m_icon(std::move(icon))
    {
        setObjectName(objectName);
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(AppFonts::font(12));
        // Reached by Tab but not by a click, so switching a feature with the mouse leaves the
        // keyboard in the text field.
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(ChatInputContent::kPillHeight);
    }
    QSize sizeHint() const override
    {
        // Left padding, icon, gap, label, right padding. The first three add up to 32, where
        // paintEvent starts the label; a label 24 wide makes a pill of 68.
        return {12 + 16 + 4 + fontMetrics().horizontalAdvance(text()) + 12, ChatInputContent::kPillHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const QColor ink = on ? QColor(Qt::white) : QColor::fromRgba(kPillInk);
        const QRectF box = rect();
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(palette::primary));
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        KitIcons::paint(p, QRectF(12, (height() - 16) / 2.0, 16, 16), m_icon, ink);
        p.setPen(ink);
        p.setFont(font());
        p.drawText(QRectF(32, 0, width() - 32 - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, box, box.height() / 2);
    }

private:
    QString m_icon;
};

// A 30 x 30 round tap area with a picture painted by its owner.
class ChatInputRoundButton : public QAbstractButton {
public:
    ChatInputRoundButton(QString objectName, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(objectName);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(ChatInputContent::kActionSize, ChatInputContent::kActionSize);
    }
    // Name, tooltip and picture change together, so one button can take the role of another action
    // without being made anew.
    void setLook(const QString &name, std::function<void(QPainter &, const QRectF &)> look)
    {
        setAccessibleName(name);
        setToolTip(name);
        m_look = std::move(look);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_look)
            m_look(p, rect());
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), 15);
    }

private:
    std::function<void(QPainter &, const QRectF &)> m_look;
};

void paintIcon(QPainter &p, const QRectF &box, qreal side, const QString &icon)
{
    KitIcons::paint(p, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), icon);
}

void paintStop(QPainter &p, const QRectF &box)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(palette::error));
    p.drawRoundedRect(box, 8, 8);
    p.setBrush(Qt::white);
    const QRectF icon(box.center() - QPointF(8, 8), QSizeF(16, 16));
    // Three pixels off each side of the 16-pixel slot leave a white 10 x 10 square as the stop
    // mark.
    p.drawRoundedRect(icon.adjusted(3, 3, -3, -3), 2, 2);
}

void paintRemoveBadge(QPainter &p, const QRectF &box)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(palette::error));
    p.drawEllipse(box);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = box.center();
    // The cross reaches a fifth of the width from the centre each way: 4 pixels, so 8 across, on
    // the 20-pixel badge.
    const qreal r = box.width() * 0.2;
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
}

// The glow's oval at breathing scale 1, blurred once per size: a separable box blur run
// three times comes within a few per cent of the Gaussian.
QImage blurredGlow(const QSizeF &oval)
{
    // Three sigmas of padding give the blur room to fade out inside the image. For a 288 x 480
    // oval: sigma 6.25, padding 19, so the image is 72 + 38 = 110 wide and 120 + 38 = 158 high.
    const qreal sigma = kGlowSigma / kGlowScale;
    const int pad = int(std::ceil(3 * sigma));
    const int w = std::max(1, int(std::ceil(oval.width() / kGlowScale))) + 2 * pad;
    const int h = std::max(1, int(std::ceil(oval.height() / kGlowScale))) + 2 * pad;
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The block ends the painter before the mask's pixels are read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(pad, pad, oval.width() / kGlowScale, oval.height() / kGlowScale));
    }
    std::vector<float> a(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        // Read line by line, since QImage may pad its lines; the float copy is packed, with w
        // values to a row.
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = line[x] / 255.0f;
    }
    // Three box blurs of width n have a variance of (n * n - 1) / 4. Setting that equal to sigma
    // squared gives n = sqrt(4 * sigma * sigma + 1), and the radius is (n - 1) / 2. For 6.25, n is
    // about 12.5 and r rounds to 6, a box of 13.
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    std::vector<float> tmp(a.size());
    // Blurs each row or each column with a running sum, so the cost per pixel does not grow with
    // the radius. Pixels beyond the edge count as zero, which the padding makes harmless.
    const auto pass = [&](bool horizontal) {
        const int lines = horizontal ? h : w;
        const int len = horizontal ? w : h;
        for (int l = 0; l < lines; ++l) {
            // Hides the direction: l picks the row or column and i runs along it.
            const auto at = [&](int i) -> float & {
                return horizontal ? a[size_t(l) * w + i] : a[size_t(i) * w + l];
            };
            float sum = 0;
            // The window around pixel 0, from -r to r; only its inner half lies in the image.
            for (int i = -r; i <= r; ++i)
                sum += (i >= 0 && i < len) ? at(i) : 0.0f;
            for (int i = 0; i < len; ++i) {
                (horizontal ? tmp[size_t(l) * w + i] : tmp[size_t(i) * w + l]) = sum / float(2 * r + 1);
                // The window moves one pixel on: the value at i - r leaves and the one at i + r +
                // 1 enters. Both are read from a, which this pass does not change because results
                // go to tmp.
                const int out = i - r;
                const int in = i + r + 1;
                sum += (in < len ? at(in) : 0.0f) - (out >= 0 ? at(out) : 0.0f);
            }
        }
        // The result becomes the input of the next pass, so after the loop below the final blur is
        // in a.
        a.swap(tmp);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const QColor blue(palette::primary);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The blurred coverage becomes the alpha of the primary colour, at most 70 per cent.
            // The clamp takes off the small drift that the running float sum can gather.
            const float alpha = std::clamp(a[size_t(y) * w + x], 0.0f, 1.0f) * 0.7f;
            line[x] = qPremultiply(qRgba(blue.red(), blue.green(), blue.blue(), int(alpha * 255 + 0.5f)));
        }
    }
    return out;
}

}  // namespace chatinput

using namespace chatinput;

// ---- pure rules ----

ChatInputAction chatInputAction(const ChatInputState &s, bool isStreaming, bool signedIn)
{
    // The order of the tests is the priority: a running answer can be stopped whatever else is
    // set, and voice mode offers the way back to the keyboard even when text is waiting.
    if (isStreaming)
        return ChatInputAction::stop;
    if (s.isVoiceMode && s.allowVoiceMode)
        return ChatInputAction::keyboard;
    // Blanks alone don't count as text: with only spaces typed the button falls through to voice,
    // or to none.
    if (!s.currentInput.trimmed().isEmpty())
        return ChatInputAction::send;
    // Without a sign-in there is no voice button, and an empty field then shows no action at all.
    if (s.showVoiceButton && s.allowVoiceMode && signedIn)
        return ChatInputAction::voice;
    return ChatInputAction::none;
}

// Keeps the newest samples at the right end and fills the bars before them with the minimum.
// Levels 0, 1 and 3 set the last three bars to 4, 16 and 32, the last one clamped down from 40.
QList<qreal> recordingBarHeights(const QList<double> &levels)
{
    QList<qreal> heights(kBarCount, kBarMin);
    const qsizetype n = std::min<qsizetype>(levels.size(), kBarCount);
    for (qsizetype i = 0; i < n; ++i) {
        // With more samples than bars this skips the oldest; with fewer, n is the whole list and
        // it starts at 0.
        const double level = levels.at(levels.size() - n + i);
        heights[kBarCount - n + i] = std::clamp(level * 12 + 4, kBarMin, kBarMax);
    }
    return heights;
}

// Tells whether letting go here would cancel. The left, right and lower edges are exact, while
// above the button there is a margin of kCancelAbovePx, so a slight upward drift still sends.
bool isOutsideHold(QPointF position, QSizeF size, qreal bottomInset)
{
    return position.x() < 0 || position.x() > size.width() || position.y() < -ChatInputContent::kCancelAbovePx
           || position.y() > size.height() + bottomInset;
}

// Matches parts of the lowercased kind, and the first match wins: "DOCX" gives the doc icon. An
// empty or unknown kind gives the generic one.
QString attachmentFileIcon(const QString &fileKind)
{
    const QString kind = fileKind.toLower();
    if (kind.contains(QLatin1String("pdf")))
        return QStringLiteral("chat_file_pdf");
    if (kind.contains(QLatin1String("word")) || kind.contains(QLatin1String("doc")))
        return QStringLiteral("chat_file_doc");
    if (kind.contains(QLatin1String("excel")) || kind.contains(QLatin1String("sheet")))
        return QStringLiteral("chat_file_table");
    if (kind.contains(QLatin1String("image")) || kind.contains(QLatin1String("jpg")))
        return QStringLiteral("chat_file_image");
    return QStringLiteral("chat_file_generic");
}

// Judges by the ending alone, without opening the file, so "A.JPG" passes. A file that then fails
// to load as a picture leaves the tile in its file view.
bool isPreviewFileName(const QString &fileName)
{
    static const QStringList endings = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                        QStringLiteral(".gif"), QStringLiteral(".webp")};
    return std::any_of(endings.begin(), endings.end(),
                       [&](const QString &e) { return fileName.endsWith(e, Qt::CaseInsensitive); });
}

// ---- RecordingBackgroundPainter ----

QRectF RecordingBackgroundPainter::glowOval(const QSizeF &size, qreal t)
{
    // Width and height both follow from b, which stops growing once the view is wider than about
    // 533. In a 400 x 160 box b is 240, and at t = 0.5 the oval is 288 x 480 around (200, 200), so
    // its top stands 40 above the box.
    const qreal b = std::min(0.6 * size.width(), 320.0);
    // Breathes between 0.95 and 1.05 of the plain size; t = 0.5 is the scale of 1 that the cached
    // blur is made for.
    const qreal s = 0.95 + 0.1 * t;
    const QPointF centre(size.width() / 2, size.height() + 40);
    const qreal w = 2 * 0.6 * b * s;
    const qreal h = 2 * b * s;
    return {centre.x() - w / 2, centre.y() - h / 2, w, h};
}

void RecordingBackgroundPainter::paint(QPainter &p, const QSizeF &size) const
{
    const QRectF oval = glowOval(size, m_t);
    const QRectF base = glowOval(size, 0.5);
    // The blurred oval is made once per size and only scaled as it breathes.
    static thread_local QSizeF cachedFor;
    // Holds one size at a time: a resized view makes the blur again, and two views of different
    // sizes that paint in turn would do so at each paint.
    static thread_local QImage cached;
    if (cachedFor != base.size() || cached.isNull()) {
        cached = blurredGlow(base.size());
        cachedFor = base.size();
    }
    // Between 0.95 and 1.05. Multiplied by kGlowScale it brings the small image back to full size:
    // 110 x 158 becomes 440 x 632 at scale 1, the 288 x 480 oval plus 76 of fade on each side.
    const qreal scale = oval.width() / base.width();
    const QSizeF drawn = QSizeF(cached.size()) * kGlowScale * scale;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(oval.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), cached);
    // The gradient's centre sits at the alignment (0, 1.3) of the oval's box; its radius is
    // 0.6 of the box's shorter side.
    QRadialGradient gradient(QPointF(oval.center().x(), oval.center().y() + 1.3 * oval.height() / 2),
                             0.6 * std::min(oval.width(), oval.height()));
    QColor blue(palette::primary);
    gradient.setColorAt(0, blue);
    blue.setAlphaF(0.9f);
    gradient.setColorAt(0.4, blue);
    blue.setAlphaF(0.7f);
    gradient.setColorAt(0.7, blue);
    blue.setAlphaF(0);
    gradient.setColorAt(1, blue);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawEllipse(oval);
    p.restore();
}

// ---- ChatInput ----

ChatInput::ChatInput(ChatInputCubit *input, ChatUploadCubit *upload, ChatInputArgs args, QWidget *parent)
    : QWidget(parent), m_content(new ChatInputContent(input, upload, std::move(args), this))
{
    setObjectName(QStringLiteral("chatInput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
}

ChatInput::~ChatInput() = default;

void ChatInput::setStreaming(bool streaming) { m_content->setStreaming(streaming); }

// ---- ChatInputContent ----

ChatInputContent::ChatInputContent(ChatInputCubit *input, ChatUploadCubit *upload, ChatInputArgs args, QWidget *parent)
    : QWidget(parent), m_input(input), m_upload(upload), m_args(std::move(args)), m_auth(m_args.auth)
{
    // An auth holder from the args wins; the locator is asked only when there is none, and the
    // view also works without either, as signed out.
    if (!m_auth && serviceLocator().isRegistered<AuthCubit>())
        m_auth = serviceLocator().find<AuthCubit>();
    setObjectName(QStringLiteral("chatInputContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(0);

    m_toggleRow = new QWidget(this);
    m_toggleRow->setObjectName(QStringLiteral("chatInputToggles"));
    auto *toggles = new QHBoxLayout(m_toggleRow);
    toggles->setContentsMargins(0, 0, 0, 8);
    toggles->setSpacing(kPillGap);
    // The order fixes each pill's index in m_pills, and applyInput reads them as 0 thinking, 1
    // network and 2 agent. Moving a row here means changing the indexes there.
    const struct {
        const char *name;
        const char *icon;
        QString label;
        void (ChatInputCubit::*toggle)();
    } pills[] = {
        {"toggleThinking", "assets/images/chat/input_think_icon.png", QStringLiteral("思考"), &ChatInputCubit::toggleThinking},
        {"toggleNetwork", "assets/images/chat/input_net_icon.png", QStringLiteral("联网"), &ChatInputCubit::toggleNetwork},
        {"toggleAgent", "assets/images/chat/input_trundlex_icon.png", QStringLiteral("Trundlex"), &ChatInputCubit::toggleAgent},
    };
    for (const auto &pill : pills) {
        auto *button = new ChatInputPill(QLatin1String(pill.name), QLatin1String(pill.icon), pill.label, m_toggleRow);
        // The pointer to member is copied into the slot, so one loop wires all the pills. The
        // click reaches the holder, and applyInput then sets the checked state from what the
        // holder publishes.
        connect(button, &QAbstractButton::clicked, this, [this, toggle = pill.toggle] {
            if (m_input)
                (m_input.data()->*toggle)();
        });
        toggles->addWidget(button);
        m_pills.append(button);
    }
    toggles->addStretch(1);
    column->addWidget(m_toggleRow);

    auto *strip = new QScrollArea(this);
    strip->setObjectName(QStringLiteral("chatInputFiles"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    // The tile's height, the 8 pixels by which its badge stands out at the top, and the 16 of the
    // row's lower margin.
    strip->setFixedHeight(kTileHeight + 8 + 16);
    strip->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below hands it to the scroll area, which owns it
    // from then on.
    m_stripRow = new QWidget;
    m_stripRow->setAutoFillBackground(false);
    m_stripLayout = new QHBoxLayout(m_stripRow);
    // Room for the badges, which stand out of their tiles' corners.
    m_stripLayout->setContentsMargins(0, 0, 0, 16);
    m_stripLayout->setSpacing(8);
    // Stays the last item: tiles are inserted before it and so keep to the left.
    m_stripLayout->addStretch(1);
    strip->setWidget(m_stripRow);
    m_strip = strip;
    m_strip->hide();
    column->addWidget(m_strip);

    m_capsule = new QWidget(this);
    m_capsule->setObjectName(QStringLiteral("chatInputCapsule"));
    // The capsule is a plain widget, so its background and its presses are handled in eventFilter.
    m_capsule->installEventFilter(this);
    auto *row = new QHBoxLayout(m_capsule);
    row->setContentsMargins(12, 9, 9, 9);
    row->setSpacing(8);
    auto *attach = new ChatInputRoundButton(QStringLiteral("chatInputAdd"), m_capsule);
    attach->setLook(QStringLiteral("添加附件"), [](QPainter &p, const QRectF &box) {
        paintIcon(p, box, 24, QStringLiteral("assets/images/chat/chat_input_add_icon.png"));
    });
    connect(attach, &QAbstractButton::clicked, this, [this] {
        if (m_args.onAddAttachment)
            m_args.onAddAttachment();
    });
    m_attach = attach;
    row->addWidget(attach);
    m_field = new QLineEdit(m_capsule);
    m_field->setObjectName(QStringLiteral("chatInputField"));
    // A message list scrolled by the conversation itself gives the keyboard back here.
    ui::markPageField(m_field);
    m_field->setPlaceholderText(hintText());
    m_field->setAccessibleName(hintText());
    m_field->setFrame(false);
    m_field->setFont(AppFonts::font(15));
    m_field->setFixedHeight(kActionSize);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #13161F; }"));
    row->addWidget(m_field, 1);
    m_hold = new QWidget(m_capsule);
    m_hold->setObjectName(QStringLiteral("chatInputHold"));
    m_hold->setAccessibleName(holdText());
    m_hold->setToolTip(QStringLiteral("按住说话，上移取消"));
    m_hold->setFocusPolicy(Qt::TabFocus);
    m_hold->setCursor(Qt::PointingHandCursor);
    m_hold->setFixedHeight(kActionSize);
    // Also a plain widget: without this filter it would neither paint its label nor take a hold.
    m_hold->installEventFilter(this);
    m_hold->hide();
    row->addWidget(m_hold, 1);
    auto *action = new ChatInputRoundButton(QStringLiteral("chatInputAction"), m_capsule);
    connect(action, &QAbstractButton::clicked, this, [this] { onActionTap(); });
    m_actionButton = action;
    row->addWidget(action);
    column->addWidget(m_capsule);
    ui::pressesReachField(m_capsule, m_field);

    m_breathingAnimation = new QVariantAnimation(this);
    m_breathingAnimation->setStartValue(0.0);
    m_breathingAnimation->setEndValue(1.0);
    m_breathingAnimation->setDuration(kBreathingMs);
    m_breathingAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_breathingAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Skips ticks that the painter would not show differently.
        const RecordingBackgroundPainter next(v.toReal());
        if (!next.shouldRepaint(RecordingBackgroundPainter(m_breathing)))
            return;
        m_breathing = next.t();
        if (m_recording)
            repaintHold();
    });
    // Forward and back for the life of the view; it runs only while the overlay shows.
    connect(m_breathingAnimation, &QVariantAnimation::finished, this, [this] {
        // finished comes only when a run reaches its end, not after stop, so ending a recording
        // does not set the breathing going again.
        m_breathingAnimation->setDirection(m_breathingAnimation->direction() == QAbstractAnimation::Forward
                                               ? QAbstractAnimation::Backward
                                               : QAbstractAnimation::Forward);
        if (m_recording)
            m_breathingAnimation->start();
    });
    m_entranceAnimation = new QVariantAnimation(this);
    m_entranceAnimation->setStartValue(0.8);
    m_entranceAnimation->setEndValue(1.0);
    m_entranceAnimation->setDuration(kEntranceMs);
    connect(m_entranceAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_entrance = v.toReal();
        repaintHold();
    });
    m_barAnimation = new QVariantAnimation(this);
    m_barAnimation->setStartValue(0.0);
    m_barAnimation->setEndValue(1.0);
    m_barAnimation->setDuration(kBarAnimationMs);
    connect(m_barAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_barProgress = v.toReal();
        repaintHold();
    });
    m_barFrom.fill(kBarMin);
    m_barTo.fill(kBarMin);

    if (m_input) {
        TextController *text = m_input->textController();
        m_field->setText(text->text());
        connect(text, &TextController::textChanged, this, [this](const QString &value) {
            // Typed text comes back from the controller as an echo. Setting it again would move
            // the cursor to the end, so equal text is left alone.
            if (value == m_field->text())
                return;
            // Marks the change as the controller's own, so the field's textChanged below does not
            // write it back.
            m_applyingText = true;
            m_field->setText(value);
            m_applyingText = false;
        });
        connect(m_field, &QLineEdit::textChanged, this, [this](const QString &value) {
            if (!m_applyingText && m_input)
                m_input->textController()->setText(value);
        });
        connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
        connect(m_input, &StateHolder::changed, this, &ChatInputContent::applyInput);
    }
    if (m_upload)
        connect(m_upload, &StateHolder::changed, this, &ChatInputContent::applyUploads);
    if (m_auth)
        connect(m_auth.get(), &StateHolder::changed, this, &ChatInputContent::applyInput);
    // Uploads first: without an input holder applyInput returns at once, and the applyChrome call
    // inside applyUploads is then what sets the first visibility.
    applyUploads();
    applyInput();
}

ChatInputContent::~ChatInputContent()
{
    // A child of the window, not of this view, so nothing else would remove it when the view goes.
    delete m_glow;
    m_breathingAnimation->stop();
    m_entranceAnimation->stop();
    m_barAnimation->stop();
}

// Null for an index out of range.
QWidget *ChatInputContent::pill(int index) const { return m_pills.value(index); }

// Without an auth holder this is false, which hides the attach button and the voice action.
bool ChatInputContent::signedIn() const { return m_auth && m_auth->state().status == AuthStatus::authenticated; }

// An unchanged value returns early, so it may be called for each change of the conversation
// without a new layout.
void ChatInputContent::setStreaming(bool streaming)
{
    if (streaming == m_args.isStreaming)
        return;
    m_args.isStreaming = streaming;
    applyInput();
}

// Only the step between zero and more matters here: while an inset is present applyChrome hides
// the toggle row, and changes of its size are ignored.
void ChatInputContent::setBottomInset(int inset)
{
    const bool up = inset > 0;
    if (up == m_keyboardUp)
        return;
    m_keyboardUp = up;
    applyChrome();
}

// Brings the whole view in line with the input holder's state. It also runs when the sign-in or
// the streaming flag changes, since both take part in choosing the action, so it must bear being
// called with an unchanged state.
void ChatInputContent::applyInput()
{
    if (!m_input)
        return;
    const ChatInputState &s = m_input->state();
    const bool recording = s.isRecording;
    // Animations start and stop only at the edge between idle and recording; the many volume
    // updates in between must not restart the entrance.
    if (recording != m_recording) {
        m_recording = recording;
        if (recording) {
            // Set by hand, so that a paint before the first animation tick already shows the small
            // size.
            m_entrance = 0.8;
            m_entranceAnimation->start();
            m_breathingAnimation->start();
        } else {
            m_entranceAnimation->stop();
            m_breathingAnimation->stop();
            m_barAnimation->stop();
            // Both ends go back to the minimum, so the next recording starts with flat bars
            // whatever the animation's progress was.
            m_barFrom.fill(kBarMin);
            m_barTo.fill(kBarMin);
        }
    }
    m_outside = s.isRecordingOutsideButton;
    // Skipped when idle; otherwise an old history would raise the bars that were just laid flat.
    if (recording)
        setBarTargets(recordingBarHeights(s.recordingVolumeHistory));
    m_pills[0]->setVisible(s.showThinkingToggle);
    static_cast<QAbstractButton *>(m_pills[0])->setChecked(s.isThinking);
    m_pills[1]->setVisible(s.showNetworkToggle);
    static_cast<QAbstractButton *>(m_pills[1])->setChecked(s.isNetworkEnabled);
    m_pills[2]->setVisible(s.showAgentToggle);
    static_cast<QAbstractButton *>(m_pills[2])->setChecked(s.isAgentEnabled);

    m_action = chatInputAction(s, m_args.isStreaming, signedIn());
    auto *action = static_cast<ChatInputRoundButton *>(m_actionButton);
    switch (m_action) {
    case ChatInputAction::stop:
        action->setLook(QStringLiteral("停止"), paintStop);
        break;
    case ChatInputAction::keyboard:
        action->setLook(QStringLiteral("键盘输入"), [](QPainter &p, const QRectF &box) {
            paintIcon(p, box, 24, QStringLiteral("chat_input_keyboard"));
        });
        break;
    case ChatInputAction::send:
        action->setLook(QStringLiteral("发送"), [](QPainter &p, const QRectF &box) {
            paintIcon(p, box, 30, QStringLiteral("assets/images/chat/chat_input_send_icon.png"));
        });
        break;
    case ChatInputAction::voice:
        action->setLook(QStringLiteral("语音输入"), [](QPainter &p, const QRectF &box) {
            paintIcon(p, box, 30, QStringLiteral("assets/images/chat/chat_input_voice_icon.png"));
        });
        break;
    // Keeps the last look, which is not seen because applyChrome hides the button.
    case ChatInputAction::none:
        break;
    }
    // Chrome first: it changes the hold button's size, from which placeGlow takes its geometry. If
    // the layout moves or resizes the button later, eventFilter places the glow again.
    applyChrome();
    placeGlow();
    repaintHold();
}

// Derives visibility and margins afresh from the recording flag, the holders' states and the
// chosen action, so callers need not know what was shown before. A view without an input holder
// uses a default state.
void ChatInputContent::applyChrome()
{
    const ChatInputState s = m_input ? m_input->state() : ChatInputState{};
    const bool tasks = m_upload && !m_upload->state().tasks.isEmpty();
    const bool voiceMode = s.isVoiceMode && s.allowVoiceMode;
    // While a hold runs the hold button alone stays, over the input's whole width.
    m_toggleRow->setVisible(!m_recording && s.showToggleRow && !m_keyboardUp && !tasks);
    m_strip->setVisible(!m_recording && tasks);
    m_attach->setVisible(!m_recording && s.showAttachButton && signedIn());
    // The exact opposite of the hold button's condition below: the two share one stretching slot
    // in the capsule, and one of them is visible at a time.
    m_field->setVisible(!m_recording && !voiceMode);
    m_hold->setVisible(m_recording || voiceMode);
    m_actionButton->setVisible(!m_recording && m_action != ChatInputAction::none);
    m_hold->setFixedHeight(m_recording ? kOverlayHeight : kActionSize);
    // No margins while recording, here and in the capsule, so that the overlay reaches the input's
    // edges.
    layout()->setContentsMargins(m_recording ? QMargins() : QMargins(16, 8, 16, 8));
    m_capsule->layout()->setContentsMargins(m_recording ? QMargins() : QMargins(12, 9, 9, 9));
    m_capsule->update();
}

// Tiles are reused by position, not by task. When the first of tasks A, B and C goes, one tile is
// dropped from the end and the other two are given B and C; setTask sees the new ids and loads
// their previews.
void ChatInputContent::applyUploads()
{
    const QList<UploadTask> tasks = m_upload ? m_upload->state().tasks : QList<UploadTask>{};
    while (m_tiles.size() > tasks.size())
        delete m_tiles.takeLast();
    // The tiles hold a guarded pointer of their own, so a click after the holder has gone does
    // nothing.
    const QPointer<ChatUploadCubit> upload = m_upload;
    while (m_tiles.size() < tasks.size()) {
        auto *tile = new ChatInputFileTile(
            [upload](const QString &id) {
                if (upload)
                    upload->retryUpload(id);
            },
            [upload](const QString &id) {
                if (upload)
                    upload->removeTask(id);
            },
            m_stripRow);
        // The index equals the number of tiles so far, which is just before the stretch.
        m_stripLayout->insertWidget(int(m_tiles.size()), tile);
        m_tiles.append(tile);
    }
    for (qsizetype i = 0; i < tasks.size(); ++i)
        m_tiles[i]->setTask(tasks[i]);
    applyChrome();
}

// The common way for the Return key and the send button. Return arrives whatever the button shows,
// so canSend is checked here and not left to the button.
void ChatInputContent::submit()
{
    if (m_input && m_input->state().canSend && m_args.onSend)
        m_args.onSend();
}

// Acts on the action that applyInput last stored, the one the button shows, rather than working it
// out again at the click.
void ChatInputContent::onActionTap()
{
    switch (m_action) {
    case ChatInputAction::stop:
        if (m_args.onStop)
            m_args.onStop();
        break;
    case ChatInputAction::keyboard:
    case ChatInputAction::voice:
        KeyboardUtil::hideKeyboard();
        if (m_input)
            m_input->toggleVoiceMode();
        if (m_action == ChatInputAction::keyboard)
            m_field->setFocus(Qt::OtherFocusReason);
        break;
    case ChatInputAction::send:
        submit();
        break;
    case ChatInputAction::none:
        break;
    }
}

// m_holding lets one hold run at a time: space pressed during a mouse hold starts nothing new.
void ChatInputContent::beginHold()
{
    if (!m_input || m_holding)
        return;
    m_holding = true;
    m_input->startRecording();
}

// Takes the global position because the button grows and moves when the recording starts; mapping
// it at each call measures against the present geometry. Moves without a hold are ignored.
void ChatInputContent::moveHold(QPointF globalPosition)
{
    if (!m_input || !m_holding || !m_hold->isVisible())
        return;
    const QPointF local = m_hold->mapFromGlobal(globalPosition);
    // On the desktop there is no keyboard inset below the button.
    m_input->updateRecordingPosition(isOutsideHold(local, m_hold->size(), 0));
}

// Ends the hold and sends what was recognised, unless the release was outside or no text came. A
// release without a started hold returns at once.
QCoro::Task<> ChatInputContent::endHold()
{
    if (!m_input || !m_holding)
        co_return;
    // Cleared before the wait, so that a second release cannot stop the same recording twice.
    m_holding = false;
    // The wait may outlast this view, so the members are used again only after this pointer has
    // been checked.
    const QPointer<ChatInputContent> self(this);
    const QPointer<ChatInputCubit> input = m_input;
    // Read before the wait: the state may have changed by the time stopRecording answers.
    const bool outside = input->state().isRecordingOutsideButton;
    const QString text = co_await input->stopRecording(outside);
    if (!self || text.isEmpty() || outside)
        co_return;
    // After the release has been handled, so the screen reads the final text.
    QTimer::singleShot(0, this, [this] {
        if (m_args.onSend)
            m_args.onSend();
    });
}

void ChatInputContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    // Later shows, such as coming back to the page, leave the focus where it is.
    m_shownOnce = true;
    // The screen opens ready for typing; after the opening dialog has placed its focus.
    QTimer::singleShot(0, m_field, [field = m_field] {
        if (field->isVisible() && field->isEnabled())
            field->setFocus(Qt::OtherFocusReason);
    });
}

// Both are asked, since the overlay is painted by the glow layer when there is one and by the hold
// button otherwise.
void ChatInputContent::repaintHold()
{
    m_hold->update();
    if (m_glow)
        m_glow->update();
}

// Makes, moves or removes the layer that carries the recording overlay. When this view is itself
// the window there is no layer, and paintHold draws the overlay inside the button.
void ChatInputContent::placeGlow()
{
    QWidget *top = window();
    if (!m_recording || top == this) {
        delete m_glow;
        return;
    }
    if (!m_glow) {
        // The glow reaches above the overlay, over the page: a layer of the window that lets
        // every event through to the hold button below it.
        m_glow = new QWidget(top);
        m_glow->setObjectName(QStringLiteral("chatInputGlow"));
        m_glow->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_glow->setAttribute(Qt::WA_NoSystemBackground);
        // A plain widget again: its paint events are served in eventFilter.
        m_glow->installEventFilter(this);
    }
    // Measured at t = 1, the largest the oval gets, so the layer keeps its size while the glow
    // breathes. For a 400 x 160 button the oval's top is at -52, and with 75 for the blur the
    // layer reaches about 127 above.
    const QRectF oval = RecordingBackgroundPainter::glowOval(m_hold->size(), 1);
    const int above = std::max(0, int(std::ceil(-oval.top() + 3 * kGlowSigma)));
    const QPoint origin = m_hold->mapTo(top, QPoint());
    m_glow->setGeometry(origin.x(), origin.y() - above, m_hold->width(), m_hold->height() + above);
    m_glow->show();
    m_glow->raise();
}

// Starts a glide of the bars to new heights. Equal targets return early, so a repeated state does
// not restart a glide that is under way.
void ChatInputContent::setBarTargets(const QList<qreal> &targets)
{
    std::array<qreal, 30> next{};
    for (int i = 0; i < kBarCount; ++i)
        next[size_t(i)] = targets.value(i, kBarMin);
    if (next == m_barTo)
        return;
    // Taken before m_barTo and the progress change, so the new glide starts from what is on
    // screen. A bar halfway from 4 to 16 shows 10, and a new target of 32 moves it on from 10
    // without a jump.
    const QList<qreal> now = shownBarHeights();
    for (int i = 0; i < kBarCount; ++i)
        m_barFrom[size_t(i)] = now.value(i, kBarMin);
    m_barTo = next;
    m_barProgress = 0;
    m_barAnimation->stop();
    m_barAnimation->start();
}

// Linear between the two ends: progress 0 gives m_barFrom, 1 gives m_barTo.
QList<qreal> ChatInputContent::shownBarHeights() const
{
    QList<qreal> heights;
    heights.reserve(kBarCount);
    for (int i = 0; i < kBarCount; ++i)
        heights.append(m_barFrom[size_t(i)] + (m_barTo[size_t(i)] - m_barFrom[size_t(i)]) * m_barProgress);
    return heights;
}

// Paints the button's idle label, or the overlay when no glow layer exists. With both drawing, the
// translucent glow would be laid over itself.
void ChatInputContent::paintHold(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = m_hold->rect();
    if (!m_recording) {
        p.setPen(QColor(palette::primary));
        p.setFont(AppFonts::font(16, 500));
        p.drawText(box, Qt::AlignCenter, holdText());
        if (ui::showsFocusRing(m_hold))
            ui::paintFocusRing(p, box.adjusted(1, 1, -1, -1), box.height() / 2 - 1);
        return;
    }
    // Drawn by the glow layer, which reaches above the overlay.
    if (m_glow)
        return;
    paintOverlay(p, box);
}

void ChatInputContent::paintOverlay(QPainter &p, const QRectF &box)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Grows from its bottom centre as it appears.
    p.translate(box.width() / 2, box.height());
    // Scaling happens around the point moved to the origin. At 0.8 in a 300 x 160 box the bottom
    // centre (150, 160) stays put, while the top left corner goes to (30, 32).
    p.scale(m_entrance, m_entrance);
    p.translate(-box.width() / 2, -box.height());
    RecordingBackgroundPainter(m_breathing).paint(p, box.size());
    const QFont font = AppFonts::font(14, 500);
    const int textHeight = QFontMetrics(font).height();
    constexpr int kBarsHeight = 40;
    // Text, a gap of 16 and the bars are centred as one block. With a box of 160 and text 20 high
    // the text starts at 42 and the bars' band at 78.
    const qreal top = (box.height() - textHeight - 16 - kBarsHeight) / 2;
    p.setFont(font);
    p.setPen(m_outside ? QColor(palette::error) : QColor(Qt::white));
    p.drawText(QRectF(0, top, box.width(), textHeight), Qt::AlignCenter,
               m_outside ? QStringLiteral("松手取消") : QStringLiteral("松手发送，上移取消"));
    QColor bar = m_outside ? QColor(palette::error) : QColor(Qt::white);
    bar.setAlphaF(m_outside ? 0.8f : 0.9f);
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    constexpr qreal kBarWidth = 3;
    constexpr qreal kBarMargin = 1.5;
    // Each bar takes 6 pixels, 3 of its own and 1.5 on either side, and the row is centred in the
    // box.
    const qreal rowWidth = kBarCount * (kBarWidth + 2 * kBarMargin);
    const qreal barsTop = top + textHeight + 16;
    const QList<qreal> heights = shownBarHeights();
    for (int i = 0; i < kBarCount; ++i) {
        const qreal x = (box.width() - rowWidth) / 2 + i * (kBarWidth + 2 * kBarMargin) + kBarMargin;
        const qreal h = heights[i];
        // Centred in the 40-pixel band, so a bar grows up and down alike; the maximum of 32 leaves
        // 4 free at each end.
        p.drawRoundedRect(QRectF(x, barsTop + (kBarsHeight - h) / 2, kBarWidth, h), 1.5, 1.5);
    }
}

// Serves the capsule, the hold button and the glow layer, which have no classes of their own.
// Returning true ends the event here; the paint of the capsule returns false because the widget
// adds nothing over it.
bool ChatInputContent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_capsule && event->type() == QEvent::MouseButtonPress && m_field->isVisible()) {
        // The whole capsule reads as the field: a press beside it types into it, and
        // never travels on to the page, which would take the focus away.
        m_field->setFocus(Qt::MouseFocusReason);
        return true;
    }
    if (watched == m_capsule && event->type() == QEvent::Paint) {
        // The capsule stays unpainted during a hold, as the overlay takes its place.
        if (m_recording)
            return false;
        QPainter p(m_capsule);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(m_capsule->rect()).adjusted(2, 1, -2, -3);
        const qreal r = box.height() / 2;
        // A soft shadow: a few widening rings of faint grey under the capsule.
        p.setPen(Qt::NoPen);
        // The widest ring reaches 2.1 pixels out at the sides and 3.1 below, about the room left
        // by the inset of box. Drawn from wide to narrow, the rings overlap and darken towards the
        // capsule.
        for (int i = 3; i >= 1; --i) {
            p.setBrush(QColor(19, 22, 31, 6));
            p.drawRoundedRect(box.adjusted(-i * 0.7, -i * 0.3 + 1, i * 0.7, i * 0.7 + 1), r + i, r + i);
        }
        p.setBrush(QColor::fromRgba(kCapsule));
        p.drawRoundedRect(box, r, r);
        return false;
    }
    if (watched == m_glow && event->type() == QEvent::Paint) {
        QPainter p(m_glow);
        // Where the hold button's corner lies inside the layer. Shifting by it lets paintOverlay
        // use the button's own coordinates, with the glow going to negative y.
        const QPoint origin = m_hold->mapTo(m_glow->parentWidget(), QPoint()) - m_glow->pos();
        p.translate(origin);
        paintOverlay(p, m_hold->rect());
        return true;
    }
    // No return here: the button's own handling of the event still follows.
    if (watched == m_hold && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeGlow();
    if (watched != m_hold)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter p(m_hold);
        paintHold(p);
        return true;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            beginHold();
            return true;
        }
        break;
    case QEvent::MouseMove:
        moveHold(static_cast<QMouseEvent *>(event)->globalPosition());
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The last position is taken before endHold, which reads from the holder's state
            // whether the release was outside.
            moveHold(static_cast<QMouseEvent *>(event)->globalPosition());
            endHold();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        // Space held on the focused button talks as a held press does.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space) {
            // A held key keeps sending press events. The repeats are swallowed without effect, so
            // that one long press is one recording.
            if (!key->isAutoRepeat())
                beginHold();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space) {
            if (!key->isAutoRepeat())
                endHold();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The focus ring is painted by paintHold, so gaining or losing the focus needs a repaint.
        m_hold->update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- ChatInputFileTile ----

ChatInputFileTile::ChatInputFileTile(std::function<void(QString)> onRetry, std::function<void(QString)> onRemove,
                                     QWidget *parent)
    : QWidget(parent), m_task(std::make_unique<UploadTask>()), m_onRetry(std::move(onRetry))
{
    setObjectName(QStringLiteral("chatInputFileTile"));
    // The badge stands half out of the tile's top-right corner.
    setFixedSize(ChatInputContent::kTileWidth + 8, ChatInputContent::kTileHeight + 8);
    auto *remove = new ChatInputRoundButton(QStringLiteral("chatInputRemoveFile"), this);
    remove->setFixedSize(20, 20);
    remove->setLook(QStringLiteral("移除"), paintRemoveBadge);
    // Flush with the widget's right and upper edge: the badge is 20 wide and the widget reaches 8
    // past the tile.
    remove->move(ChatInputContent::kTileWidth - 12, 0);
    // The id is read at the click, not stored here, because applyUploads may have given this tile
    // another task meanwhile.
    connect(remove, &QAbstractButton::clicked, this, [this, onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove(m_task->id);
    });
    m_remove = remove;
}

ChatInputFileTile::~ChatInputFileTile() = default;

QString ChatInputFileTile::taskId() const { return m_task->id; }

void ChatInputFileTile::setTask(const UploadTask &task)
{
    // Compared before the old task is overwritten. Progress and status updates keep the preview; a
    // new id, path, address or name loads it again.
    const QString url = task.fileInfo ? task.fileInfo->fileUrl : QString();
    const QString oldUrl = m_task->fileInfo ? m_task->fileInfo->fileUrl : QString();
    const bool sameFile = task.id == m_task->id && task.filePath == m_task->filePath && url == oldUrl
                          && task.fileName == m_task->fileName;
    *m_task = task;
    setAccessibleName(task.fileName);
    setToolTip(task.status == UploadStatus::failed ? task.errorMessage.value_or(task.fileName) : task.fileName);
    setCursor(task.status == UploadStatus::failed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Run number 0 means that no load was ever tried, so the first task always goes through
    // loadPreview.
    if (!sameFile || m_previewRun == 0)
        loadPreview();
    update();
}

// Clears the old picture at once and starts a load that suits the task. Until it answers, and for
// files that are not pictures, paintEvent shows the icon, name and size.
void ChatInputFileTile::loadPreview()
{
    // Each load takes the next number, and show drops answers with an older one, so a slow picture
    // of an earlier task cannot appear on a reused tile.
    const quint64 run = ++m_previewRun;
    m_preview = QImage();
    if (!isPreviewFileName(m_task->fileName))
        return;
    // In device pixels, so the preview stays sharp on a scaled display.
    const QSize pixels = (QSizeF(ChatInputContent::kTileWidth, ChatInputContent::kTileHeight) * devicePixelRatioF()).toSize();
    const auto show = [this, run](const QImage &image) {
        if (run != m_previewRun)
            return;
        m_preview = image;
        update();
    };
    if (m_task->filePath.isEmpty()) {
        // Nothing on this device: the uploaded address, if any.
        const QString url = m_task->fileInfo ? m_task->fileInfo->fileUrl : QString();
        if (!url.isEmpty())
            ui::ImageLoader::instance().load(url, pixels, ui::ImageFit::cover, this, show);
        return;
    }
    // A local file that is gone, or not a picture, shows the file view.
    const QString path = m_task->filePath;
    // A child of the tile, so a tile that goes away takes its watcher along and no result is
    // delivered to it.
    auto *watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture, so that a read which finishes at once is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, show] {
        watcher->deleteLater();
        show(watcher->result());
    });
    // The background call gets copies of the path and size and does not touch the tile, which may
    // change or go while it runs.
    watcher->setFuture(runInBackground(
        [path, pixels] { return ui::ImageLoader::readLocal(path, pixels, ui::ImageFit::cover); }));
}

// A click retries only a failed upload, and only on the tile itself: the test rectangle starts at
// y = 8, below the strip left free for the badge.
void ChatInputFileTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_task->status == UploadStatus::failed && m_onRetry
        && QRectF(0, 8, ChatInputContent::kTileWidth, ChatInputContent::kTileHeight).contains(event->position()))
        m_onRetry(m_task->id);
}

void ChatInputFileTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the one-pixel border on whole pixels; 8 is the room above for the badge.
    const QRectF tile(0.5, 8.5, ChatInputContent::kTileWidth - 1, ChatInputContent::kTileHeight - 1);
    const bool failed = m_task->status == UploadStatus::failed;
    QPainterPath clip;
    clip.addRoundedRect(tile, 8, 8);
    p.fillPath(clip, Qt::white);
    p.save();
    p.setClipPath(clip);
    const QRectF iconSlot(tile.left() + 8, tile.top() + (tile.height() - 28) / 2, 28, 28);
    const bool preview = !m_preview.isNull();
    if (preview) {
        // Scaled until it covers the tile on both sides; what stands over is cut by the clip.
        const QSizeF scaled = QSizeF(m_preview.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(tile.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), m_preview);
    }
    if (failed) {
        // A failed file keeps its name readable: white text on the veil, and the refresh
        // mark in the kind icon's place rather than over the name.
        p.fillRect(tile, QColor::fromRgba(kTileVeil));
        const QPointF mark = preview ? tile.center() : iconSlot.center();
        KitIcons::paint(p, QRectF(mark - QPointF(10, 10), QSizeF(20, 20)), QStringLiteral("refresh"), QColor(Qt::white));
    }
    if (!preview) {
        if (!failed)
            KitIcons::paint(p, iconSlot, attachmentFileIcon(m_task->fileKind), QColor(palette::symbolGrey));
        // The slot runs from 8.5 to 36.5, so the text starts at 42.5 and is cut with an ellipsis 6
        // pixels before the right edge.
        const qreal textLeft = iconSlot.right() + 6;
        const qreal textWidth = tile.right() - 6 - textLeft;
        const QFont nameFont = AppFonts::font(12);
        const QFont sizeFont = AppFonts::font(10);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF sizeMetrics(sizeFont);
        const qreal top = tile.center().y() - (nameMetrics.height() + 2 + sizeMetrics.height()) / 2;
        p.setFont(nameFont);
        p.setPen(failed ? QColor(Qt::white) : QColor(palette::ink));
        p.drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(m_task->fileName, Qt::ElideRight, textWidth));
        p.setFont(sizeFont);
        p.setPen(failed ? QColor(255, 255, 255, 217) : QColor(palette::symbolGrey));
        p.drawText(QRectF(textLeft, top + nameMetrics.height() + 2, textWidth, sizeMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, sizeMetrics.elidedText(m_task->fileSize, Qt::ElideRight, textWidth));
    }
    if (m_task->status == UploadStatus::uploading) {
        const QRectF track(tile.left(), tile.bottom() - 3, tile.width(), 3);
        p.fillRect(track, QColor::fromRgba(kTrack));
        // Clamped, so that a progress outside 0 to 1 cannot draw past the track; 0.5 fills half of
        // it.
        p.fillRect(QRectF(track.topLeft(), QSizeF(track.width() * std::clamp(m_task->progress, 0.0, 1.0), 3)),
                   QColor(palette::primary));
    }
    p.restore();
    // Drawn after the clip is lifted, which would otherwise cut off the outer half of the line.
    p.setPen(QPen(failed ? QColor(palette::error) : QColor::fromRgba(kTileBorder), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

}  // namespace app
