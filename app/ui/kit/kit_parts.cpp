/*
 * Paints and wires the kit's shared controls: filled and raised buttons, the error panel,
 * selection and send-failure marks, and a thin scroll bar. The free painting functions take their
 * box from the caller, so they can draw inside a larger paint. Refused presses and parked keyboard
 * focus live in small helper objects attached as named children of a control; the setters find
 * them by name and create them when needed, and a helper does not outlive its control. The scroll
 * bar style derives both hit testing and drawing from one geometry method.
 */
#include "app/ui/kit/kit_parts.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui {
namespace {

constexpr int kScrollExtent = 6;
constexpr int kScrollMinHandle = 24;
constexpr int kScrollEndGap = 2;  // the handle keeps off the bar's ends

}  // namespace

// Changes the painter's pen and brush without restoring them and does not turn on antialiasing;
// the caller does both, as paintPrimaryButton does. When not live, the look's colours are ignored
// and only its radius counts.
void paintPrimaryFill(QPainter &p, const QRectF &r, bool live, const PrimaryLook &look)
{
    const qreal radius = look.radiusIn(r);
    p.setPen(Qt::NoPen);
    // Equal end colours need no gradient; otherwise the fill runs from the left edge to the right.
    if (live && look.fill == look.fillEnd) {
        p.setBrush(QColor::fromRgba(look.fill));
    } else if (live) {
        QLinearGradient fill(r.topLeft(), r.topRight());
        fill.setColorAt(0, QColor::fromRgba(look.fill));
        fill.setColorAt(1, QColor::fromRgba(look.fillEnd));
        p.setBrush(fill);
    } else {
        p.setBrush(QColor::fromRgba(palette::unauthText));
    }
    p.drawRoundedRect(r, radius, radius);
}

PrimaryButton::PrimaryButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFont(AppFonts::font(14, 500));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(40);
}

void PrimaryButton::setLook(const PrimaryLook &look)
{
    m_look = look;
    update();
}

// Leaves 48 for the sides around the text, never under 120: text 100 wide asks for 148, text 50
// wide for 120.
QSize PrimaryButton::sizeHint() const
{
    return {std::max(120, fontMetrics().horizontalAdvance(text()) + 48), std::max(40, minimumHeight())};
}

// A layout may squeeze the button to 120 wide however long the text is, since painting elides it.
QSize PrimaryButton::minimumSizeHint() const { return {std::min(120, sizeHint().width()), 40}; }

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPrimaryButton(p, *this, rect(), text(), isDown(), false, m_look);
}

// Reads enabled state, hover, focus and font from the widget, but takes the pressed and busy
// states from the caller, so it works for widgets that are not QPushButtons. The order is fill,
// press or hover veil, focus ring, text; a busy button gets neither veil nor text.
void paintPrimaryButton(QPainter &p, const QWidget &button, const QRectF &r, const QString &text, bool down,
                        bool busy, const PrimaryLook &look)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = look.radiusIn(r);
    const bool live = button.isEnabled();
    paintPrimaryFill(p, r, live, look);
    p.setPen(Qt::NoPen);
    if (live && !busy && (down || button.underMouse())) {
        p.setBrush(down ? AppColors::black10() : AppColors::white10());
        p.drawRoundedRect(r, radius, radius);
    }
    if (showsFocusRing(&button))
        paintFocusRingOnFill(p, r, radius);
    if (!busy) {
        p.setPen(Qt::white);
        p.setFont(button.font());
        // The side inset grows with the corner so text stays clear of the curve. At height 40,
        // radius 20 gives 20 / 2 + 4 = 14, while radius 4 falls back to a quarter of the height:
        // 10 / 2 + 4 = 9.
        const qreal inset = std::max<qreal>(radius, r.height() / 4) / 2 + 4;
        const QRectF textBox = r.adjusted(inset, 0, -inset, 0);
        p.drawText(textBox, Qt::AlignCenter,
                   QFontMetricsF(button.font()).elidedText(text, Qt::ElideRight, textBox.width()));
    }
    p.restore();
}

