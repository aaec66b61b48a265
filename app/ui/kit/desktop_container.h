#pragma once
// The history sheet's frame: on the desktop a fixed white panel with a title row and a
// close button over the content. Esc closes it as the button does.

#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

namespace app::ui {

class DesktopContainer : public QWidget {
    Q_OBJECT
public:
    DesktopContainer(QWidget *child, const QString &title, std::function<void()> onClose, int width = 824,
                     int height = 560, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    QPushButton *closeButton() const { return m_close; }
    QSize sizeHint() const override { return m_preferredSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int kRadius = 16;
    void clipChild();
    QPainterPath outline() const;
    QWidget *m_child;
    QPushButton *m_close;
    std::function<void()> m_onClose;
    QSize m_preferredSize;
};

class BottomSheetContainer : public DesktopContainer {
    Q_OBJECT
public:
    BottomSheetContainer(QWidget *child, const QString &title, std::function<void()> onClose,
                         QWidget *parent = nullptr)
        : DesktopContainer(child, title, std::move(onClose), 824, 560, parent)
    {
    }
};

}  // namespace app::ui
