/*
 * Builds a fixed-height strip with an identity block on the left and icon buttons on the right,
 * all laid out once in the constructor from the options it is given. The constructor records each
 * action slot in m_actions, which actionNames and action later read back in left-to-right order.
 * The title label gets its text in resizeEvent, because eliding needs the width the layout has
 * given it. Later changes to pinned, liked or the title have no path into the widgets, so a new
 * state needs a new bar.
 */
#include "app/ui/kit/desktop_actions_bar.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/group_avatar.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/navigation.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace app::ui {
namespace {

// A 24 px picture that is a button.
class ActionButton : public IconView {
public:
    ActionButton(const QString &asset, std::optional<QColor> tint, const QString &name, std::function<void()> onTap,
                 QWidget *parent)
        : IconView(asset, 24, tint, parent), m_onTap(std::move(onTap))
    {
        // Strong focus lets Tab as well as a click reach the button, which keyPressEvent relies
        // on. The name doubles as tooltip because the picture carries no text.
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(name);
        setToolTip(name);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Acts on release and only inside the button, so a press dragged off the picture before
        // letting go is dropped.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Space, Return and keypad Enter act like a click; other keys, and these too when there is
        // no callback, go to the base class.
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_onTap)
            m_onTap();
        else
            IconView::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent *e) override
    {
        // The picture goes first so that the ring lies on top of it.
        IconView::paintEvent(e);
        if (showsFocusRing(this)) {
            QPainter p(this);
            paintFocusRing(p, rect(), 4);
        }
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    std::function<void()> m_onTap;
};

}  // namespace

