#pragma once
// The horizontal tab bar over sliding pages: tabs drawn by the screen from how far each
// is selected, centred when they fit and scrolling otherwise, a sliding indicator under
// the selection, and the tab nearest the selection kept centred.

#include <QColor>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVariantAnimation;
class QPropertyAnimation;

namespace app::ui {

// The selected index and, while pages slide, the continuous position between tabs.
class TabController : public QObject {
    Q_OBJECT
public:
    explicit TabController(int length, int initialIndex = 0, QObject *parent = nullptr);

    int length() const { return m_length; }
    int index() const { return m_index; }
    qreal animationValue() const { return m_value; }
    bool isAnimating() const;

    void animateTo(int index, int durationMs = 300);
    // What a page swipe reports as it moves.
    void setAnimationValue(qreal value);
    void setIndex(int index);

Q_SIGNALS:
    void animationChanged();
    void indexChanged();

private:
    int m_length;
    int m_index;
    qreal m_value;
    QVariantAnimation *m_animation = nullptr;
};

// The bar's look; the defaults are what every screen uses.
struct CustomTabBarStyle {
    QMargins barPadding{8, 0, 0, 0};
    QColor selectedTextColor = QColor::fromRgba(0xFF13161F);
    QColor unselectedTextColor = QColor::fromRgba(0x7F13161F);
    QColor selectedBackgroundColor = Qt::transparent;
    QColor unselectedBackgroundColor = Qt::transparent;
    QMargins tabPadding{8, 0, 8, 8};
    qreal tabBorderRadius = 19;
    int tabHeight = 48;
    int tabSpacing = 4;
    QColor indicatorColor = QColor::fromRgba(0xFF2994FF);
    qreal indicatorWidth = 22;
    qreal indicatorHeight = 4;
    qreal indicatorRadius = 10;
};

class CustomTabBar : public QWidget {
    Q_OBJECT
public:
    using TabBuilder =
        std::function<QWidget *(int index, qreal selection, QColor background, QColor text)>;

    using Style = CustomTabBarStyle;

    static constexpr int tapLockMs = 300;

    CustomTabBar(int itemCount, TabBuilder tabBuilder, TabController *controller,
                 std::function<void(int)> onTap, Style style = {}, QWidget *parent = nullptr);

    // The computing parts, as the bar applies them.
    static qreal estimatedWidth(int itemCount, const Style &style);
    static bool overflows(int itemCount, int windowWidth, const Style &style);
    static qreal selectionOf(int index, qreal position, bool tapping, int tappedIndex);
    static QColor lerp(const QColor &from, const QColor &to, qreal t);
    // Indicator left from the tabs' boxes relative to the bar.
    static qreal indicatorLeftFor(qreal position, const QList<QRectF> &tabs, qreal indicatorWidth);
    static int nearestTab(qreal position, int itemCount);
    static qreal centreTarget(qreal tabLeftInViewport, qreal offset, qreal tabWidth, qreal viewportWidth,
                              qreal maxExtent);

    void setItemCount(int itemCount);
    void setController(TabController *controller);

    qreal position() const { return m_position; }
    bool isTapping() const { return m_tapping; }
    bool isOverflowing() const { return m_overflowing; }
    qreal selection(int index) const;
    qreal indicatorLeft() const { return m_indicatorLeft; }
    QWidget *tab(int index) const;
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class TabBox;
    class Indicator;

    void rebuildTabs();
    void refreshTabs();
    void applyOverflow();
    void updateIndicator();
    void checkAndScroll();
    void scrollToCentre(int index);
    void tapped(int index);
    void onAnimation();
    void onIndex();
    qreal controllerPosition() const;

    int m_count;
    TabBuilder m_builder;
    QPointer<TabController> m_controller;
    std::function<void(int)> m_onTap;
    Style m_style;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QList<TabBox *> m_tabs;
    Indicator *m_indicator = nullptr;
    QPropertyAnimation *m_scrollAnimation = nullptr;
    qreal m_position = 0;
    bool m_tapping = false;
    int m_tappedIndex = -1;
    qreal m_indicatorLeft = 0;
    bool m_overflowing = false;
    int m_tapGeneration = 0;
    int m_centreIndex = -1;
};

}  // namespace app::ui