namespace {

// What a refusing button must not see: presses of the mouse and the keys that press it.
class PressRefusal : public QObject {
public:
    // The button is the parent, so the filter is deleted along with it.
    explicit PressRefusal(QWidget *button) : QObject(button), m_button(button)
    {
        setObjectName(QString::fromLatin1(kName));
        button->installEventFilter(this);
    }

    // Found by name: the class has no meta-object of its own for a typed lookup.
    static PressRefusal *of(const QWidget *button)
    {
        // The cast relies on no other class naming a child object this way. Searching direct
        // children keeps a nested button's helper from being taken for this one's.
        return static_cast<PressRefusal *>(button->findChild<QObject *>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly));
    }
    static PressRefusal &on(QWidget *button)
    {
        PressRefusal *refusal = of(button);
        return refusal ? *refusal : *new PressRefusal(button);
    }

    // The two reasons are independent: ending the busy state does not free a button that is still
    // unavailable.
    bool refuses() const { return m_busy || m_unavailable; }

    void setBusy(bool busy)
    {
        m_busy = busy;
        release();
    }

    // Disabling the focused button would make Qt move the focus elsewhere. So a button that holds
    // the keyboard stays enabled while the filter refuses its presses, and FocusOut disables it
    // later. The flag is set first because release() reads it.
    void setAvailable(bool available)
    {
        m_unavailable = !available;
        m_button->setEnabled(available || holdsKeyboard());
        release();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_button)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (!refuses())
                return false;
            // Accepting as well as filtering stops the press from travelling on to the parent
            // widget.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Other keys, such as Tab, still pass, so the keyboard can leave a refusing button.
            if (!refuses() || (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Select))
                return false;
            event->accept();
            return true;
        }
        case QEvent::FocusOut:
            // The keyboard moved on (not only its window made inactive): now it can be disabled.
            if (m_unavailable && !holdsKeyboard())
                m_button->setEnabled(false);
            return false;
        default:
            return false;
        }
    }

private:
    // Asks the window rather than hasFocus(), which is false while the window is inactive even
    // though the button would get the keyboard back.
    bool holdsKeyboard() const { return m_button->window()->focusWidget() == m_button; }

    // A press that began before the refusal does not end in a click.
    void release()
    {
        // The filter also swallows the release, so without this the button would stay drawn as
        // pressed.
        if (auto *b = qobject_cast<QAbstractButton *>(m_button); b && refuses() && b->isDown())
            b->setDown(false);
    }

    static constexpr const char *kName = "mirelo.pressRefusal";
    QWidget *m_button;
    bool m_busy = false;
    bool m_unavailable = false;
};

}  // namespace

// Ending a refusal on a button that never had one creates no helper.
void setRefusesPresses(QWidget *button, bool refuses)
{
    if (button && (refuses || PressRefusal::of(button)))
        PressRefusal::on(button).setBusy(refuses);
}

// True for a busy button and for an unavailable one, including one kept enabled for the keyboard;
// a button merely disabled with setEnabled() does not count.
bool refusesPresses(const QWidget *button)
{
    const PressRefusal *refusal = button ? PressRefusal::of(button) : nullptr;
    return refusal && refusal->refuses();
}

void setAvailable(QWidget *button, bool available)
{
    if (button)
        PressRefusal::on(button).setAvailable(available);
}

namespace {

// Where the keyboard was in a control hidden by setShownKeepingKeyboard, and where it waits.
class ParkedKeyboard : public QObject {
public:
    static constexpr const char *kName = "mirelo.parkedKeyboard";
    ParkedKeyboard(QWidget *control, QWidget *had, QWidget *rest) : QObject(control), had(had), rest(rest)
    {
        setObjectName(QString::fromLatin1(kName));
    }
    // Guarded pointers, since either widget may be deleted while the control is hidden.
    QPointer<QWidget> had;
    QPointer<QWidget> rest;
};

}  // namespace