DesktopActionsBar::DesktopActionsBar(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    setFixedHeight(72);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 0);
    // Zero spacing leaves the gaps to explicit addSpacing calls, so an absent part leaves no stray
    // gap behind.
    row->setSpacing(0);
    const QColor dark = QColor::fromRgba(palette::iconDark);

    // Identity.
    const QStringList pictures = m_options.pictures.value_or(QStringList());
    const bool hasTitle = m_options.title.has_value();
    // An empty picture list still counts as identity: compact mode then shows the back arrow,
    // though no picture is made. Whichever way this block goes, it ends in something with stretch
    // 1, the title or an empty stretch, and that pushes the actions to the right edge.
    if (hasTitle || m_options.pictures) {
        if (m_options.compact) {
            m_backArrow = new BackButton(BackButtonType::defaultType, m_options.onBack, this);
            row->addWidget(m_backArrow);
            row->addSpacing(12);
        }
        if (pictures.size() > 1) {
            m_picture = new GroupAvatar(pictures, 48, 2, Qt::white, this);
        } else if (pictures.size() == 1) {
            // A radius of 24 on a 48 px square makes the lone picture round.
            m_picture = new CustomNetImage({.url = pictures.first(),
                                            .width = 48,
                                            .height = 48,
                                            .fit = ImageFit::cover,
                                            .borderRadius = CornerRadii::all(24),
                                            .type = CustomNetImageType::avatar},
                                           this);
        }
        if (m_picture)
            row->addWidget(m_picture);
        if (m_picture && hasTitle)
            row->addSpacing(12);
        if (hasTitle) {
            m_title = new QLabel(this);
            m_title->setFont(AppFonts::font(18, 500));
            m_title->setTextFormat(Qt::PlainText);
            QPalette pal = m_title->palette();
            pal.setColor(QPalette::WindowText, QColor::fromRgba(palette::ink));
            m_title->setPalette(pal);
            // An ignored horizontal size hint keeps a long title from widening the bar; the label
            // takes the room left over, and the tooltip keeps the full title readable when it is
            // cut.
            m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            m_title->setToolTip(*m_options.title);
            row->addWidget(m_title, 1);
        } else {
            row->addStretch(1);
        }
    } else {
        row->addStretch(1);
    }
    row->addSpacing(24);

    // Actions.
    auto add = [&](const QString &name, const QString &asset, std::optional<QColor> tint, const QString &label,
                   std::function<void()> onTap, qreal rotation = 0) {
        // The first slot gets no gap of its own, as the 24 px after the identity block already
        // separates it.
        if (!m_actions.isEmpty())
            row->addSpacing(24);
        // Read before the callback is moved into the button, because a moved-from std::function no
        // longer tells whether one was given.
        const bool present = bool(onTap);
        QWidget *w;
        if (present) {
            auto *button = new ActionButton(asset, tint, label, std::move(onTap), this);
            button->setRotation(rotation);
            w = button;
        } else {
            w = new QWidget(this);  // keeps the place of a missing action
            w->setFixedSize(24, 24);
        }
        row->addWidget(w);
        // A placeholder is recorded with an empty name, so action("pin") gives nullptr when no pin
        // callback was passed, while the slot still counts in actionNames.
        m_actions.append({present ? name : QString(), w});
    };
    if (m_options.compact) {
        add(QStringLiteral("gift"), QStringLiteral("assets/images/desktop/chat/action_gift.png"), dark,
            QStringLiteral("打赏"), m_options.onGift);
    } else {
        if (m_options.liked)
            add(QStringLiteral("like"), QStringLiteral("assets/images/nav/nav_liked_icon.png"), std::nullopt,
                QStringLiteral("取消喜欢"), m_options.onLike);
        else
            add(QStringLiteral("like"), QStringLiteral("assets/images/nav/nav_like_icon.png"), dark,
                QStringLiteral("喜欢"), m_options.onLike);
        // The pinned state changes tint and label and turns the same picture by 180 degrees; the
        // name stays "pin" either way, so lookups don't depend on the state.
        add(QStringLiteral("pin"), QStringLiteral("assets/images/desktop/chat/action_pinned.png"),
            m_options.pinned ? QColor::fromRgba(palette::pinnedIcon) : dark,
            m_options.pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"), m_options.onPin,
            m_options.pinned ? 180.0 : 0.0);
        add(QStringLiteral("delete"), QStringLiteral("assets/images/desktop/chat/action_delete.png"), dark,
            QStringLiteral("删除"), m_options.onDelete);
        add(QStringLiteral("gift"), QStringLiteral("assets/images/desktop/chat/action_gift.png"), dark,
            QStringLiteral("打赏"), m_options.onGift);
        add(QStringLiteral("history"), QStringLiteral("assets/images/desktop/chat/action_history.png"), dark,
            QStringLiteral("对话历史"), m_options.onHistory);
        add(QStringLiteral("newChat"), QStringLiteral("assets/images/desktop/chat/action_new_chat.png"), dark,
            QStringLiteral("新对话"), m_options.onNewChat);
        // Unlike the six slots before it, edit holds no place when its callback is missing. With
        // onPin and onEdit alone the names are "", "pin", "", "", "", "", "edit".
        if (m_options.onEdit)
            add(QStringLiteral("edit"), QStringLiteral("assets/images/chat/chat_edit_icon.png"), dark,
                QStringLiteral("编辑"), m_options.onEdit);
    }
    setAccessibleName(m_options.title.value_or(QString()));
}

QStringList DesktopActionsBar::actionNames() const
{
    QStringList names;
    for (const auto &[name, widget] : m_actions)
        names << name;
    return names;
}

QWidget *DesktopActionsBar::action(const QString &name) const
{
    // Returns the first match, so an empty name finds the leftmost placeholder, if there is one.
    for (const auto &[n, widget] : m_actions) {
        if (n == name)
            return widget;
    }
    return nullptr;
}

void DesktopActionsBar::resizeEvent(QResizeEvent *)
{
    // Elides from the full title in m_options, not from the label's current text, so widening the
    // bar brings cut letters back.
    if (m_title && m_options.title)
        m_title->setText(m_title->fontMetrics().elidedText(*m_options.title, Qt::ElideRight, m_title->width()));
}

void DesktopActionsBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(palette::barBackground));
    // The border takes the last 1.2 px of the height: at 72 px it runs from 70.8 to 72, over the
    // background.
    p.fillRect(QRectF(0, height() - 1.2, width(), 1.2), QColor::fromRgba(palette::barBorder));
}

}  // namespace app::ui
