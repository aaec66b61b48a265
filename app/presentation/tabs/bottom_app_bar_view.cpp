#include "app/presentation/tabs/bottom_app_bar_view.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace app {
namespace {

constexpr qreal kTabIconSize = 24;
constexpr qreal kTabLabelGap = 2;
constexpr qreal kTabLabelPixels = 10;
constexpr qreal kBadgeMin = 16;
constexpr qreal kBadgeAbove = 6;
constexpr qreal kBadgeBeyond = 16;

// One tab: its icon and label centred in a column over the whole item area.
class TabBarItemButton : public QAbstractButton {
public:
    TabBarItemButton(BottomAppBarItem item, QWidget *parent) : QAbstractButton(parent), m_item(std::move(item))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(m_item.label);
    }

    void setLook(bool selected, QString badge)
    {
        if (selected == m_selected && badge == m_badge)
            return;
        m_selected = selected;
        m_badge = std::move(badge);
        setAccessibleDescription(m_badge);
        update();
    }

    const QString &badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tint(m_selected ? ui::palette::ink : ui::palette::tabInactive);
        const QFont labelFont = ui::AppFonts::font(kTabLabelPixels);
        const QFontMetricsF metrics(labelFont);
        const qreal column = kTabIconSize + kTabLabelGap + metrics.height();
        const qreal top = (height() - column) / 2;
        const QRectF icon((width() - kTabIconSize) / 2, top, kTabIconSize, kTabIconSize);
        ui::KitIcons::paint(p, icon, m_item.icon, tint);

        p.setFont(labelFont);
        p.setPen(tint);
        const QRectF label(0, icon.bottom() + kTabLabelGap, width(), metrics.height());
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                   metrics.elidedText(m_item.label, Qt::ElideRight, width()));

        if (!m_badge.isEmpty())
            paintBadge(p, icon);
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6);
    }

private:
    void paintBadge(QPainter &p, const QRectF &icon)
    {
        const QFont font = ui::AppFonts::font(kTabLabelPixels, 500);
        const QFontMetricsF metrics(font);
        const qreal width = std::max(kBadgeMin, std::ceil(metrics.horizontalAdvance(m_badge)) + 8);
        const QRectF badge(icon.right() + kBadgeBeyond - width, icon.top() - kBadgeAbove, width, kBadgeMin);
        QPainterPath pill;
        pill.addRoundedRect(badge, kBadgeMin / 2, kBadgeMin / 2);
        p.fillPath(pill, QColor(ui::palette::error));
        p.setFont(font);
        p.setPen(QColor(ui::palette::white));
        p.drawText(badge, Qt::AlignCenter, m_badge);
    }

    BottomAppBarItem m_item;
    bool m_selected = false;
    QString m_badge;
};

}  // namespace

BottomAppBarView::BottomAppBarView(std::vector<BottomAppBarItem> items, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent), m_items(std::move(items)), m_onTap(std::move(onTap))
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto *button = new TabBarItemButton(m_items[i], this);
        const int index = int(i);
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (index != m_selected && m_onTap)
                m_onTap(index);
        });
        m_buttons.push_back(button);
    }
    setState(0, 0);
}

std::vector<BottomAppBarItem> BottomAppBarView::tabItems()
{
    return {
        {QStringLiteral("assets/images/tab/tab_icon_home.png"), QStringLiteral("首页"), false},
        {QStringLiteral("assets/images/tab/tab_icon_explore.png"), QStringLiteral("发现"), false},
        {QStringLiteral("assets/images/tab/tab_icon_message.png"), QStringLiteral("消息"), true},
        {QStringLiteral("assets/images/tab/tab_icon_mine.png"), QStringLiteral("我的"), false},
    };
}

QString BottomAppBarView::badgeText(qint64 count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void BottomAppBarView::setState(int selectedIndex, qint64 unreadCount)
{
    // The keyboard on the bar follows the current tab, so keys never act on a tab not shown.
    QWidget *focus = QApplication::focusWidget();
    const bool barHasFocus = std::find(m_buttons.begin(), m_buttons.end(), focus) != m_buttons.end();
    m_selected = selectedIndex;
    m_unread = unreadCount;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const bool badged = m_items[i].hasBadge && int(i) == kBadgeIndex && m_unread > 0;
        static_cast<TabBarItemButton *>(m_buttons[i])
            ->setLook(int(i) == m_selected, badged ? badgeText(m_unread) : QString());
    }
    if (barHasFocus && m_selected >= 0 && m_selected < int(m_buttons.size()) && focus != m_buttons[size_t(m_selected)])
        m_buttons[size_t(m_selected)]->setFocus(Qt::OtherFocusReason);
}

void BottomAppBarView::setBottomInset(int inset)
{
    m_bottomInset = std::max(0, inset);
    updateGeometry();
    place();
}

QString BottomAppBarView::itemBadge(int index) const
{
    if (index < 0 || index >= int(m_buttons.size()))
        return {};
    return static_cast<const TabBarItemButton *>(m_buttons[size_t(index)])->badge();
}

QRect BottomAppBarView::itemRect(int index) const
{
    if (index < 0 || index >= int(m_buttons.size()))
        return {};
    return m_buttons[size_t(index)]->geometry();
}

QSize BottomAppBarView::sizeHint() const { return {375, kBarHeight + m_bottomInset}; }

void BottomAppBarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(ui::palette::white));
}

void BottomAppBarView::resizeEvent(QResizeEvent *) { place(); }

void BottomAppBarView::place()
{
    if (m_buttons.empty())
        return;
    const qreal inner = std::max<qreal>(0, width() - 2 * kSidePadding);
    const qreal share = inner / qreal(m_buttons.size());
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const int left = int(std::lround(kSidePadding + share * qreal(i)));
        const int right = int(std::lround(kSidePadding + share * qreal(i + 1)));
        m_buttons[i]->setGeometry(left, 0, right - left, kBarHeight);
    }
}

}  // namespace app
