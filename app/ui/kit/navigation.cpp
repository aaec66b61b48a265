/*
 * Builds the frame of a page: a bar with back arrow, centred title and optional right view, round
 * buttons over a blurred picture of what lies beneath them, and a background with a picture pinned
 * to one edge. For the blur, a helper object filters the events of a button and its parent, books
 * a zero timer, grabs the window around the button and asks for a repaint that uses the result. A
 * global flag keeps the buttons out of that grab. The bar's arrow runs the bar's own callback,
 * else a handler shared between bars, else closes the window.
 */
#include "app/ui/kit/navigation.h"

#include "app/core/utils/keyboard_util.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace app::ui {
namespace {

constexpr int kEdgeGap = 16;  // between the bar's edges and what sits at them

// Returned by reference, so setDefaultBackHandler can assign to it and goBack can test and call
// it. The local static is built on first use, which makes it independent of the order in which
// other globals start; it is empty until a handler is set.
std::function<void(QWidget *)> &defaultBack()
{
    static std::function<void(QWidget *)> handler;
    return handler;
}

// Set while a frosted button takes what lies under it, so it and the others leave
// themselves out of that picture.
bool g_takingBackdrop = false;

// What lies under `button` in its window, blurred as by a Gaussian of sigma 11.6: the
// picture around it shrunk to about one pixel per sigma and grown again, smoothly.
QImage takeBackdrop(QWidget *button)
{
    QWidget *under = button->window();
    // A button that is its own window has nothing beneath it to show. The null image returned here
    // and below makes paintFrosted leave the picture out and draw just the fill and the rim.
    if (!under || under == button || !button->isVisible())
        return {};
    constexpr int kPad = 24;  // about two sigma of what surrounds it
    const QPoint at = button->mapTo(under, QPoint(0, 0));
    const QRect area = QRect(at, button->size()).adjusted(-kPad, -kPad, kPad, kPad).intersected(under->rect());
    if (area.isEmpty())
        return {};
    // The grab paints the window and its children before it returns, so the flag has to be up for
    // exactly this call. The buttons' paint events return early on it, and FrostedBackdrop ignores
    // the paints it causes; without that each grab would book the next one.
    g_takingBackdrop = true;
    const QImage sharp = under->grab(area).toImage();
    g_takingBackdrop = false;
    if (sharp.isNull())
        return {};
    const qreal dpr = sharp.devicePixelRatio();
    // A 30 px button well inside the window at a pixel ratio of 2 gives a 78 px area, 156 device
    // pixels; 156 / 23.2 is 6.7, so the picture shrinks to 7 by 7. The floor of 2 keeps a very
    // small area from rounding to nothing.
    const QSize small = (QSizeF(sharp.size()) / (11.6 * dpr)).toSize().expandedTo(QSize(2, 2));
    const QImage blurred = sharp.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The button's place within the grabbed area, in device pixels. It is normally the padding, 24
    // * 2 = 48 at a ratio of 2, but near the window's edge the area was cut: a button at x = 10
    // has an area starting at 0 and an offset of 20.
    const QPoint offset = ((at - area.topLeft()).toPointF() * dpr).toPoint();
    QImage out = blurred.copy(QRect(offset, (QSizeF(button->size()) * dpr).toSize()));
    out.setDevicePixelRatio(dpr);
    return out;
}

}  // namespace

// Keeps the blurred picture of what lies under a frosted button. It is taken after the
// button is shown, moved or resized and after what is under it repainted, never while
// painting (a window cannot be drawn from inside its own paint).
class FrostedBackdrop : public QObject {
public:
    // The button is also the QObject parent, so the helper goes with it and the plain m_button
    // pointer needs no guard. The timer in schedule() has the helper as its context and does not
    // fire once that is gone.
    explicit FrostedBackdrop(QWidget *button) : QObject(button), m_button(button) { button->installEventFilter(this); }

    const QImage &image() const { return m_image; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
            // Both the button and its parent are watched. Just the button's own events can mean
            // that it has a new parent, while a move or resize of either one calls for a new
            // picture.
            if (watched == m_button)
                follow();
            schedule();
            break;
        case QEvent::Paint:
            // A paint of the parent means that what lies beneath may look different. The button's
            // own paint is left out, since it follows from the update() in schedule() and says
            // nothing new about the background.
            if (watched != m_button && !g_takingBackdrop)
                schedule();
            break;
        default:
            break;
        }
        // The filter just observes; returning true would keep the event from the button or its
        // parent.
        return false;
    }

