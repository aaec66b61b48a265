#pragma once
// Small views the sign-in and phone-change screens share.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace app::ui {
class CircularProgress;
}

namespace app {

// The pill-shaped main button: a gradient (or grey) fill, the label or, while
// busy, a small spinner; busy or disabled it ignores clicks.
class PillButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 46;
    enum class Style { gradient, outlined };

    explicit PillButton(const QString &text, Style style = Style::gradient, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_text;
    Style m_style;
    bool m_busy = false;
    ui::CircularProgress *m_spinner;
};

// Text that acts on a click; grey and inert when disabled.
class TextLink : public QWidget {
    Q_OBJECT
public:
    TextLink(const QString &text, QColor color, qreal pixelSize = 14, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    qreal m_size;
};

// A kit picture at a fixed size; clickable when asked.
class PictureView : public QWidget {
    Q_OBJECT
public:
    PictureView(const QString &asset, QSize size, bool clickable = false, QWidget *parent = nullptr);

    QString asset() const { return m_asset; }
    void setAsset(const QString &asset);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_asset;
    bool m_clickable;
};

// A rounded filled panel that holds a row of fields.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    RoundedBox(QColor fill, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
};

// Hints in the theme's hint colour.
void useHintColour(QWidget *field);

// Closes the page `inside` belongs to: its page dialog with `value`, else the
// router's top page, else goes home.
void closePageOf(QWidget *inside, const QVariant &value = QVariant());

}  // namespace app
