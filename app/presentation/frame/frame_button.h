#pragma once
// The frame's flat buttons: a rounded fill, an optional icon and a centred label,
// drawn in the theme's colours.
#include <QColor>
#include <QPushButton>
#include <QString>

namespace app {

class FrameButton : public QPushButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill{};
        QColor text{};
        qreal radius = 8;
        int fontSize = 14;
        int weight = 400;
        QString icon{};  // kit symbol, tinted with the text colour; empty: none
        int iconSize = 20;
        int iconGap = 4;
    };

    FrameButton(const QString &text, Look look, QWidget *parent = nullptr);

    void setLook(Look look);
    const Look &look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};

}  // namespace app
