#pragma once
// The phone home's avatar row (with the editing card) above its sessions, and its drawer:
// the current avatar, the member card and the ways into search, resources, history and
// key memories.
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPainter;
class QRectF;
class QVariantAnimation;

namespace app {

class AvatarBaseCubit;
class AvatarSidebarCubit;

namespace account {
class ElidedLabel;
}
namespace ui {
class CustomAvatarImage;
class SideScrollRow;
}

// What the phone drawer and the desktop side bar share: the member card's picture with a
// band along its bottom, and a menu entry (20 px icon, label, forward arrow, divider).
void paintMemberCardFace(QPainter &p, const QRectF &box, qreal band, QColor bandColour, bool fadeBand, bool hover);
void paintSidebarMenuRow(QPainter &p, const QRectF &box, const QString &icon, const QString &label, const QFont &font,
                         bool arrow, bool divider);

class AvatarMenuWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;

    explicit AvatarMenuWidget(AvatarBaseCubit *cubit, QWidget *parent = nullptr);

    QList<QWidget *> avatarButtons() const { return m_buttons; }
    QWidget *editCard() const { return m_edit; }

private:
    void render();

    QPointer<AvatarBaseCubit> m_cubit;
    ui::SideScrollRow *m_scroll = nullptr;
    QList<QWidget *> m_buttons;
    QWidget *m_edit = nullptr;
};

class AvatarBaseSidebar : public QWidget {
    Q_OBJECT
public:
    static int widthFor(int screenWidth);

    // `close` closes the drawer; every entry runs it before it opens its page.
    AvatarBaseSidebar(std::optional<QString> avatarCode, AvatarSidebarCubit *cubit, std::function<void()> close,
                      QWidget *parent = nullptr);

    QString nameText() const;
    QString codeText() const;
    QString expiryText() const;
    QString memberText() const;
    // The taps of the member card, the search bar and the three entries, in screen order.
    QList<QWidget *> entries() const { return m_entries; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void open(const QString &path);

    std::optional<QString> m_code;
    QPointer<AvatarSidebarCubit> m_cubit;
    std::function<void()> m_close;
    ui::CustomAvatarImage *m_picture = nullptr;
    account::ElidedLabel *m_name = nullptr;
    account::ElidedLabel *m_codeLabel = nullptr;
    QLabel *m_member = nullptr;
    account::ElidedLabel *m_expiry = nullptr;
    QList<QWidget *> m_entries;
};

// The drawer over the window: a barrier and the side bar sliding in from the left. A press
// on the barrier or Esc closes it.
class AvatarDrawerOverlay : public QWidget {
    Q_OBJECT
public:
    AvatarDrawerOverlay(QWidget *window, std::optional<QString> avatarCode, AvatarSidebarCubit *cubit);

    AvatarBaseSidebar *sidebar() const { return m_sidebar; }
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();

    AvatarBaseSidebar *m_sidebar = nullptr;
    QVariantAnimation *m_slide = nullptr;
    qreal m_shown = 0;
};

}  // namespace app
