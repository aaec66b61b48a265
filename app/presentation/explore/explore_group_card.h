#pragma once
// The card of one public group chat on the explore screen's group tab: the topic (or
// name) in quotation marks, up to four member pictures and the heat. The grid paints
// cards itself through `paint`; the widget shows one on its own.
#include "app/data/entity/public_group_entity.h"

#include <QAbstractScrollArea>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

namespace app {

namespace ui {
class ImageSource;
}

class ExploreGroupCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 24;
    static constexpr qreal padding = 12;
    static constexpr qreal memberSize = 24;
    static constexpr qreal memberStep = 16;
    static constexpr int shownMembers = 4;

    explicit ExploreGroupCard(QWidget *parent = nullptr);
    void setGroup(PublicGroupEntity group);
    const PublicGroupEntity &group() const { return m_group; }

    // "“topic”", else "“name”", else empty.
    static QString title(const PublicGroupEntity &group);
    // The member row's width; 0 without members.
    static qreal memberRowWidth(int members);
    static void paint(QPainter &painter, const QRectF &box, const PublicGroupEntity &group, ui::ImageSource *images);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PublicGroupEntity m_group;
    ui::ImageSource *m_images;
};

// The two-column grid of group cards; only the rows in view are painted. Arrow keys move
// the current card, Enter or Space taps it.
class ExploreGroupGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr qreal side = 16, top = 16, bottom = 24, spacing = 15, ratio = 8.0 / 7.0;

    explicit ExploreGroupGrid(QWidget *parent = nullptr);

    void setGroups(QList<PublicGroupEntity> groups);
    const QList<PublicGroupEntity> &groups() const { return m_groups; }
    // A card's box in content coordinates (for the viewport's width).
    QRectF cellRect(int index) const;
    int cardAt(QPoint viewportPoint) const;
    std::function<void(int index)> onTap;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void updateRange();

    QList<PublicGroupEntity> m_groups;
    ui::ImageSource *m_images;
    int m_pressed = -1;
    int m_current = -1;
};

}  // namespace app
