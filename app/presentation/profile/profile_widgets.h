#pragma once
// Views the profile, management, charge-mode and decoration screens share: the painted
// pill button, the management entry card, closing a screen, and the
// repositories from the locator (with clients of their own where nothing is registered).
#include "app/di/service_locator.h"
#include "app/presentation/group/group_widgets.h"

#include <QColor>
#include <QString>

#include <memory>
#include <optional>

class QLabel;

namespace app::profile {

// A rounded button with an optional icon before its label: a solid fill or a
// left-to-right gradient. Fully rounded unless a radius is given.
class PillButton : public KeyButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        bool primary = false;  // the kit's primary fill instead of `fill`
        QColor labelColor = Qt::white;
        QString icon{};
        qreal iconSize = 16;
        std::optional<QColor> iconTint{};
        int fontSize = 16;
        int fontWeight = 500;
        std::optional<qreal> radius{};
    };

    PillButton(const QString &label, Look look, QWidget *parent = nullptr);
    void setLook(const QString &label, Look look);
    const Look &look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};

// A white card with a grey rounded square holding an icon, a label and a forward arrow.
class EntryCard : public KeyButton {
    Q_OBJECT
public:
    EntryCard(const QString &icon, const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
};

// A rounded fill behind other views: all corners, or the top ones only (sheets). Presses
// on it go no further.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(QColor fill, qreal radius, bool topOnly = false, QWidget *parent = nullptr);
    // Fully rounded: the radius follows half the height.
    static RoundedPanel *pill(QColor fill, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;  // < 0: half the height
    bool m_topOnly;
};

// Text wrapped to at most `maxLines` lines, the last one cut with an ellipsis.
class ClampedText : public QWidget {
public:
    ClampedText(const QString &text, int maxLines, QFont font, QColor color, Qt::Alignment alignment,
                QWidget *parent = nullptr);
    QString text() const { return m_text; }
    // The lines shown at `width`.
    QStringList linesAt(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_maxLines;
    QFont m_font;
    QColor m_color;
    Qt::Alignment m_alignment;
};

// Closes the dialog holding `inside`, else the page it is on.
void closeProfilePage(QWidget *inside);

// A label in the app's font.
QLabel *profileLabel(const QString &text, int size, int weight, QColor color, QWidget *parent = nullptr);

template <typename Interface, typename Impl>
std::shared_ptr<Interface> locatorRepository()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<Interface>())
        return std::shared_ptr<Interface>(locator.make<Interface>());
    return std::make_shared<Impl>();
}

}  // namespace app::profile
