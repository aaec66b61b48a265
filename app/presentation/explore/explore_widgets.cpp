/*
 * Builds the discovery screens' small controls on plain Qt widgets, each drawing its own look in
 * paintEvent. The search box lays a frameless line edit and picture buttons over a shape it paints
 * itself, and leaves the button clicks to whoever connects to them. The tab bar keeps its tabs in
 * a scroll area and rebuilds them whenever new labels are set. A click on a tab, or an activation
 * key, goes through setCurrentIndex, which settles the checked states, scrolls the tab into view
 * and emits a signal only for a real change.
 */
#include "app/presentation/explore/explore_widgets.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/rebuilt_focus.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace app::explore {

namespace {

QString clearIcon() { return QStringLiteral("assets/images/explore/icon_clear.png"); }

// One tab: its label, larger and bolder when selected, over the underline.
class WorldTab : public QAbstractButton {
public:
    WorldTab(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(WorldTabBar::barHeight);
    }

    QSize sizeHint() const override
    {
        // Wide enough for the selected look, so a selection never moves the others.
        const QFontMetricsF metrics(ui::AppFonts::font(16, 600));
        // The 24 px are the room at the sides that paintEvent keeps clear of the underline. A
        // label 40.6 px wide gives a tab of 40 + 24 = 64 px.
        return {int(metrics.horizontalAdvance(text())) + 24, WorldTabBar::barHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        p.setFont(on ? ui::AppFonts::font(16, 600) : ui::AppFonts::font(14));
        p.setPen(QColor::fromRgba(on ? ui::palette::ink : ui::palette::textGrey));
        const QRectF box = QRectF(rect());
        // Centring in a box 4 px shorter lifts the text by 2 px, which leaves room for the
        // underline.
        p.drawText(box.adjusted(0, 0, 0, -4), Qt::AlignCenter, text());
        if (on) {
            const QFontMetricsF metrics(p.font());
            // The underline is as wide as the label but stays 12 px clear of each side, also when
            // the tab is narrower than its hint. In a 44 px high tab it runs from y = 39 to y =
            // 42.
            const qreal w = std::min(box.width() - 24, metrics.horizontalAdvance(text()));
            const QRectF line(box.center().x() - w / 2, box.bottom() - 5, w, 3);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(ui::palette::worldTabUnderline));
            p.drawRoundedRect(line, 1.5, 1.5);
        }
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, box.adjusted(2, 4, -2, -4), 8);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // click() does the whole press at once. Returning here keeps the base class from starting
        // its own Space press, whose key release would click a second time.
        if (ui::isActivationKey(event)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

}  // namespace

// ---- IconButton ----

IconButton::IconButton(const QString &icon, const QString &label, int box, int iconSize, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_box(box), m_iconSize(iconSize)
{
    setFixedSize(box, box);
    setToolTip(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// The icon is centred whatever the two sizes are: an 18 px icon in a 26 px box starts 4 px from
// each edge. The focus ring uses half the height as its radius, so on the square box it is a
// circle.
void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QRectF icon(box.center() - QPointF(m_iconSize / 2.0, m_iconSize / 2.0), QSizeF(m_iconSize, m_iconSize));
    ui::KitIcons::paint(p, icon, m_icon);
    if (ui::showsFocusRing(this))
        ui::paintFocusRing(p, box, box.height() / 2);
}

void IconButton::keyPressEvent(QKeyEvent *event)
{
    if (ui::isActivationKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- SearchBox ----

SearchBox::SearchBox(Look look, const QString &hint, QWidget *parent)
    : QWidget(parent),
      m_look(look),
      m_field(new QLineEdit(this)),
      m_clear(new IconButton(clearIcon(), QStringLiteral("清除"), 24, 16, this))
{
    m_field->setPlaceholderText(hint);
    m_field->setAccessibleName(hint);
    m_field->setFrame(false);
    m_field->setFont(ui::AppFonts::font(14));
    // The field draws no background or frame of its own, so the shape from paintEvent shows
    // through behind the text.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: #13161F; }"));
    // Hidden until there is something to clear; the layout gives a hidden button no room, so the
    // field stretches over its place.
    m_clear->hide();
    auto *row = new QHBoxLayout(this);
    row->setSpacing(4);
    if (look == Look::world) {
        setFixedSize(220, 38);
        row->setContentsMargins(14, 0, 8, 0);
        row->addWidget(m_field, 1);
        row->addWidget(m_clear);
        // Made only in this look, so searchButton() returns null for the pill and callers must
        // allow for that.
        m_search = new IconButton(QStringLiteral("assets/images/explore/icon_header_search.png"), QStringLiteral("搜索"), 26, 18, this);
        row->addWidget(m_search);
    } else {
        setFixedHeight(36);
        // The wide left margin holds the symbol that paintEvent draws from x = 12 to x = 30,
        // leaving 6 px before the field.
        row->setContentsMargins(36, 0, 8, 0);
        row->addWidget(m_field, 1);
        row->addWidget(m_clear);
    }
    ui::pressesReachField(this, m_field);
    // Only the world look follows the text by itself, including text set from code. In the pill
    // look the icon changes only when the owner calls setClearShown.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_look == Look::world)
            setClearShown(!text.isEmpty());
    });
}

void SearchBox::setClearShown(bool shown)
{
    m_clear->setVisible(shown);
}

void SearchBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const qreal r = box.height() / 2;
    if (m_look == Look::world) {
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, QColor::fromRgba(ui::palette::gradientStart));
        g.setColorAt(1, QColor::fromRgba(ui::palette::gradientEnd));
        // The border is a filled shape, the outer outline minus one 1.5 px further in, so the
        // gradient can run across it. At 38 px high the radii are 19 and 17.5, which keeps the
        // border equally thick round the ends.
        QPainterPath ring;
        ring.addRoundedRect(box, r, r);
        QPainterPath inner;
        inner.addRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), r - 1.5, r - 1.5);
        p.fillPath(ring.subtracted(inner), g);
        p.fillPath(inner, Qt::white);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ui::palette::searchFill));
        p.drawRoundedRect(box, r, r);
        ui::KitIcons::paint(p, QRectF(12, box.center().y() - 9, 18, 18), QStringLiteral("search"),
                            QColor::fromRgba(ui::palette::symbolGrey));
    }
    // The ring goes round the whole box although the focus is in the inner field, and only when
    // the window's last focus change came from the keyboard.
    if (m_field->hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange))
        ui::paintFocusRing(p, box, r);
}

