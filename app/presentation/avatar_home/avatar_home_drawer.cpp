/*
 * Paints and runs the home's avatar row and the drawer that slides in over the window. The row and
 * the drawer's sidebar each follow a cubit: every changed signal leads to a render from the whole
 * state, and the constructors render once for the state already held. The overlay owns the sidebar
 * and hands it its own dismissal as the close callback, so a tapped entry first closes the drawer
 * and then pushes a route carrying the avatar code. One animated value both slides the sidebar and
 * darkens the window behind it. The free paint functions draw the faces of the tappable cards and
 * rows.
 */
#include "app/presentation/avatar_home/avatar_home_drawer.h"

#include "app/core/utils/date_time_util.h"
#include "app/core/utils/membership_expiry.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/avatar_home/avatar_base_cubit.h"
#include "app/presentation/avatar_home/home_navigation.h"
#include "app/presentation/avatar_home/home_widgets.h"
#include "app/presentation/avatar_page/avatar_sidebar_cubit.h"
#include "app/presentation/frame/frame_style.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/side_scroll_row.h"
#include "app/ui/kit/rebuilt_focus.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace app {

using ui::palette::white;

namespace {

constexpr int kCurrentChip = 32;
constexpr int kOtherChip = 24;
constexpr int kEditCardWidth = 134;

QString editCardText() { return QStringLiteral("塑造\"我的\""); }

// The face of the edit card, redrawn from the box it is given. The outline is inset by half a
// pixel so that the one-pixel border drawn along it later stays inside the box instead of losing
// its outer half.
void paintEditCard(QPainter &p, const QRectF &box, bool hover)
{
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    // A factor of 100 leaves the colour as it is, so one call serves both states; 115 darkens it
    // under the pointer.
    p.fillPath(path, QColor::fromRgba(ui::palette::editCard).darker(hover ? 115 : 100));
    // The gradient stripe along the bottom edge.
    QLinearGradient stripe(box.topLeft(), box.topRight());
    stripe.setColorAt(0, QColor::fromRgba(ui::palette::gradientStart));
    stripe.setColorAt(1, QColor::fromRgba(ui::palette::chatRimEnd));
    // The clip cuts the three-pixel stripe to the rounded corners. It is lifted before the border
    // is drawn, because the border straddles the path and the clip would cut away its outer half.
    p.save();
    p.setClipPath(path);
    p.fillRect(QRectF(box.left(), box.bottom() - 3, box.width(), 3), stripe);
    p.restore();
    p.setPen(QPen(ui::AppColors::withOpacity(white, 0.6), 1));
    p.drawPath(path);
    const QRectF icon(box.left() + 14, box.center().y() - 9, 18, 18);
    ui::KitIcons::paint(p, icon, QStringLiteral("assets/images/chat/chat_edit_icon.png"), QColor(Qt::white));
    // The text starts 6 px after the icon and stops 10 px before the card's right edge. On a card
    // 134 wide at x 0 the icon spans 14 to 32, so the text gets 134 - 32 - 16 = 86 px, from 38 to
    // 124.
    drawElided(p, QRectF(icon.right() + 6, box.top(), box.right() - icon.right() - 16, box.height()), editCardText(),
               ui::AppFonts::font(13, 500), Qt::white);
}

}  // namespace

AvatarMenuWidget::AvatarMenuWidget(AvatarBaseCubit *cubit, QWidget *parent) : QWidget(parent), m_cubit(cubit)
{
    setFixedHeight(kRowHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_scroll = new ui::SideScrollRow(4, this);
    // The scroller takes all the spare width while the edit card keeps its fixed size, so the card
    // stays in view however many avatars there are.
    row->addWidget(m_scroll, 1);
    auto *edit = new PaintedTap(editCardText(), paintEditCard, 18, this);
    edit->setObjectName(QStringLiteral("editAvatarCard"));
    edit->setFixedSize(kEditCardWidth, kRowHeight);
    // The current avatar is read at the time of the click, not when the row is built, so the page
    // follows later selections. With no current avatar the route gets an empty code.
    connect(edit, &PaintedTap::clicked, this, [this] {
        if (!m_cubit)
            return;
        HomeNavigation::current().push(routeLocation(
            QStringLiteral("/edit_avatar_base"), {{QStringLiteral("avatarCode"), m_cubit->state().currentAvatarId.value_or(QString())}}));
    });
    m_edit = edit;
    row->addWidget(edit);
    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, &AvatarMenuWidget::render);
    render();
}

