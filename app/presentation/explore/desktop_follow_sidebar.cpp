/*
 * Shows the followed avatars as a painted column and reports which one the user opens. A change in
 * the explore or auth state runs refresh(), which picks between a message and the list and hands
 * the list its avatars. The list is a single widget without a child per row: painting, hit
 * testing, tooltips and scrolling all work from the same row arithmetic. An opened row leaves
 * through the list's onOpen, which the column passes on to onOpenChat.
 */
#include "app/presentation/explore/desktop_follow_sidebar.h"

#include "app/core/auth/auth_cubit.h"
#include "app/presentation/explore/explore_avatar_card.h"
#include "app/presentation/explore/explore_cubit.h"
#include "app/presentation/group/group_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/image_loader.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace app {

namespace {

QFont followNameFont() { return ui::AppFonts::font(12); }

// "关注更多": a grey 64 px circle with a plus above its text.
class FollowMoreButton : public QAbstractButton {
public:
    explicit FollowMoreButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("关注更多"));
        setAccessibleName(text());
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // 88 by 90 px: as high as a list row, with 12 px beside the circle on the left and right,
        // so the focus ring, 3 px outside the circle, fits across the width.
        setFixedSize(FollowListView::picture + 24, FollowListView::rowHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal left = (width() - FollowListView::picture) / 2.0;
        const QRectF circle(left, 0, FollowListView::picture, FollowListView::picture);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ui::palette::followMoreCircle));
        p.drawEllipse(circle);
        QPen plus(QColor::fromRgba(ui::palette::symbolGrey), 2.5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(plus);
        const QPointF c = circle.center();
        p.drawLine(c - QPointF(11, 0), c + QPointF(11, 0));
        p.drawLine(c - QPointF(0, 11), c + QPointF(0, 11));
        p.setFont(followNameFont());
        p.setPen(QColor::fromRgba(ui::palette::textGrey));
        p.drawText(QRectF(0, FollowListView::picture + 6, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter, text());
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, circle.adjusted(-3, -3, 3, 3), FollowListView::picture / 2.0 + 3);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Clicks on the key press and returns, so the base class does not handle the same key a
        // second time.
        if (ui::isActivationKey(event)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

}  // namespace

// ---- FollowListView ----

FollowListView::FollowListView(QWidget *parent)
    : QWidget(parent), m_images(new ui::ImageSource([this] { update(); }, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("我的关注"));
}

void FollowListView::setAvatars(QList<UserAvatarFavoriteVO> avatars)
{
    // The side bar calls this on each state change, also when the favourites stayed the same; an
    // equal list then costs no layout and no repaint.
    if (avatars == m_avatars)
        return;
    m_avatars = std::move(avatars);
    // Keeps the current row valid when the list shrinks: row 4 of a list cut to 3 becomes row 2.
    // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs a low bound
    // not above the high one.
    m_current = std::clamp(m_current, 0, std::max(0, int(m_avatars.size()) - 1));
    // An empty list has no row to show a focus ring on, so it is left out of the Tab order.
    setFocusPolicy(m_avatars.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
    // The scroll area sizes the list to at least this.
    setMinimumHeight(sizeHint().height());
    updateGeometry();
    update();
}

QSize FollowListView::sizeHint() const
{
    const int n = int(m_avatars.size());
    // Gaps lie only between rows: 3 avatars need 3 * 90 + 2 * 16 = 302 px. The empty case is
    // separate because the formula would give -16.
    return {DesktopFollowSidebar::sidebarWidth, n == 0 ? 0 : n * rowHeight + (n - 1) * gap};
}

QRect FollowListView::rowRect(int row) const { return QRect(0, row * (rowHeight + gap), width(), rowHeight); }

int FollowListView::rowAt(QPoint position) const
{
    if (position.y() < 0)
        return -1;
    // Rows repeat every 106 px, of which the last 16 are gap. A point at y = 95 divides to row 0,
    // but that row ends at 89, so rowRect() turns it into -1.
    const int row = position.y() / (rowHeight + gap);
    if (row >= m_avatars.size() || !rowRect(row).contains(position))
        return -1;
    return row;
}

void FollowListView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect exposed = event->rect();
    // Only rows touching the exposed strip are drawn: for y from 200 to 500 these are rows 1 to 4.
    // With no avatars the last index is -1 and the loop does not run.
    const int first = std::max(0, exposed.top() / (rowHeight + gap));
    const int last = std::min(int(m_avatars.size()) - 1, exposed.bottom() / (rowHeight + gap));
    const QFont font = followNameFont();
    const QFontMetricsF metrics(font);
    const qreal dpr = devicePixelRatioF();
    // The picture is asked for in device pixels, rounded up: 64 px at a ratio of 1.25 gives 80.
    const QSize pixels(int(std::ceil(picture * dpr)), int(std::ceil(picture * dpr)));
    for (int i = first; i <= last; ++i) {
        const QRect row = rowRect(i);
        const QRectF circle((width() - picture) / 2.0, row.top(), picture, picture);
        const UserAvatarFavoriteVO &a = m_avatars[i];
        const QString url = a.avatarUrl.value_or(QString());
        // Asked for while painting, so a row that was never exposed asks for no picture. Until
        // there is one, the default picture stands in.
        const QImage image = url.isEmpty() ? QImage() : m_images->image(url, pixels);
        if (image.isNull()) {
            ui::CustomNetImage::paintDefault(p, circle, ui::CustomNetImageType::avatar, false,
                                             ui::CornerRadii::all(picture / 2.0), std::nullopt, picture / 2.0);
        } else {
            QPainterPath clip;
            clip.addEllipse(circle);
            // The circular clip has to be undone before the name is drawn, as the name lies below
            // the circle and would be cut away.
            p.save();
            p.setClipPath(clip);
            p.drawImage(coverRect(QSizeF(image.size()), circle), image);
            p.restore();
        }
        p.setFont(font);
        p.setPen(QColor::fromRgba(ui::palette::onSurface));
        const QRectF text(6, row.top() + picture + 6, width() - 12, 20);
        p.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
                   metrics.elidedText(a.name.value_or(QString()), Qt::ElideRight, text.width()));
        if (i == m_current && ui::showsFocusRing(this))
            ui::paintFocusRing(p, circle.adjusted(-3, -3, 3, 3), picture / 2.0 + 3);
    }
}

