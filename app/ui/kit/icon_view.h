#pragma once
// A kit picture or symbol at a fixed logical size, painted for the screen's pixel ratio.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace app::ui {

class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(const QString &assetOrSymbol, qreal size, std::optional<QColor> tint = std::nullopt,
             QWidget *parent = nullptr);

    void setIcon(const QString &assetOrSymbol);
    void setTint(std::optional<QColor> tint);
    void setRotation(qreal degrees);
    void setIconSize(qreal size);
    QString icon() const { return m_icon; }
    std::optional<QColor> tint() const { return m_tint; }
    qreal rotation() const { return m_rotation; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    qreal m_size;
    std::optional<QColor> m_tint;
    qreal m_rotation = 0;
};

// The circular progress indicator; it runs only while it is shown.
class CircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgress(qreal diameter = 36, qreal strokeWidth = 4, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The arc's colour; the theme's primary unless set (white on filled buttons).
    void setColor(QColor color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    qreal m_diameter;
    qreal m_stroke;
    int m_timer = 0;
    int m_phase = 0;
    std::optional<QColor> m_color;
};

}  // namespace app::ui
