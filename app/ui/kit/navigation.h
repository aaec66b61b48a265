#pragma once
// The frame of full pages: the navigation bar (back, centred title, right view), the
// page with its background picture, and the small round frosted icon button.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;

namespace app::ui {

struct TextStyle;
class FrostedBackdrop;

enum class BackButtonType { defaultType, circle, boxed };
enum class BackgroundPosition { top, bottom };

// The back action on `page` (Qt::Key_Back: the phone's system back, and Esc on the desktop's
// full-window pages) runs `back`, what its back arrow does.
void takeBackKey(QWidget *page, std::function<void()> back);

// The one back button: a bare chevron, the chevron on a frosted circle over pictures and
// coloured page heads, or on a 30 px white bordered box (desktop web pages). Enter, Space
// or a click runs `onTap`.
class BackButton : public QWidget {
    Q_OBJECT
public:
    BackButton(BackButtonType type, std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    BackButtonType m_type;
    std::function<void()> m_onTap;
    FrostedBackdrop *m_backdrop = nullptr;
};

// The round frosted button over pictures and in the bar's right slot; what lies under it
// shows through blurred.
class NavigationItem : public QWidget {
    Q_OBJECT
public:
    NavigationItem(const QString &icon, std::function<void()> onTap = {}, qreal size = 30,
                   QWidget *parent = nullptr);

    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    std::function<void()> m_onTap;
    qreal m_size;
    bool m_hover = false;
    FrostedBackdrop *m_backdrop = nullptr;
};

class CustomNavigationBar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title{};
        QWidget *rightView = nullptr;  // taken over
        QWidget *titleView = nullptr;  // taken over
        QColor backgroundColor = Qt::transparent;
        QColor bottomBorderColor = Qt::transparent;
        bool showBack = true;
        std::function<void()> onBack{};
        BackButtonType backButtonType = BackButtonType::defaultType;
        std::optional<QFont> titleFont{};
        std::optional<QColor> titleColor{};
        int topInset = 0;
    };

    explicit CustomNavigationBar(Options options, QWidget *parent = nullptr);

    // 100 with a right view, else 54 with the back button, else 0.
    int sideSlotWidth() const;
    QWidget *backButton() const { return m_back; }
    QString title() const { return m_options.title; }
    void setTitle(const QString &title);

    // What back does without a callback: the router installs its pop here. Until then
    // the bar closes its window.
    static void setDefaultBackHandler(std::function<void(QWidget *bar)> handler);

    // What its back arrow does.
    void goBack();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Options m_options;
    QWidget *m_back = nullptr;
    QLabel *m_titleLabel = nullptr;
};

// The page frame: a background colour, a picture pinned to the top or the bottom, and
// the content above it. A click on empty space ends text entry.
class CustomBgView : public QWidget {
    Q_OBJECT
public:
    CustomBgView(QWidget *child, std::optional<QString> backgroundImage = std::nullopt,
                 QColor backgroundColor = QColor::fromRgb(0xFFEEF2F6),
                 BackgroundPosition position = BackgroundPosition::top, QWidget *parent = nullptr);

    // The picture shown: the given path unless absent or empty, else the default of the
    // position.
    QString picture() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::optional<QString> m_image;
    QColor m_background;
    BackgroundPosition m_position;
};

}  // namespace app::ui
