#pragma once
// Small controls of the phone home's pages: a painted tap target, the avatar chip of the
// avatar row, and the text helpers they share.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace app {

namespace ui {
class CustomAvatarImage;
}

// A control drawn by a function: click, Enter or Space activate it; it shows the kit's
// ring after keyboard use. Its tooltip and accessible name are its label.
class PaintedTap : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const QRectF &box, bool hover)>;

    PaintedTap(const QString &label, Painter painter, qreal ringRadius, QWidget *parent = nullptr);
    void setPainter(Painter painter);
    void setEnabledTap(bool enabled);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Painter m_painter;
    qreal m_ringRadius;
    bool m_hover = false;
    bool m_enabled = true;
};

// A round portrait in a ring; checked avatars are drawn with the accent ring.
class AvatarChip : public QWidget {
    Q_OBJECT
public:
    AvatarChip(const QString &name, const std::optional<QString> &url, int diameter, int ring, QColor ringColour,
               QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_ring;
    QColor m_ringColour;
    ui::CustomAvatarImage *m_picture;
};

// Draws `text` in one line in `box`, cut with an ellipsis.
void drawElided(QPainter &p, const QRectF &box, const QString &text, const QFont &font, QColor colour,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

}  // namespace app