// Hiding a control that contains the focus records the focused widget and moves the keyboard to
// `rest`. Showing it again gives the keyboard back only if it is still at `rest`, so a user who
// has moved on is not pulled back. Without `rest` nothing is recorded.
void setShownKeepingKeyboard(QWidget *control, bool shown, QWidget *rest)
{
    if (!control)
        return;
    auto *parked = control->findChild<ParkedKeyboard *>(QString::fromLatin1(ParkedKeyboard::kName), Qt::FindDirectChildrenOnly);
    // Read before hide() or show(), as hiding can itself move the focus.
    QWidget *focus = control->window()->focusWidget();
    if (!shown) {
        if (rest && focus && (focus == control || control->isAncestorOf(focus))) {
            // Replaces any older record. A repeated hide finds the focus outside the control,
            // skips this block and so keeps the first record.
            delete parked;
            new ParkedKeyboard(control, focus, rest);
            // Must come before hide(), or Qt would choose the next focus widget itself.
            rest->setFocus(Qt::OtherFocusReason);
        }
        control->hide();
        return;
    }
    control->show();
    if (!parked)
        return;
    // Copied out because the record is deleted before use; it serves one showing, whether or not
    // the focus goes back.
    const QPointer<QWidget> had = parked->had;
    const bool waiting = parked->rest && focus == parked->rest;
    delete parked;
    // The control is already shown here, so isVisible() fails only if the widget itself or
    // something around it is still hidden.
    if (waiting && had && had->isVisible() && had->isEnabled())
        had->setFocus(Qt::OtherFocusReason);
}

RaisedButton::RaisedButton(const QString &text, QWidget *parent, RaisedLook look)
    : QPushButton(text, parent), m_look(look)
{
    setFont(AppFonts::font(14, 500));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Enter presses it as Space does (a button outside a dialog takes only Space).
    setAutoDefault(true);
    setMinimumSize(88, 40);
}

void RaisedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves room inside the widget for the border and for the shadow, drawn 1 lower. At height 40
    // the body spans 1 to 38 and the shadow ends at 39.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
    QColor fill = QColor::fromRgba(m_look.fill);
    QColor text = QColor::fromRgba(m_look.text);
    // Disabled wins over pressed, and pressed over hovered.
    if (!isEnabled()) {
        fill = AppColors::grey10();
        text = AppColors::grey70();
    } else if (isDown()) {
        fill = m_look.fill == palette::white ? AppColors::primary20() : fill.darker(115);
    } else if (underMouse()) {
        // lighter() cannot brighten white, so a white button takes a grey shade on hover instead.
        fill = m_look.fill == palette::white ? AppColors::grey10().lighter(104) : fill.lighter(115);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::black10());
    p.drawRoundedRect(r.translated(0, 1), r.height() / 2, r.height() / 2);
    p.setBrush(fill);
    // A border with zero alpha means none: the NoPen set for the shadow then stays in force.
    if (qAlpha(m_look.border) && isEnabled())
        p.setPen(QPen(QColor::fromRgba(m_look.border), 1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (showsFocusRing(this))
        paintFocusRing(p, r, r.height() / 2);
    p.setPen(text);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, this->text());
}

QSize RaisedButton::sizeHint() const
{
    const int w = fontMetrics().horizontalAdvance(text()) + 48;
    return {std::max(88, w), 40};
}

// Equal stretches above and below centre the column. The title and its gap start hidden, so an
// untitled view shows the icon, message and button.
ErrorView::ErrorView(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new IconView(QStringLiteral("error_outline"), 64, QColor::fromRgba(palette::stateGrey), this),
                      0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("errorTitle"));
    m_title->setFont(AppFonts::font(18, 600));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, QColor::fromRgba(palette::onSurface));
    m_title->setPalette(titlePalette);
    m_title->setAlignment(Qt::AlignCenter);
    // Plain text keeps a string containing markup from being rendered as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->hide();
    column->addWidget(m_title);
    // The gap is a widget rather than layout spacing so that it can be hidden with the title; a
    // hidden widget takes no room in the layout.
    m_titleGap = new QWidget(this);
    m_titleGap->setFixedHeight(8);
    m_titleGap->hide();
    column->addWidget(m_titleGap);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("errorText"));
    m_text->setFont(AppFonts::font(16));
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(palette::stateGrey));
    m_text->setPalette(pal);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    column->addWidget(m_text);
    column->addSpacing(16);
    m_retry = new RaisedButton(QStringLiteral("重试"), this);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this, &ErrorView::retry);
}

