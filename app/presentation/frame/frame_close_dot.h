#pragma once
// The pieces the frame's panel dialogs share: the 24 px close circle over a card's
// corner and the hairline between a side bar and its content.
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"

#include <QPainter>
#include <QPushButton>

namespace app {

class FrameCloseDot : public QPushButton {
public:
    explicit FrameCloseDot(QWidget *parent) : QPushButton(parent)
    {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("关闭"));
        setToolTip(QStringLiteral("关闭"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(underMouse() ? ui::palette::barBorder : ui::palette::closeButtonFill));
        p.drawEllipse(rect());
        ui::KitIcons::paint(p, QRectF(rect()).adjusted(6, 6, -6, -6), QStringLiteral("frame_close"),
                            QColor::fromRgba(ui::palette::closeSymbol));
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), height() / 2.0);
    }
};

class FrameDivider : public QWidget {
public:
    explicit FrameDivider(QWidget *parent = nullptr) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor::fromRgba(ui::palette::barBorder)); }
};

}  // namespace app
