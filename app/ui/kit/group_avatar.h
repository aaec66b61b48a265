#pragma once
// The round picture of a group: up to nine member pictures as tiles in one circle; one
// member is that member's portrait; none, a neutral person symbol.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace app::ui {

class CustomAvatarImage;
class ImageSource;

class GroupAvatar : public QWidget {
    Q_OBJECT
public:
    enum class Form { neutral, portrait, mosaic };
    struct Tile {
        QRectF rect;
        QString url;
    };

    GroupAvatar(QStringList members, qreal size, qreal gap, QColor background = Qt::white, QWidget *parent = nullptr);

    void setMembers(QStringList members);
    Form form() const { return formOf(m_members); }

    static Form formOf(const QStringList &members);
    // The tiles for 2 to 9 members (only the first nine count), in member order.
    static QList<Tile> tiles(const QStringList &members, qreal size, qreal gap);
    // Paints the avatar into `box`; pictures come from `source` (none: default tiles).
    static void paint(QPainter &painter, const QRectF &box, const QStringList &members, qreal gap, QColor background,
                      ImageSource *source);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_members;
    qreal m_size;
    qreal m_gap;
    QColor m_background;
    ImageSource *m_source;
    CustomAvatarImage *m_portrait = nullptr;
};

// A round portrait painted by a view itself: the picture cut to a circle, or the grey
// circle with a person symbol while it cannot be shown.
void paintRoundPortrait(QPainter &painter, const QRectF &box, const QString &url, ImageSource *source);

}  // namespace app::ui