private:
    void follow()
    {
        QWidget *parent = m_button->parentWidget();
        if (parent == m_parent)
            return;
        // The old parent has to be let go, or its repaints would go on booking pictures for a
        // button that no longer lies on it. m_parent is a QPointer and reads null when that parent
        // was destroyed first.
        if (m_parent)
            m_parent->removeEventFilter(this);
        m_parent = parent;
        if (m_parent)
            m_parent->installEventFilter(this);
    }

    void schedule()
    {
        // Many events in one pass of the event loop, such as a move, a resize and a paint, lead to
        // one grab. The zero timer runs after control is back in the loop, thus outside the paint
        // event that may have asked for it.
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the grab, so a move or resize that arrives while the picture is taken
            // can book another run.
            m_pending = false;
            QImage taken = takeBackdrop(m_button);
            // Equal pictures end here: the repaint this asks for would bring the same one.
            if (taken == m_image)
                return;
            m_image = std::move(taken);
            m_button->update();
        });
    }

    QWidget *m_button;
    QPointer<QWidget> m_parent;
    QImage m_image;
    bool m_pending = false;
};

namespace {

// Lays the backdrop, cut to the circle, under the fill and the rim. The backdrop is drawn from the
// painter's origin, so its top left corner must be that of the button, as takeBackdrop cuts it.
void paintFrosted(QPainter &p, const QRectF &circle, bool hover, const QImage &backdrop = {})
{
    p.setRenderHint(QPainter::Antialiasing);
    if (!backdrop.isNull()) {
        QPainterPath round;
        round.addEllipse(circle);
        p.save();
        p.setClipPath(round);
        // Dividing by the pixel ratio turns device pixels back into the button's logical size: 60
        // pixels at a ratio of 2 cover 30.
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(backdrop.size()) / backdrop.devicePixelRatio()), backdrop);
        // Lifts the clip again before the rim is drawn, so that its smoothed edge is not cut a
        // second time.
        p.restore();
    }
    p.setPen(QPen(QColor::fromRgba(palette::frosted), 0.8));
    p.setBrush(hover ? AppColors::white70() : QColor::fromRgba(palette::frosted));
    // Half the 0.8 pen width on each side keeps the stroke inside the circle and so inside the
    // widget.
    p.drawEllipse(circle.adjusted(0.4, 0.4, -0.4, -0.4));
}

}  // namespace

BackButton::BackButton(BackButtonType type, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_type(type), m_onTap(std::move(onTap))
{
    const int box = type == BackButtonType::boxed ? 30 : type == BackButtonType::circle ? 28 : 24;
    setFixedSize(box, box);
    // The other two types keep a null m_backdrop, which paintEvent has to check for.
    if (type == BackButtonType::circle)
        m_backdrop = new FrostedBackdrop(this);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("返回"));
    setToolTip(QStringLiteral("返回"));
}

void BackButton::paintEvent(QPaintEvent *)
{
    if (g_takingBackdrop)
        return;
    const QImage backdrop = m_backdrop ? m_backdrop->image() : QImage();
    QPainter p(this);
    const QRectF r = rect();
    if (m_type == BackButtonType::circle) {
        paintFrosted(p, r, underMouse(), backdrop);
        KitIcons::paint(p, QRectF(r.center().x() - 10, r.center().y() - 10, 20, 20),
                        QStringLiteral("assets/images/nav_back.png"), QColor::fromRgba(palette::titleText));
    } else if (m_type == BackButtonType::boxed) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half pixel puts the 1 px border on pixel centres, where it is drawn sharp.
        box.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(box, QColor::fromRgba(underMouse() ? palette::barBackground : palette::white));
        p.setPen(QPen(QColor::fromRgba(palette::barBorder), 1));
        p.drawPath(box);
        KitIcons::paint(p, QRectF(r.center().x() - 7, r.center().y() - 7, 14, 14),
                        QStringLiteral("assets/images/nav_back.png"), QColor::fromRgba(palette::ink));
        if (showsFocusRing(this))
            paintFocusRing(p, r, 8);
        // The box has painted its own rounded focus ring and must not reach the round one below.
        return;
    } else {
        KitIcons::paint(p, QRectF(r.center().x() - 8, r.center().y() - 8, 16, 16),
                        QStringLiteral("assets/images/nav_back.png"), QColor::fromRgba(palette::titleText));
    }
    if (showsFocusRing(this)) {
        // The bare chevron comes here without smoothing switched on; the circle had it from
        // paintFrosted.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
    }
}

