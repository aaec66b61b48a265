#pragma once
// The strip above a desktop conversation: who it is with on the left, the conversation's
// actions as icon buttons on the right. An action exists when its callback is given.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace app::ui {

class IconView;

class DesktopActionsBar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> title{};
        std::optional<QStringList> pictures{};
        bool pinned = false;
        bool compact = false;
        bool liked = false;
        std::function<void()> onPin{};
        std::function<void()> onDelete{};
        std::function<void()> onLike{};
        std::function<void()> onGift{};
        std::function<void()> onHistory{};
        std::function<void()> onNewChat{};
        std::function<void()> onBack{};
        std::function<void()> onEdit{};
    };

    explicit DesktopActionsBar(Options options, QWidget *parent = nullptr);

    // The action buttons left to right ("like", "pin", "delete", "gift", "history",
    // "newChat", "edit"); an empty slot is named "".
    QStringList actionNames() const;
    QWidget *action(const QString &name) const;
    QWidget *identityPicture() const { return m_picture; }
    QWidget *backArrow() const { return m_backArrow; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Options m_options;
    QList<std::pair<QString, QWidget *>> m_actions;
    QWidget *m_picture = nullptr;
    QWidget *m_backArrow = nullptr;
    QLabel *m_title = nullptr;
};

}  // namespace app::ui