void ErrorView::setMessage(const QString &message)
{
    m_text->setText(message);
    // Gives assistive tools the message as the name of the whole view.
    setAccessibleName(message);
}

QString ErrorView::message() const { return m_text->text(); }

void ErrorView::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    m_titleGap->setVisible(!title.isEmpty());
}

QString ErrorView::title() const { return m_title->text(); }

void ErrorView::setRetryVisible(bool visible) { m_retry->setVisible(visible); }

// isHidden() reports what was set on the button itself; isVisible() would also be false whenever
// the view is not on screen.
bool ErrorView::retryVisible() const { return !m_retry->isHidden(); }

void ErrorView::setRetryEnabled(bool enabled) { m_retry->setEnabled(enabled); }

void paintSelectionMark(QPainter &p, const QRectF &box, qreal radius, const SelectionLook &look)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = QColor::fromRgba(look.accent);
    p.setPen(QPen(accent, 2));
    // A fill with zero alpha leaves the content under the box untouched.
    p.setBrush(qAlpha(look.fill) ? QBrush(QColor::fromRgba(look.fill)) : QBrush(Qt::NoBrush));
    // A pen 2 wide is centred on its path, so insetting by 1 puts the outer edge exactly on the
    // box. The radius shrinks by the same 1, with 0 as its floor.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    if (!look.tick) {
        p.restore();
        return;
    }
    // The disc is 18 across, or half the shorter side if that is less: a 30 by 60 box gets 15. It
    // sits 4 in from the top right corner.
    const qreal d = std::min<qreal>(18, std::min(box.width(), box.height()) / 2);
    const QRectF disc(box.right() - d - 4, box.top() + 4, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(disc);
    // Points are fractions of the disc, so the tick scales with it. Its stroke is a ninth of the
    // disc, at least 1.5: 18 gives 2, and 9 gives 1.5.
    const QPointF tick[3] = {disc.topLeft() + QPointF(0.27 * d, 0.52 * d), disc.topLeft() + QPointF(0.44 * d, 0.69 * d),
                             disc.topLeft() + QPointF(0.74 * d, 0.35 * d)};
    p.setPen(QPen(Qt::white, std::max<qreal>(1.5, d / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(tick, 3);
    p.restore();
}

// Leaves the painter's font and pen changed. The text starts at 18, which is the 14 wide icon plus
// a gap of 4. The icon sits 2 below the top, level with the centred text when the box is 18 high.
void paintSendFailure(QPainter &p, const QRect &box, bool onUserBubble)
{
    const QColor red = QColor::fromRgba(onUserBubble ? palette::errorOnUserBubble : palette::errorText);
    KitIcons::paint(p, QRectF(box.left(), box.top() + 2, 14, 14), QStringLiteral("error_outline"), red);
    p.setFont(AppFonts::font(12));
    p.setPen(red);
    p.drawText(box.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("发送失败"));
}

void paintSendFailureBadge(QPainter &p, const QRect &box)
{
    const QString text = QStringLiteral("发送失败");
    const QFont font = AppFonts::font(12);
    // Icon, gap, text and a pad at each end: text 48 wide makes 66 plus the two pads. The pill
    // hugs this width but is capped at the box's.
    const int width = 14 + 4 + QFontMetrics(font).horizontalAdvance(text) + 2 * kSendFailureBadgePad;
    const QRectF pill(box.left(), box.top(), std::min(width, box.width()), box.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(palette::white));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const QColor red = QColor::fromRgba(palette::errorOnWhiteStrong);
    const int left = box.left() + kSendFailureBadgePad;
    KitIcons::paint(p, QRectF(left, box.top() + (box.height() - 14) / 2.0, 14, 14), QStringLiteral("error_outline"), red);
    p.setFont(font);
    p.setPen(red);
    p.drawText(QRect(left + 18, box.top(), box.right() - left - 18, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

// Fusion as the base keeps the remaining drawing the same on every platform; the proxy takes
// ownership of it.
ThinScrollStyle::ThinScrollStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ThinScrollStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_ScrollBarExtent)
        return kScrollExtent;
    if (metric == PM_ScrollBarSliderMin)
        return kScrollMinHandle;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// The single source of scroll bar geometry. Sub-page, handle and add-page lie end to end along the
// bar, and the groove is the whole bar.
QRect ThinScrollStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                      const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect r = bar->rect;
    const bool across = bar->orientation == Qt::Horizontal;
    const int length = across ? r.width() : r.height();
    // Computed in 64 bits because the difference of two ints may not fit in an int.
    const qint64 span = qint64(bar->maximum) - bar->minimum;
    int handle = length;
    // The handle's share of the bar is the page's share of the content. Range 0 to 300, page 100
    // and length 200 give 100 * 200 / 400 = 50. With no range or no page it fills the bar.
    if (span > 0 && bar->pageStep > 0)
        handle = int(qint64(bar->pageStep) * length / (span + bar->pageStep));
    // At least 24, but a bar shorter than that lowers the minimum to its own length; otherwise
    // std::clamp would get a low bound above its high one, which is undefined.
    handle = std::clamp(handle, std::min(kScrollMinHandle, length), std::max(0, length));
    // The handle travels over the length it does not occupy. In the example above, position 150
    // puts it at 75, leaving 75 before it and 75 after.
    const int at = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle,
                                           bar->upsideDown);
    auto part = [&](int from, int size) {
        return across ? QRect(r.x() + from, r.y(), size, r.height()) : QRect(r.x(), r.y() + from, r.width(), size);
    };
    QRect out;
    switch (sub) {
    case SC_ScrollBarSlider: out = part(at, handle); break;
    case SC_ScrollBarSubPage: out = part(0, at); break;
    case SC_ScrollBarAddPage: out = part(at + handle, length - at - handle); break;
    case SC_ScrollBarGroove: out = r; break;
    default: return {};  // no arrow buttons
    }
    // Mirrors horizontal parts in right-to-left layouts; vertical parts span the full width and do
    // not change.
    return visualRect(bar->direction, r, out);
}

QStyle::SubControl ThinScrollStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                                          const QPoint &pos, const QWidget *widget) const
{
    if (control != CC_ScrollBar || !qstyleoption_cast<const QStyleOptionSlider *>(option))
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    // The groove is not tried because it covers the whole bar. A part with no length contains no
    // point, so it is never hit.
    for (SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
        if (subControlRect(control, option, sub, widget).contains(pos))
            return sub;
    }
    return SC_None;
}

void ThinScrollStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                         QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // With nothing to scroll, not even the handle is drawn. Otherwise the handle is all that is
    // painted, with no track behind it.
    if (bar->maximum == bar->minimum)
        return;
    QRectF handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
    // Trims what is drawn, not what can be grabbed: a handle 24 long shows as 20, yet all 24
    // respond.
    handle = bar->orientation == Qt::Horizontal ? handle.adjusted(kScrollEndGap, 0, -kScrollEndGap, 0)
                                                : handle.adjusted(0, kScrollEndGap, 0, -kScrollEndGap);
    const bool onHandle = bar->activeSubControls & SC_ScrollBarSlider;
    // Darkest while the handle itself is pressed, medium while the mouse is over the bar, faint
    // otherwise.
    const int alpha = (bar->state & State_Sunken) && onHandle ? 130 : (bar->state & State_MouseOver) ? 100 : 60;
    const qreal radius = std::min(handle.width(), handle.height()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, alpha));
    painter->drawRoundedRect(handle, radius, radius);
    painter->restore();
}

}  // namespace app::ui