void BackButton::mouseReleaseEvent(QMouseEvent *e)
{
    // A press that is dragged off the button and released outside does nothing, so the user can
    // still change their mind.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

void BackButton::keyPressEvent(QKeyEvent *e)
{
    if (isActivationKey(e) && m_onTap)
        m_onTap();
    else
        QWidget::keyPressEvent(e);
}

void BackButton::enterEvent(QEnterEvent *) { update(); }

void BackButton::leaveEvent(QEvent *) { update(); }

NavigationItem::NavigationItem(const QString &icon, std::function<void()> onTap, qreal size, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_onTap(std::move(onTap)), m_size(size)
{
    // A fractional size is rounded up so the circle is not cut: 30.5 gives a widget of 31 px, in
    // which paintEvent still draws a circle of 30.5.
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
    m_backdrop = new FrostedBackdrop(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a callback the item is a mere picture: no hand cursor, no keyboard stop and, in
    // paintEvent, no hover fill.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // A name for screen readers from what the icon shows; pages may set a better one.
    static const QHash<QString, QString> names = {
        {QStringLiteral("search"), QStringLiteral("搜索")}, {QStringLiteral("close"), QStringLiteral("关闭")},
        {QStringLiteral("share"), QStringLiteral("分享")},  {QStringLiteral("more"), QStringLiteral("更多")},
        {QStringLiteral("scan"), QStringLiteral("扫一扫")}};
    // Leaves the bare file name: a path ending in "/nav_search.png" becomes "nav_search", which
    // contains the key "search". An icon that matches no key gets no accessible name here.
    QString base = icon.section(u'/', -1);
    base = base.section(u'.', 0, 0);
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (base.contains(it.key())) {
            setAccessibleName(it.value());
            break;
        }
    }
}

void NavigationItem::paintEvent(QPaintEvent *)
{
    if (g_takingBackdrop)
        return;
    const QImage backdrop = m_backdrop->image();
    QPainter p(this);
    const QRectF circle(0, 0, m_size, m_size);
    paintFrosted(p, circle, m_hover && m_onTap, backdrop);
    // The icon takes 71 percent of the circle, 21.3 px in the default 30.
    const qreal icon = m_size * 0.71;
    KitIcons::paint(p, QRectF(circle.center().x() - icon / 2, circle.center().y() - icon / 2, icon, icon), m_icon,
                    QColor::fromRgba(palette::titleText));
    if (showsFocusRing(this)) {
        p.setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
}

void NavigationItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void NavigationItem::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onTap)
        m_onTap();
    else
        QWidget::keyPressEvent(event);
}

void NavigationItem::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void NavigationItem::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

CustomNavigationBar::CustomNavigationBar(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setFixedHeight(44 + m_options.topInset);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the content off the pixel row where paintEvent draws the border
    // line.
    row->setContentsMargins(0, m_options.topInset, 0, 1);
    row->setSpacing(0);
    // The left and right slots share this width even when one of them is empty; unequal slots
    // would push the title off the bar's centre.
    const int slot = sideSlotWidth();

    auto *left = new QWidget(this);
    left->setFixedWidth(slot);
    auto *leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(0);
    if (m_options.showBack) {
        // 24 plus the widest back button, 30 px for the boxed type, fills the 54 px slot exactly.
        // A wider button or gap needs a wider slot in sideSlotWidth.
        leftRow->addSpacing(24);
        m_back = new BackButton(m_options.backButtonType, [this] { goBack(); }, left);
        leftRow->addWidget(m_back, 0, Qt::AlignVCenter);
    }
    leftRow->addStretch(1);
    row->addWidget(left);

    if (m_options.titleView) {
        row->addWidget(m_options.titleView, 1, Qt::AlignCenter);
    } else {
        m_titleLabel = new QLabel(this);
        m_titleLabel->setAlignment(Qt::AlignCenter);
        m_titleLabel->setTextFormat(Qt::PlainText);
        m_titleLabel->setFont(m_options.titleFont.value_or(AppFonts::inter(18, 600)));
        QPalette pal = m_titleLabel->palette();
        pal.setColor(QPalette::WindowText, m_options.titleColor.value_or(QColor::fromRgba(palette::titleText)));
        m_titleLabel->setPalette(pal);
        m_titleLabel->setMinimumWidth(0);
        // Ignored lets the layout make the label narrower than its text. Otherwise a long title
        // would set the bar's minimum width instead of being cut to the room there is.
        m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Without side slots a long title still keeps off the bar's edges.
        if (sideSlotWidth() == 0)
            m_titleLabel->setContentsMargins(kEdgeGap, 0, kEdgeGap, 0);
        row->addWidget(m_titleLabel, 1);
        // The label has not been laid out yet, so this first cut is provisional; resizeEvent
        // repeats it with the real width.
        setTitle(m_options.title);
    }

    auto *right = new QWidget(this);
    right->setFixedWidth(slot);
    auto *rightRow = new QHBoxLayout(right);
    // The right view keeps off the edge as the back button does on the left.
    rightRow->setContentsMargins(0, 0, kEdgeGap, 0);
    rightRow->addStretch(1);
    if (m_options.rightView)
        rightRow->addWidget(m_options.rightView, 0, Qt::AlignVCenter);
    row->addWidget(right);
    setAccessibleName(m_options.title);
}

int CustomNavigationBar::sideSlotWidth() const
{
    // Counts on both sides: in a bar of 375 px the title gets 175 with a right view and 267 with
    // just the back button.
    if (m_options.rightView)
        return 100;
    return m_options.showBack ? 54 : 0;
}

void CustomNavigationBar::setTitle(const QString &title)
{
    // The full title is kept here and in the tooltip, while the label holds the shortened one.
    // With a title view there is no label, and just the stored title and the accessible name
    // change.
    m_options.title = title;
    setAccessibleName(title);
    if (!m_titleLabel)
        return;
    m_titleLabel->setToolTip(title);
    m_titleLabel->setText(m_titleLabel->fontMetrics().elidedText(title, Qt::ElideRight,
                                                                 m_titleLabel->contentsRect().width()));
}

void CustomNavigationBar::resizeEvent(QResizeEvent *)
{
    // Starts again from the full title rather than from the label's text, so words cut in a narrow
    // bar return when it widens.
    if (m_titleLabel)
        setTitle(m_options.title);
}

void CustomNavigationBar::setDefaultBackHandler(std::function<void(QWidget *)> handler)
{
    // Looked up at the moment of each press, so bars that already exist follow the new handler
    // too. An empty one brings back closing the window.
    defaultBack() = std::move(handler);
}

void CustomNavigationBar::goBack()
{
    if (m_options.onBack)
        m_options.onBack();
    else if (defaultBack())
        defaultBack()(this);
    else
        window()->close();
}

void CustomNavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_options.backgroundColor);
    p.fillRect(QRect(0, height() - 1, width(), 1), m_options.bottomBorderColor);
}