void FollowListView::setCurrent(int row)
{
    if (m_avatars.isEmpty())
        return;
    // Stops at both ends instead of wrapping, so the key handler can pass current + 1 or - 1
    // unchecked.
    m_current = std::clamp(row, 0, int(m_avatars.size()) - 1);
    setAccessibleName(m_avatars[m_current].name.value_or(QString()));
    // Keep the row in view inside the side bar's scroll area.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        // Stops at the nearest scroll area. The world page is a scroll area too and should not
        // move when a row changes.
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            const QRect r = rowRect(m_current);
            // The margin of 90 / 2 + 4 = 49 px around the row's centre brings the whole row into
            // view with 4 px to spare.
            area->ensureVisible(r.center().x(), r.center().y(), 0, rowHeight / 2 + 4);
            break;
        }
    }
    update();
}

void FollowListView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Sets the same row again for its side effects: the row scrolls into view, its name becomes
    // the accessible name and the ring is painted.
    setCurrent(m_current);
}

void FollowListView::mousePressEvent(QMouseEvent *event)
{
    // Another button stores -1, which makes the release do nothing.
    m_pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
}

void FollowListView::mouseReleaseEvent(QMouseEvent *event)
{
    // Opens only when press and release hit the same row; dragging to another row or into a gap
    // cancels. The exchange clears the pressed row in either case.
    const int pressed = std::exchange(m_pressed, -1);
    if (pressed >= 0 && pressed == rowAt(event->position().toPoint()) && onOpen) {
        // Set directly and not through setCurrent(), so a click does not scroll the list under the
        // pointer.
        m_current = pressed;
        onOpen(m_avatars[pressed]);
    }
}

void FollowListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Down) {
        setCurrent(m_current + 1);
        return;
    }
    if (event->key() == Qt::Key_Up) {
        setCurrent(m_current - 1);
        return;
    }
    // The range check covers the empty list, where the current row is 0 but no avatar exists.
    if (ui::isActivationKey(event) && m_current < m_avatars.size() && onOpen) {
        onOpen(m_avatars[m_current]);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FollowListView::event(QEvent *event)
{
    // One widget paints all the rows, so a tooltip per row has to be answered here. Passing the
    // row's rectangle makes the tip go away when the pointer leaves that row.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos());
        if (row >= 0)
            QToolTip::showText(help->globalPos(), m_avatars[row].name.value_or(QString()), this, rowRect(row));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- DesktopFollowSidebar ----

DesktopFollowSidebar::DesktopFollowSidebar(ExploreCubit *explore, AuthCubit *auth, QWidget *parent)
    : QWidget(parent),
      m_explore(explore),
      m_auth(auth),
      m_message(new QLabel(this)),
      m_scroll(new QScrollArea(this)),
      m_list(new FollowListView),
      m_more(new FollowMoreButton(this))
{
    setObjectName(QStringLiteral("desktopFollowSidebar"));
    setFixedWidth(sidebarWidth);
    auto *column = new QVBoxLayout(this);
    // The 1 px on the left stays free for the dividing line that paintEvent() draws.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("我的关注"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(headHeight);
    title->setFont(ui::AppFonts::font(15, 600));
    title->setStyleSheet(QStringLiteral("color: #13161F;"));
    column->addWidget(title);
    // 1 px for the line under the title, then 16 px of space.
    column->addSpacing(1 + 16);

    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(ui::AppFonts::font(12));
    m_message->setStyleSheet(QStringLiteral("color: #999999; padding: 0 8px;"));
    column->addWidget(m_message, 1);

    m_scroll->setWidget(m_list);
    // Must follow setWidget(), which turns the background fill of its widget on; otherwise the
    // list would cover the column's own colour.
    m_list->setAutoFillBackground(false);
    // The list follows the viewport's width, while its minimum height from setAvatars() makes a
    // long list scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    useThinScrollBars(m_scroll);
    // Takes what is left; a long list scrolls.
    m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column->addWidget(m_scroll, 1);
    column->addSpacing(12);
    column->addWidget(m_more, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    // Looks at onOpenChat when a row is opened, so the owner may set it after construction.
    m_list->onOpen = [this](const UserAvatarFavoriteVO &avatar) {
        if (onOpenChat)
            onOpenChat(avatar);
    };
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        if (onFollowMore)
            onFollowMore();
    });
    if (m_explore)
        connect(m_explore, &StateHolder::changed, this, &DesktopFollowSidebar::refresh);
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, &DesktopFollowSidebar::refresh);
    // The holders only signal changes, so the first state is read here.
    refresh();
}

// Asks isHidden() and not isVisible(), so the answer is also right while the column itself is not
// on screen.
QString DesktopFollowSidebar::messageText() const { return m_message->isHidden() ? QString() : m_message->text(); }

void DesktopFollowSidebar::refresh()
{
    // A missing or already destroyed auth holder counts as signed out.
    const bool signedIn = m_auth && m_auth->state().status == AuthStatus::authenticated;
    const QList<UserAvatarFavoriteVO> favorites = m_explore ? m_explore->state().favoriteAvatars : QList<UserAvatarFavoriteVO>{};
    QString message;
    if (!signedIn)
        message = QStringLiteral("登录后查看关注");
    else if (favorites.isEmpty())
        message = QStringLiteral("暂无关注");
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    // Signed out, the list is emptied even if the explore state still holds favourites.
    m_list->setAvatars(signedIn ? favorites : QList<UserAvatarFavoriteVO>{});
    m_scroll->setVisible(message.isEmpty());
    m_more->setVisible(signedIn);
}

void DesktopFollowSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(ui::palette::worldSidebar));
    p.fillRect(QRect(0, 0, 1, height()), QColor::fromRgba(ui::palette::worldLine));
    // The line starts at y = 72, right below the title, in the pixel the layout keeps free.
    p.fillRect(QRect(0, headHeight, width(), 1), QColor::fromRgba(ui::palette::worldLine));
}

}  // namespace app
