/*
 * A small square button for chat bubbles that draws one icon on a rounded tile, plus the choice of
 * the icon for a speech playback status. ActionButton holds the icon, colour state and size, the
 * inner tile paints them, and a gesture detector around the tile passes on taps at a limited rate.
 * The tile reads its owner's fields on each paint, so a setter only has to store the value and
 * request a repaint.
 */
#include "app/presentation/chat/bubble/action_button.h"

#include "app/ui/kit/kit_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace app {

ActionIcon speechActionIcon(AudioPlaybackStatus status)
{
    switch (status) {
    case AudioPlaybackStatus::loading:
        return ActionIcon::symbol(QStringLiteral("chat_hourglass"));
    case AudioPlaybackStatus::playing:
        return ActionIcon::symbol(QStringLiteral("chat_pause"));
    case AudioPlaybackStatus::paused:
        return ActionIcon::symbol(QStringLiteral("chat_play_arrow"));
    // Any other status offers playback from the image asset rather than from a symbol.
    default:
        return ActionIcon::asset(QStringLiteral("assets/images/chat/chat_play.png"));
    }
}


class ActionButton::Tile : public QWidget {
public:
    explicit Tile(ActionButton *owner) : m_owner(owner) { setFixedSize(kTile, kTile); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 4, 4);
        // This QColor constructor ignores the alpha bits, so the fill is opaque; the icon colours
        // below go through fromRgba, which keeps theirs.
        p.fillPath(tile, QColor(0xFFF3F4F6));
        const qreal s = m_owner->m_size;
        const QRectF box((kTile - s) / 2, (kTile - s) / 2, s, s);
        ui::KitIcons::paint(p, box, m_owner->drawnIcon(), QColor::fromRgba(m_owner->m_active ? kActive : kIdle));
    }

private:
    ActionButton *m_owner;
};

// A size of 0 or less falls back to 18. The tile has to exist before the detector, which takes it
// as its content.
ActionButton::ActionButton(ActionIcon icon, std::function<void()> onTap, bool isActive, qreal size, QWidget *parent,
                           ui::GestureThrottle::Clock clock)
    : QWidget(parent), m_icon(std::move(icon)), m_active(isActive), m_size(size > 0 ? size : 18)
{
    setFixedSize(kTile, kTile);
    m_tile = new Tile(this);
    m_detector = new ui::SafeGestureDetector(m_tile, std::move(onTap), kTapIntervalMs, this, std::move(clock));
    m_detector->setGeometry(0, 0, kTile, kTile);
}

void ActionButton::setIcon(const ActionIcon &icon)
{
    // An equal icon returns early, so repeated calls with the same state cause no repaint.
    if (icon == m_icon)
        return;
    m_icon = icon;
    m_tile->update();
}

void ActionButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    m_tile->update();
}

// Gives a name that can be drawn even if the icon is unknown: a missing asset becomes the broken
// image, while a missing symbol or the kind `other` breaks out of the switch to the question mark.
QString ActionButton::drawnIcon() const
{
    switch (m_icon.kind) {
    case ActionIcon::Kind::symbol:
        if (ui::KitIcons::exists(m_icon.name))
            return m_icon.name;
        break;
    case ActionIcon::Kind::asset:
        return ui::KitIcons::exists(m_icon.name) ? m_icon.name : QStringLiteral("chat_broken_image");
    case ActionIcon::Kind::other:
        break;
    }
    return QStringLiteral("chat_question_mark");
}

}  // namespace app