// Throws away all chips and builds them anew from the state, with no comparison against the old
// ones. Without a cubit the row stays as it is.
void AvatarMenuWidget::render()
{
    if (!m_cubit)
        return;
    const AvatarBaseState &s = m_cubit->state();
    // Has to be created before the old chips go and to live until the new ones stand, so it is a
    // local of the whole function.
    const ui::KeyboardStaysThroughRebuild keyboard(m_scroll->strip());
    // A chip may be the one whose tap made this state: it goes after the tap has ended.
    for (QWidget *chip : std::as_const(m_buttons)) {
        // Deletion waits for the event loop, so the old chip is hidden at once; otherwise it would
        // still show beside its replacement.
        chip->hide();
        chip->deleteLater();
    }
    m_buttons.clear();
    // Clears the layout's items, including the stretch added by the previous render, which would
    // otherwise pile up. Deleting an item does not delete its widget; the chips are already on
    // their way out above.
    while (QLayoutItem *item = m_scroll->row()->takeAt(0))
        delete item;
    for (const UserAvatarBriefResponse &avatar : s.userAvatars) {
        // Two empty optionals compare equal, so without the first test an avatar lacking a code
        // would be marked as current whenever no avatar is selected.
        const bool current = avatar.avatarCode && avatar.avatarCode == s.currentAvatarId;
        const QColor ring = current ? QColor::fromRgba(ui::palette::primary) : ui::AppColors::withOpacity(white, 0.8);
        auto *chip = new AvatarChip(avatar.name.value_or(QString()), avatar.avatarUrl, current ? kCurrentChip : kOtherChip,
                                    current ? 2 : 1, ring, m_scroll->strip());
        // The avatar is captured by value, since the list it comes from belongs to the state and
        // may be replaced while the chip lives.
        connect(chip, &AvatarChip::clicked, this, [this, avatar] {
            if (m_cubit)
                m_cubit->selectAvatar(avatar);
        });
        m_scroll->row()->addWidget(chip, 0, Qt::AlignVCenter);
        m_buttons.append(chip);
    }
    // The trailing stretch keeps a few chips together at the left instead of spreading them over
    // the row.
    m_scroll->row()->addStretch(1);
}

// Three quarters of the screen in whole pixels, at most 300: a width of 360 gives 270, 390 gives
// 292, and from 400 on the result is 300.
int AvatarBaseSidebar::widthFor(int screenWidth) { return std::min(screenWidth * 3 / 4, 300); }

namespace {

// The picture and badge of the drawer's head.
class DrawerPortrait : public QWidget {
public:
    explicit DrawerPortrait(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(60, 60);
        m_picture = new ui::CustomAvatarImage(QString(), 56, this);
        // A 56 px picture moved in by 2 leaves a margin of 2 px on each side of the 60 px widget
        // for the ring.
        m_picture->move(2, 2);
    }
    ui::CustomAvatarImage *picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(ui::palette::drawerRing), 2));
        // The pen is 2 px wide and centred on the ellipse, so an inset of 1 makes the ring fill
        // exactly the outer 2 px around the picture.
        p.drawEllipse(QRectF(1, 1, 58, 58));
    }

private:
    ui::CustomAvatarImage *m_picture;
};

class DrawerBadge : public QWidget {
public:
    explicit DrawerBadge(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(20, 20);
        // The badge lies over the tappable head; letting the mouse through keeps a tap on it
        // working as a tap on the head.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::KitIcons::paint(p, QRectF(rect()), QStringLiteral("assets/images/avatarbase/avatarbase_vip_icon.png"));
    }
};

}  // namespace

// Draws the picture, then a band of the given height along the bottom, then the hover tint, all
// under one rounded clip so that none of them spills over the corners. For a box 100 high and a
// band of 34, the strip runs from 66 to 100.
void paintMemberCardFace(QPainter &p, const QRectF &box, qreal band, QColor bandColour, bool fadeBand, bool hover)
{
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    p.save();
    p.setClipPath(path);
    ui::KitIcons::paint(p, box, QStringLiteral("assets/images/avatarbase/avatarbase_vip_bg.png"));
    const QRectF strip(box.left(), box.bottom() - band, box.width(), band);
    if (fadeBand) {
        QLinearGradient fill(strip.topLeft(), strip.bottomLeft());
        // Both stops use the same colour, so only the opacity changes from the top of the strip to
        // the bottom.
        fill.setColorAt(0, ui::AppColors::withOpacity(bandColour.rgba(), 0));
        fill.setColorAt(1, bandColour);
        p.fillRect(strip, fill);
    } else {
        p.fillRect(strip, bandColour);
    }
    if (hover)
        p.fillRect(box, ui::AppColors::withOpacity(0xFF000000, 0.04));
    p.restore();
}