// ---- WorldTabBar ----

WorldTabBar::WorldTabBar(QWidget *parent)
    : QWidget(parent), m_scroll(new QScrollArea(this)), m_row(new QWidget), m_layout(new QHBoxLayout(m_row))
{
    setFixedHeight(barHeight);
    m_layout->setContentsMargins(12, 0, 12, 0);
    m_layout->setSpacing(4);
    // The stretch stays the last item: it takes the spare width and so holds the tabs to the left.
    // setTabs inserts in front of it.
    m_layout->addStretch(1);
    m_row->setAutoFillBackground(false);
    // The scroll area takes ownership of the row, which was created without a parent. The layout
    // must already be on it at this point.
    m_scroll->setWidget(m_row);
    // The row widens to the viewport when the tabs fit, and scrolls when their minimum width is
    // larger.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_scroll);
}

// Replaces all tabs and selects the first without emitting `selected`, so a caller that shows
// content for tab 0 must load it itself. An empty list leaves the current index at -1.
void WorldTabBar::setTabs(const QStringList &labels)
{
    // Must stand before the deletion and live to the end of the function, so that it spans both
    // the removal of the old tabs and the making of the new ones.
    const ui::KeyboardStaysThroughRebuild keyboard(m_row);
    // Deleting a widget also takes it out of its layout, so only the stretch is left and the new
    // tabs can be inserted from position 0.
    qDeleteAll(m_tabs);
    m_tabs.clear();
    m_current = -1;
    for (int i = 0; i < labels.size(); ++i) {
        auto *tab = new WorldTab(labels[i], m_row);
        m_layout->insertWidget(i, tab);
        m_tabs << tab;
        // The captured index stays right because tabs are never moved or removed singly, only
        // rebuilt together.
        connect(tab, &QAbstractButton::clicked, this, [this, i] { setCurrentIndex(i); });
    }
    if (!m_tabs.isEmpty()) {
        m_current = 0;
        m_tabs[0]->setChecked(true);
    }
}

void WorldTabBar::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    // Runs even when the index is already current: a click on the selected tab has just unchecked
    // it, and this checks it again. The tabs are not an exclusive group, so this loop is what
    // keeps exactly one checked.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setChecked(i == index);
    // Also done for the tab already selected, which may have been scrolled partly out of view; 24
    // px beside it stay visible where possible.
    m_scroll->ensureWidgetVisible(m_tabs[index], 24, 0);
    if (index == m_current)
        return;
    // Stored before the signal, so a slot that asks currentIndex() gets the new tab.
    m_current = index;
    Q_EMIT selected(index);
}

void WorldTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

}  // namespace app::explore