CustomBgView::CustomBgView(QWidget *child, std::optional<QString> backgroundImage, QColor backgroundColor,
                           BackgroundPosition position, QWidget *parent)
    : QWidget(parent), m_image(std::move(backgroundImage)), m_background(backgroundColor), m_position(position)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

QString CustomBgView::picture() const
{
    if (m_image && !m_image->isEmpty())
        return *m_image;
    return m_position == BackgroundPosition::top ? QStringLiteral("assets/images/page_bg.png")
                                                 : QStringLiteral("assets/images/page_bottom_bg.png");
}

void CustomBgView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    const QString path = KitIcons::resolve(picture());
    if (path.isEmpty())
        return;
    // Full width, natural aspect, pinned to its edge.
    QSvgRenderer renderer(path);
    const QSizeF natural = renderer.defaultSize();
    // Without a readable size there is no ratio to scale by, and the page keeps its plain colour.
    if (natural.isEmpty())
        return;
    // A picture of natural size 375 by 200 on a page 750 wide becomes 400 high; pinned to the
    // bottom of a page 1000 high it starts at 600.
    const qreal h = width() * natural.height() / natural.width();
    const QRectF target(0, m_position == BackgroundPosition::top ? 0 : height() - h, width(), h);
    KitIcons::paint(p, target, picture());
}

void CustomBgView::mousePressEvent(QMouseEvent *event)
{
    // Presses a control lets through arrive here too, after it took the keyboard: only text
    // entry ends, a button keeps the keyboard.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus)
        && focus->testAttribute(Qt::WA_InputMethodEnabled) && !KeyboardUtil::pressFellOn(focus, event))
        focus->clearFocus();
    // Runs whether or not text entry ended, so the press gets its usual handling as well.
    QWidget::mousePressEvent(event);
}

namespace {

// Sits on the page as an event filter. A key press that the focused child does not accept travels
// up through its parents, so the page sees the back key after its controls had their chance at it.
class BackKeyTaker : public QObject {
public:
    BackKeyTaker(QWidget *page, std::function<void()> back) : QObject(page), m_back(std::move(back))
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The type test has to come before the cast, which is valid for key events alone.
        if (watched != parent() || event->type() != QEvent::KeyPress
            || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Back)
            return false;
        const std::function<void()> back = m_back;  // it may end the page, and this with it
        back();
        return true;
    }

private:
    std::function<void()> m_back;
};

}  // namespace

// The page owns the taker, so there is nothing to delete. If it is called twice for one page, the
// later callback wins: Qt runs the filter installed last first, and that one consumes the key.
void takeBackKey(QWidget *page, std::function<void()> back) { new BackKeyTaker(page, std::move(back)); }

}  // namespace app::ui