void paintSidebarMenuRow(QPainter &p, const QRectF &box, const QString &icon, const QString &label, const QFont &font,
                         bool arrow, bool divider)
{
    ui::KitIcons::paint(p, QRectF(box.left(), box.center().y() - 10, 20, 20), icon);
    // The label keeps 30 px free on both sides, for the icon on the left and the arrow on the
    // right. In a row 268 wide it runs from 30 to 238, and the arrow's tip sits at 260. The space
    // is kept even when no arrow is drawn.
    drawElided(p, QRectF(box.left() + 30, box.top(), box.width() - 60, box.height()), label, font,
               QColor::fromRgba(ui::palette::titleText));
    if (arrow) {
        p.setPen(QPen(QColor::fromRgba(ui::palette::symbolGrey), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c(box.right() - 8, box.center().y());
        p.drawPolyline(QList<QPointF>{c + QPointF(-3, -5), c, c + QPointF(-3, 5)});
    }
    if (divider) {
        p.setPen(QPen(QColor::fromRgba(ui::palette::menuDivider), 1));
        // Half a pixel up keeps the line within the row, where the row's own lower edge would cut
        // it.
        p.drawLine(QPointF(box.left(), box.bottom() - 0.5), QPointF(box.right(), box.bottom() - 0.5));
    }
}

namespace {

void paintMemberCard(QPainter &p, const QRectF &box, bool hover)
{
    paintMemberCardFace(p, box, 34, QColor::fromRgba(ui::palette::memberBand), true, hover);
}

void paintMenuRow(QPainter &p, const QRectF &box, const QString &icon, const QString &label, bool hover, bool divider)
{
    // The tint goes down first so that it lies under the icon and the label.
    if (hover)
        p.fillRect(box, ui::AppColors::withOpacity(0xFF000000, 0.03));
    paintSidebarMenuRow(p, box, icon, label, ui::AppFonts::font(15, 500), true, divider);
}

}  // namespace


// Builds the whole column once; later state changes only replace texts and the picture. Pages are
// opened with the code passed in here, not with the one in the cubit's detail, so the entries work
// before the detail has loaded.
AvatarBaseSidebar::AvatarBaseSidebar(std::optional<QString> avatarCode, AvatarSidebarCubit *cubit, std::function<void()> close,
                                     QWidget *parent)
    : QWidget(parent), m_code(std::move(avatarCode)), m_cubit(cubit), m_close(std::move(close))
{
    setObjectName(QStringLiteral("avatarBaseSidebar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = account::scrollColumn(new QWidget);
    QWidget *content = scroll->widget();
    outer->addWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 7, 16, 16);
    column->setSpacing(20);

    // The avatar: picture, name and code; a tap closes the drawer.
    auto *head = new PaintedTap(QStringLiteral("关闭"), {}, 8, content);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(12);
    auto *portrait = new DrawerPortrait(head);
    // Presses on the picture must reach the head around it, which is what closes the drawer.
    portrait->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture = portrait->picture();
    auto *badge = new DrawerBadge(head);
    headRow->addWidget(portrait);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_name = new account::ElidedLabel(QString(), 16, 600, ui::palette::titleText);
    m_codeLabel = new account::ElidedLabel(QString(), 12, 400, ui::palette::symbolGrey);
    texts->addStretch(1);
    texts->addWidget(m_name);
    texts->addWidget(m_codeLabel);
    texts->addStretch(1);
    headRow->addLayout(texts, 1);
    head->setFixedHeight(64);
    // The badge is in no layout, so it is placed by hand: 44 + 20 = 64, which puts its lower edge
    // on the bottom of the 64 px head and lets it overlap the portrait's lower right corner.
    badge->move(44, 44);
    badge->raise();
    connect(head, &PaintedTap::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    column->addWidget(head);

    // The member card.
    auto *card = new PaintedTap(QStringLiteral("会员权益"), paintMemberCard, 12, content);
    card->setObjectName(QStringLiteral("memberCard"));
    card->setFixedHeight(100);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 14, 16, 10);
    cardColumn->setSpacing(6);
    m_member = frameLabel(QString(), 16, 600, ui::palette::memberInk);
    m_member->setAttribute(Qt::WA_TransparentForMouseEvents);
    cardColumn->addWidget(m_member);
    auto *chip = frameLabel(QStringLiteral("更多权益 ›"), 11, 500, ui::palette::memberInk);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Appended to the existing style sheet, because setting a new one alone would drop the styling
    // the label came with.
    chip->setStyleSheet(chip->styleSheet() + QStringLiteral("background: rgba(255,255,255,0.55); border-radius: 9px; padding: 1px 8px;"));
    cardColumn->addWidget(chip, 0, Qt::AlignLeft);
    cardColumn->addStretch(1);
    m_expiry = new account::ElidedLabel(QString(), 12, 400, white);
    m_expiry->setAttribute(Qt::WA_TransparentForMouseEvents);
    cardColumn->addWidget(m_expiry);
    connect(card, &PaintedTap::clicked, this, [this] { open(QStringLiteral("/member")); });
    column->addWidget(card);
    // Entries are collected from top to bottom as they are built; the head is left out, as it
    // opens no page.
    m_entries.append(card);

    // The search bar.
    auto *search = new PaintedTap(
        QStringLiteral("搜索"),
        [](QPainter &p, const QRectF &box, bool hover) {
            QPainterPath path;
            path.addRoundedRect(box, box.height() / 2, box.height() / 2);
            p.fillPath(path, QColor::fromRgba(ui::palette::drawerSearch).darker(hover ? 104 : 100));
            ui::KitIcons::paint(p, QRectF(box.left() + 12, box.center().y() - 8, 16, 16), QStringLiteral("search"),
                                QColor::fromRgba(ui::palette::symbolGrey));
            drawElided(p, QRectF(box.left() + 34, box.top(), box.width() - 44, box.height()), QStringLiteral("搜索"),
                       ui::AppFonts::font(14), QColor::fromRgba(ui::palette::symbolGrey));
        },
        18, content);
    search->setObjectName(QStringLiteral("drawerSearch"));
    search->setFixedHeight(36);
    connect(search, &PaintedTap::clicked, this, [this] { open(QStringLiteral("/search_memory")); });
    column->addWidget(search);
    m_entries.append(search);

    // The two menu entries under one another, with no gap between them.
    auto *menu = new QVBoxLayout;
    menu->setSpacing(0);
    struct Entry {
        const char *label, *icon, *path;
    };
    const Entry menuEntries[] = {{"资源配置", "assets/images/avatarbase/avatarbase_resource_icon.png", "/my_resource"},
                                 {"历史记录", "assets/images/avatarbase/avatarbase_history_icon.png", "/avatar_history"}};
    for (const Entry &e : menuEntries) {
        // The labels hold Chinese text and need UTF-8 decoding, while the icon and path strings
        // are plain ASCII. The handlers below capture these strings by value because they outlive
        // the loop.
        const QString label = QString::fromUtf8(e.label), icon = QString::fromLatin1(e.icon), path = QString::fromLatin1(e.path);
        auto *row = new PaintedTap(
            label, [label, icon](QPainter &p, const QRectF &box, bool hover) { paintMenuRow(p, box, icon, label, hover, true); }, 4,
            content);
        row->setFixedHeight(68);
        connect(row, &PaintedTap::clicked, this, [this, path] { open(path); });
        menu->addWidget(row);
        m_entries.append(row);
    }
    column->addLayout(menu);

    column->addWidget(frameLabel(QStringLiteral("摘要"), 13, 500, ui::palette::symbolGrey));
    const QString keyLabel = QStringLiteral("关键记忆");
    auto *key = new PaintedTap(
        keyLabel,
        [keyLabel](QPainter &p, const QRectF &box, bool hover) {
            paintMenuRow(p, box, QStringLiteral("assets/images/avatarbase/avatarbase_key_icon.png"), keyLabel, hover, false);
        },
        4, content);
    key->setFixedHeight(28);
    connect(key, &PaintedTap::clicked, this, [this] { open(QStringLiteral("/key_memory")); });
    column->addWidget(key);
    m_entries.append(key);
    column->addStretch(1);

    // Without a cubit the sidebar still works and shows the fallback texts set by the render
    // below.
    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, &AvatarBaseSidebar::render);
    render();
}

QString AvatarBaseSidebar::nameText() const { return m_name->text(); }
QString AvatarBaseSidebar::codeText() const { return m_codeLabel->text(); }
QString AvatarBaseSidebar::expiryText() const { return m_expiry->text(); }
QString AvatarBaseSidebar::memberText() const { return m_member->text(); }

// Detail and membership can each be absent, so every field has its own fallback and a render with
// only one of them is valid.
void AvatarBaseSidebar::render()
{
    const std::optional<AvatarDO> detail = m_cubit ? m_cubit->state().avatarDetail : std::nullopt;
    const std::optional<MemberInfo> member = m_cubit ? m_cubit->state().memberInfo : std::nullopt;
    m_picture->setUrl(detail ? detail->avatarUrl.value_or(QString()) : QString());
    // Only a missing name is replaced; a name that is present but empty is shown empty. The member
    // label below differs, falling back when it is empty too.
    m_name->setText(detail && detail->name ? *detail->name : QStringLiteral("dive"));
    m_codeLabel->setText(detail ? detail->avatarCode.value_or(QString()) : QString());
    m_member->setText(member && !member->memberLabel.isEmpty() ? member->memberLabel : QStringLiteral("尊贵的年会员"));
    // Stays empty without a detail and is passed on like that. The current time is read on each
    // render, so the date is worked out again only when the state changes.
    std::optional<QDateTime> expiry;
    if (detail)
        expiry = membershipExpiry(detail->expiryTime, detail->createTime, QDateTime::currentDateTime());
    m_expiry->setText(QStringLiteral("您的会员权益于") + formatExpiryDate(expiry) + QStringLiteral("过期"));
}

void AvatarBaseSidebar::open(const QString &path)
{
    // The drawer closes first; a page opens only for a known avatar.
    const std::optional<QString> code = m_code;
    const std::function<void()> close = m_close;
    if (close)
        close();
    if (code)
        HomeNavigation::current().push(routeLocation(path, {{QStringLiteral("avatarCode"), *code}}));
}

void AvatarBaseSidebar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

// Covers the whole window as its child and starts sliding in at once, so creating the object is
// all it takes to open the drawer.
AvatarDrawerOverlay::AvatarDrawerOverlay(QWidget *window, std::optional<QString> avatarCode, AvatarSidebarCubit *cubit)
    : QWidget(window)
{
    setObjectName(QStringLiteral("avatarDrawer"));
    setFocusPolicy(Qt::StrongFocus);
    ui::keepFocusWithin(this);
    m_sidebar = new AvatarBaseSidebar(std::move(avatarCode), cubit, [this] { dismiss(); }, this);
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(180);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    // Each animation step stores the progress, moves the sidebar and repaints, so that the
    // position and the darkness of the backdrop stay in step.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toReal();
        place();
        update();
    });
    // A child without a layout does not grow with its parent, so the overlay watches the window
    // for size changes.
    window->installEventFilter(this);
    setGeometry(window->rect());
    place();
    // A child created after its parent became visible stays hidden until shown. Raising puts it
    // above the page, and taking the focus lets Escape arrive here.
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    m_slide->start();
}

