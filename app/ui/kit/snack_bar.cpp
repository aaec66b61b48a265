/*
 * Shows one message panel as a direct child of a page and keeps it placed above the page's bottom
 * edge. `showIn` dismisses the bar already there, then creates, places and raises the new one; the
 * timer, the action button or a replacement ends it through `dismiss`. The bar filters its page's
 * events to follow resizes. Separately, a property mark on widgets lets a view find the page its
 * messages belong to.
 */
#include "app/ui/kit/snack_bar.h"

#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace app::ui {
namespace {

constexpr int kPadH = 16;
constexpr int kPadV = 14;
constexpr int kActionGap = 8;
// The object name by which `of` finds the bar among the page's children.
const char *const kName = "kitSnackBar";

// A flat text button that paints itself, with a light fill while hovered or pressed and a ring for
// keyboard focus.
class SnackAction : public QPushButton {
public:
    SnackAction(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        setFont(AppFonts::font(14, 500));
        setCursor(Qt::PointingHandCursor);
        // Repaints on enter and leave, which `paintEvent` needs because it reads `underMouse()`.
        setAttribute(Qt::WA_Hover);
        // Enter presses it as Space does.
        setAutoDefault(true);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 24, 36}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::white10());
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        if (showsFocusRing(this))
            paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 4);
        p.setPen(QColor::fromRgba(palette::snackBarAction));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

const char *const kPageMark = "kitSnackBarPage";

}  // namespace

void markSnackBarPage(QWidget *page)
{
    if (page)
        page->setProperty(kPageMark, true);
}

QWidget *snackBarPageOf(QWidget *inside)
{
    // The walk begins at the widget itself, so a marked page is its own answer, and the nearest
    // mark wins when pages are nested.
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        if (w->property(kPageMark).toBool())
            return w;
    }
    return inside ? inside->window() : nullptr;
}

// `page` must not be null, as its events are filtered here; `showIn` checks that first.
SnackBar::SnackBar(QWidget *page, SnackBarOptions options) : QWidget(page), m_options(std::move(options)), m_timer(new QTimer(this))
{
    setObjectName(QString::fromLatin1(kName));
    setAccessibleName(m_options.text);
    // A message never takes the keyboard from what the user is typing in.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setFont(AppFonts::font(m_options.textSize));
    // Without an action it only informs: presses reach what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_options.actionLabel.isEmpty());
    if (!m_options.actionLabel.isEmpty()) {
        m_action = new SnackAction(m_options.actionLabel, this);
        m_action->setObjectName(QStringLiteral("snackBarAction"));
        connect(m_action, &QPushButton::clicked, this, [this] {
            // The callback is copied and the bar hidden before it runs, so an action that shows
            // another message finds no bar in its way. Without a callback the button just
            // dismisses.
            const auto action = m_options.action;
            dismiss();
            if (action)
                action();
        });
    }
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SnackBar::dismiss);
    if (m_options.duration.count() > 0)
        m_timer->start(m_options.duration);
    page->installEventFilter(this);
}

SnackBar *SnackBar::showIn(QWidget *page, SnackBarOptions options)
{
    if (!page)
        return nullptr;
    hideOn(page);
    auto *bar = new SnackBar(page, std::move(options));
    bar->place();
    bar->show();
    bar->raise();
    return bar;
}

SnackBar *SnackBar::of(const QWidget *page)
{
    if (!page)
        return nullptr;
    for (auto *bar : page->findChildren<SnackBar *>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly)) {
        // Dismissed bars remain children until their deferred deletion, so hidden ones are
        // skipped. `isHidden` and not `isVisible`: a bar on a page that is itself out of sight
        // still counts.
        if (!bar->isHidden())
            return bar;
    }
    return nullptr;
}

void SnackBar::hideOn(QWidget *page)
{
    // Ends because `dismiss` hides the bar at once and `of` then passes over it.
    while (SnackBar *bar = of(page))
        bar->dismiss();
}

void SnackBar::dismiss()
{
    // Makes a second call harmless, for instance when the page is told to hide a bar already on
    // its way out.
    if (isHidden())
        return;
    m_timer->stop();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    deleteLater();
}

// Measures the wrapped text for a panel of this width. At 328 wide the text gets 296 without an
// action, or 224 beside a 64-wide button (328 - 32 - 72). Placing and painting both use this, so
// lines break where they were measured, and an empty text still takes one line.
QRect SnackBar::textRect(int width) const
{
    const int actionWidth = m_action ? m_action->sizeHint().width() + kActionGap : 0;
    const int textWidth = std::max(1, width - 2 * kPadH - actionWidth);
    const QRect bound = QFontMetrics(font()).boundingRect(QRect(0, 0, textWidth, 100000),
                                                          Qt::TextWordWrap | Qt::AlignLeft, m_options.text);
    return {kPadH, kPadV, textWidth, std::max(bound.height(), QFontMetrics(font()).height())};
}

QRect SnackBar::placeIn(QSize size) const
{
    const int width = std::max(0, size.width() - 2 * m_options.side);
    const int height = textRect(width).height() + 2 * kPadV;
    // With the default margins, a 360x640 page and text 20 high give a panel 328 wide and 48 high,
    // with its top at 576.
    return {m_options.side, size.height() - m_options.bottom - height, width, height};
}

void SnackBar::place()
{
    if (!parentWidget())
        return;
    setGeometry(placeIn(parentWidget()->size()));
    if (m_action) {
        const QSize hint = m_action->sizeHint();
        // The button ends 8 from the panel's edge, half the text's padding, since its own width
        // already includes 12 on either side of the label.
        m_action->setGeometry(width() - kPadH + 8 - hint.width(), (height() - hint.height()) / 2, hint.width(),
                              hint.height());
    }
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(m_options.fill));
    p.drawRoundedRect(QRectF(rect()), m_options.radius, m_options.radius);
    p.setFont(font());
    p.setPen(Qt::white);
    p.drawText(textRect(width()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_options.text);
}

}  // namespace app::ui
