#pragma once
// One button of a message's action row: a small tile with a tinted icon, blue when
// active. Taps pass at most once in two seconds, so a quick second tap never starts the
// same operation again.

#include "app/data/entity/chat_message.h"
#include "app/ui/kit/safe_gesture_detector.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace app {

// A symbol of the resources, an asset path, or nothing usable (shown as a question mark).
struct ActionIcon {
    enum class Kind { symbol, asset, other };
    Kind kind = Kind::other;
    QString name;

    static ActionIcon symbol(QString name) { return {Kind::symbol, std::move(name)}; }
    static ActionIcon asset(QString path) { return {Kind::asset, std::move(path)}; }
    bool operator==(const ActionIcon &) const = default;
};

// The read-aloud button's icon for a message's playback: the hourglass while loading,
// pause while playing, play when paused, else the speaker.
ActionIcon speechActionIcon(AudioPlaybackStatus status);

class ActionButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTile = 24;
    static constexpr int kTapIntervalMs = 2000;
    static constexpr QRgb kActive = 0xFF0068FD;
    static constexpr QRgb kIdle = 0xFF4B5563;

    ActionButton(ActionIcon icon, std::function<void()> onTap, bool isActive = false, qreal size = 18,
                 QWidget *parent = nullptr, ui::GestureThrottle::Clock clock = {});

    void setIcon(const ActionIcon &icon);
    void setActive(bool active);
    const ActionIcon &icon() const { return m_icon; }
    bool isActive() const { return m_active; }
    // What is drawn: the icon's resource name, or the broken-image or question-mark symbol.
    QString drawnIcon() const;

    ui::SafeGestureDetector *detector() const { return m_detector; }

    QSize sizeHint() const override { return {kTile, kTile}; }

private:
    class Tile;
    ActionIcon m_icon;
    bool m_active = false;
    qreal m_size;
    Tile *m_tile;
    ui::SafeGestureDetector *m_detector;
};

}  // namespace app