// Goes away without an animation. A second call finds the overlay hidden and does nothing.
// Deletion is deferred because the call can come from a click or key handler of the overlay or its
// children that is still running.
void AvatarDrawerOverlay::dismiss()
{
    if (!isVisible())
        return;
    hide();
    deleteLater();
}

void AvatarDrawerOverlay::place()
{
    const int w = AvatarBaseSidebar::widthFor(width());
    // Slides from just outside the left edge to 0. In a window 400 wide the sidebar is 300 wide:
    // at progress 0.5 it sits at -150, at 1 it sits at 0.
    m_sidebar->setGeometry(int(-w * (1 - m_shown)), 0, w, height());
}

bool AvatarDrawerOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    // The event is passed on, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void AvatarDrawerOverlay::paintEvent(QPaintEvent *)
{
    // The backdrop's opacity follows the slide, reaching 0.4 at the end; halfway it is 0.2.
    QPainter(this).fillRect(rect(), ui::AppColors::withOpacity(0xFF000000, 0.4 * m_shown));
}

void AvatarDrawerOverlay::mousePressEvent(QMouseEvent *event)
{
    // Presses that no child of the sidebar takes also arrive here, so the position decides: beside
    // the sidebar closes the drawer, on its blank parts nothing happens.
    if (!m_sidebar->geometry().contains(event->position().toPoint()))
        dismiss();
}

void AvatarDrawerOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace app
