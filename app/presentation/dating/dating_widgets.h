#pragma once
// Views the dating screens share: the 46 px pill buttons, the snapping wheel and the
// bottom sheet that holds the wheels.
#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace app::ui {
class CircularProgress;
}

namespace app {

namespace dating_colors {
inline constexpr QRgb kInk = 0xFF13161F;
inline constexpr QRgb kOrange = 0xFFFF4D1C;
inline constexpr QRgb kRing = 0xFF2994FF;
inline constexpr QRgb kBlue = 0xFF0065FF;
inline constexpr QRgb kRed = 0xFFF5222D;
inline constexpr QRgb kHint = 0x7F13161F;
inline constexpr QRgb kCancelGrey = 0xFF666666;
}  // namespace dating_colors

// A fully rounded 46 px button: the kit's primary face, or outlined in ink with dark
// text. While busy it shows a small white spinner instead of its text.
class DatingButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 46;
    enum class Style { filled, outlined };

    DatingButton(const QString &text, Style style, int weight = 500, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Style m_style;
    bool m_busy = false;
    ui::CircularProgress *m_spinner;
};

// A vertical wheel of lines that snaps to one: drag, the mouse wheel or the arrow keys
// turn it. The selected line sits in the middle band.
class WheelPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;

    explicit WheelPicker(QWidget *parent = nullptr);
    void setItems(QStringList items, int current);
    const QStringList &items() const { return m_items; }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QSize sizeHint() const override { return {80, kRowHeight * 5}; }

Q_SIGNALS:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList m_items;
    int m_current = 0;
    double m_dragOffset = 0;  // pixels the wheel is pulled from the current line
    bool m_pressed = false;
    double m_pressY = 0;
    int m_wheelRemainder = 0;
};

// A 300 px bottom sheet over `host` (white, rounded top corners): "取消" and "确定" in its
// 50 px header and the content below. The barrier, Esc and "取消" close it without an
// answer; "确定" and Enter call `onConfirm`, then close it. It deletes itself.
class PickerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 300;
    static constexpr int kHeaderHeight = 50;

    PickerSheet(QWidget *host, QWidget *content, std::function<void()> onConfirm);
    QWidget *content() const { return m_content; }
    void confirm();
    void cancel();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    QRect sheetRect() const;

    QWidget *m_content;
    QWidget *m_header;
    std::function<void()> m_onConfirm;
};

}  // namespace app
