#pragma once
// The full-screen card of today's poem: the picture filling the screen under a dark
// veil, the picture again at full height, the product row and the poem near the bottom,
// and a round close button. Without a picture address only the grey card and the close
// button remain. While shown it holds the keyboard; Esc closes it as the button does.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace app::ui {
class CustomNetImage;
}

namespace app {

class DailyPoemWidget : public QWidget {
    Q_OBJECT
public:
    DailyPoemWidget(std::optional<QString> imageUrl, QString poem, std::function<void()> onClose,
                    QWidget *parent = nullptr);

    // The window's top safe-area inset; the close button keeps 16 pixels below it.
    void setTopInset(int inset);

    bool hasPicture() const { return m_hasPicture; }
    QAbstractButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();
    void requestClose();

    bool m_hasPicture = false;
    int m_topInset = 0;
    std::function<void()> m_onClose;
    ui::CustomNetImage *m_background = nullptr;
    QWidget *m_veil = nullptr;
    QWidget *m_scrim = nullptr;
    ui::CustomNetImage *m_picture = nullptr;
    QWidget *m_block = nullptr;
    QAbstractButton *m_close = nullptr;
};

}  // namespace app
