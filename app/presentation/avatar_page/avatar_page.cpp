/*
 * Builds the avatar dialog: a fixed-width side bar next to a content page, both driven by one
 * AvatarSidebarCubit. Clicks on avatars and menu entries go to the cubit, whose changed signal
 * runs AvatarSidebar::render() and AvatarPage::showContent(); neither widget keeps a selection of
 * its own beyond a record of what it last showed. Those records let frequent state changes pass
 * without rebuilding the avatar row or the content page. The private button classes paint
 * themselves, and loading begins when the side bar is first shown.
 */
#include "app/presentation/avatar_page/avatar_page.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/membership_expiry.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/utils/trace_log.h"
#include "app/core/utils/text_limit.h"
#include "app/di/service_locator.h"
#include "app/presentation/avatar_page/edit_avatar_page.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/avatar_home/avatar_home_drawer.h"
#include "app/presentation/frame/frame_close_dot.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/history/history_views.h"
#include "app/presentation/knowledge/resource_config_page.h"
#include "app/presentation/paying/member_screen.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/side_scroll_row.h"
#include "app/ui/kit/rebuilt_focus.h"

#include <QDateTime>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

// A null holder counts as signed out, so callers may pass the result of a failed lookup or a
// cleared QPointer.
bool isSignedIn(const AuthCubit *auth) { return auth && auth->state().status == AuthStatus::authenticated; }

// One avatar of the row: its picture in a circle (the name's first character until it
// loads, or when it has none), the selected one larger with a blue ring.
class AvatarDot : public QPushButton {
public:
    // Size, ring and picture size follow m_selected, which is fixed here. A change of selection
    // therefore needs a new dot, which rebuildAvatarRow() creates.
    AvatarDot(const UserAvatarBriefResponse &avatar, bool selected, QWidget *parent = nullptr)
        : QPushButton(parent), m_selected(selected)
    {
        // The name falls back to the avatar's code, then to an empty string, so the tooltip, the
        // accessible name and the initial come from the same text.
        const QString name = avatar.name.value_or(avatar.avatarCode.value_or(QString()));
        m_initial = leftVisible(name, 1);
        const int size = selected ? 40 : 30;
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
        setToolTip(name);
        setAccessibleName(name);
        setCheckable(true);
        setChecked(selected);
        m_url = avatar.avatarUrl.value_or(QString()).trimmed();
    }

protected:
    // The picture is requested on show rather than in the constructor. An empty address or a
    // picture already held ends the work here, and the initial stays visible until an image
    // arrives.
    void showEvent(QShowEvent *event) override
    {
        QPushButton::showEvent(event);
        if (m_url.isEmpty() || !m_picture.isNull())
            return;
        // These are the diameters paintEvent() leaves for the picture: 40 less 4 on both sides
        // gives 32 when selected, and 30 otherwise. Multiplied by the device pixel ratio, a
        // selected dot on a 2x screen asks for 64 x 64 pixels.
        const int inner = m_selected ? 32 : 30;
        const QSize pixels = QSize(inner, inner) * devicePixelRatioF();
        if (auto hit = ui::ImageLoader::instance().cached(m_url, pixels, ui::ImageFit::cover)) {
            // No update() is needed on this path, because the paint that follows the show event
            // already finds the picture; the callback below arrives later and has to ask for a
            // repaint.
            m_picture = *hit;
            return;
        }
        ui::ImageLoader::instance().load(m_url, pixels, ui::ImageFit::cover, this, [this](const QImage &image) {
            m_picture = image;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF r = QRectF(rect());
        if (m_selected) {
            p.setPen(QPen(QColor::fromRgba(ui::palette::avatarRing), 2));
            p.setBrush(Qt::NoBrush);
            // The 2 px pen is centred on the outline, so an inset of 1 keeps the whole stroke
            // inside the widget. The further inset of 4 leaves a 2 px gap between the ring and the
            // picture.
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
            r = r.adjusted(4, 4, -4, -4);
        }
        if (!m_picture.isNull()) {
            QPainterPath circle;
            circle.addEllipse(r);
            p.setClipPath(circle);
            p.drawImage(r, m_picture);
            // Clipping ends before the focus ring is painted, since the ring follows the widget's
            // full rectangle and would otherwise be cut to the picture's circle.
            p.setClipping(false);
            if (ui::showsFocusRing(this))
                ui::paintFocusRing(p, rect(), height() / 2.0);
            return;
        }
        QLinearGradient fill(r.topLeft(), r.bottomRight());
        fill.setColorAt(0, QColor::fromRgba(ui::palette::gradientStart));
        fill.setColorAt(1, QColor::fromRgba(ui::palette::gradientEnd));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(r);
        QFont f = font();
        // The letter scales with the circle: a height of 32 gives int(14.4) = 14 px, and 30 gives
        // int(13.5) = 13 px.
        f.setPixelSize(int(r.height() * 0.45));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, m_initial);
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), height() / 2.0);
    }

private:
    bool m_selected;
    QString m_initial;
    QString m_url;
    QImage m_picture;
};

// The round "+" after the avatars.
class AddDot : public QPushButton {
public:
    explicit AddDot(QWidget *parent = nullptr) : QPushButton(parent)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("创建分身"));
        setAccessibleName(QStringLiteral("创建分身"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(underMouse() ? ui::palette::barBorder : ui::palette::closeButtonFill));
        p.drawEllipse(rect());
        p.setPen(QPen(QColor::fromRgba(ui::palette::closeSymbol), 2, Qt::SolidLine, Qt::RoundCap));
        // The strokes reach 6 px from the centre, so in the 30 px dot they run from 9 to 21, plus
        // the round caps.
        const QPointF c = QRectF(rect()).center();
        p.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
        p.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), height() / 2.0);
    }
};

// A button that paints nothing itself: its children are the picture.
class PlainButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The order is fixed for subclasses: paintFace() draws first and the focus ring goes on
        // top. A subclass overrides paintFace() for its picture and focusRadius() so that the ring
        // matches its corners.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintFace(p);
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), focusRadius());
    }
    virtual void paintFace(QPainter &) {}
    virtual qreal focusRadius() const { return 8; }
};

// The member card: the membership picture with a translucent brown band along its bottom.
class MemberCard : public PlainButton {
public:
    using PlainButton::PlainButton;
    // Shared by the painted band and the height of the expiry label in AvatarSidebar. Changing one
    // without the other would move the text off the band.
    static constexpr int kBand = 18;

protected:
    void paintFace(QPainter &p) override
    {
        paintMemberCardFace(p, QRectF(rect()), kBand, QColor::fromRgba(ui::palette::memberBand), false, false);
    }
    qreal focusRadius() const override { return 12; }
};

// Looks like a text field but is a button: its hint is painted text, and a click opens the search
// page. The corner radius is half the height, which gives round ends at whatever height the owner
// sets.
class SearchBar : public PlainButton {
public:
    using PlainButton::PlainButton;

protected:
    void paintFace(QPainter &p) override
    {
        const qreal radius = height() / 2.0;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(path, QColor::fromRgba(ui::palette::searchFill));
        // The icon is centred vertically: at the side bar's height of 36 it starts at y = 10. It
        // spans x = 14 to 30, so the text at 38 leaves a gap of 8.
        ui::KitIcons::paint(p, QRectF(14, (height() - 16) / 2.0, 16, 16), QStringLiteral("search"),
                            QColor::fromRgba(ui::palette::symbolGrey));
        p.setFont(ui::AppFonts::font(14));
        p.setPen(QColor::fromRgba(ui::palette::symbolGrey));
        p.drawText(QRectF(rect()).adjusted(38, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("搜索"));
    }
    qreal focusRadius() const override { return height() / 2.0; }
};

// A menu entry: icon, label and (but for the summary entry) a forward arrow; the chosen
// one on a light grey.
class MenuRow : public PlainButton {
public:
    // The arrow and the divider are separate switches here, although addEntry() passes the same
    // value for both.
    MenuRow(const QString &label, const QString &icon, bool arrow, bool divider)
        : m_label(label), m_icon(icon), m_arrow(arrow), m_divider(divider)
    {
        setAccessibleName(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves; paintFace() reads
        // underMouse() and would otherwise keep showing the old hover state.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(36);
    }

protected:
    void paintFace(QPainter &p) override
    {
        const QRectF box(rect());
        // The chosen look wins over the hover look when both apply. With a divider the fill stops
        // 1 px short, so it does not run under the line.
        if (isChecked() || underMouse()) {
            QPainterPath path;
            path.addRoundedRect(box.adjusted(0, 0, 0, m_divider ? -1 : 0), 4, 4);
            p.fillPath(path, isChecked() ? QColor::fromRgba(ui::palette::selectedRow) : ui::AppColors::withOpacity(0xFF000000, 0.03));
        }
        paintSidebarMenuRow(p, box.adjusted(8, 0, -4, 0), m_icon, m_label, ui::AppFonts::font(14, isChecked() ? 600 : 400),
                            m_arrow, false);
        if (m_divider) {
            p.setPen(QPen(QColor::fromRgba(ui::palette::menuDivider), 1));
            // The half pixel centres the 1 px line on the last pixel row: in a 36 px row it lies
            // at y = 35.5.
            p.drawLine(QPointF(0, box.bottom() - 0.5), QPointF(box.right(), box.bottom() - 0.5));
        }
    }
    qreal focusRadius() const override { return 4; }

private:
    QString m_label, m_icon;
    bool m_arrow, m_divider;
};

// Makes a label that can lie on a button. The colour is set in both the palette and the style
// sheet, because a parent's styling could otherwise reach the text.
QLabel *sideLabel(const QString &text, int size, int weight, QRgb colour, QWidget *parent, bool wrap = false)
{
    QLabel *label = frameLabel(text, size, weight, colour, wrap);
    label->setParent(parent);
    // A button's children take its text colour unless told otherwise.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    pal.setColor(QPalette::Text, QColor::fromRgba(colour));
    label->setPalette(pal);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgba(colour).name(QColor::HexArgb)));
    // Mouse events pass through to the widget beneath, so a click on the text still presses the
    // button that contains it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void printSelection(const std::optional<QString> &code, SidebarMenuItem item)
{
    qCDebug(lcTrace).noquote() << QString(QStringLiteral("选中变化: avatar=") + code.value_or(QStringLiteral("null"))
                                          + QStringLiteral(", menu=") + sidebarMenuItemText(item));
}

}  // namespace

QString memberExpiryText(const std::optional<AvatarDO> &detail)
{
    // Before the detail arrives the line reads without a date.
    QString date;
    // The expiry is computed from the detail's expiry and creation times together with the current
    // time, so the same detail can be asked again later with a newer clock.
    if (detail)
        date = formatExpiryDate(membershipExpiry(detail->expiryTime, detail->createTime, QDateTime::currentDateTime()));
    return QStringLiteral("您的会员权益于") + date + QStringLiteral("过期");
}

// ---- AvatarSidebar ----

AvatarSidebar::AvatarSidebar(AvatarSidebarCubit *cubit, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_auth(auth)
{
    setObjectName(QStringLiteral("avatarSidebar"));
    setFixedWidth(kWidth);
    auto *outer = new QVBoxLayout(this);
    // The 1 px margin on the right keeps the scroll area off the column where paintEvent() draws
    // the line. Of the 222 px width, 221 remain, and the column's margins of 16 on both sides
    // leave at most 189 for its content.
    outer->setContentsMargins(0, 0, 1, 0);  // the hairline
    auto *content = new QWidget;
    QScrollArea *scroll = account::scrollColumn(content);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 30, 16, 30);
    column->setSpacing(12);

    m_avatarScroll = new ui::SideScrollRow(4, content);
    m_avatarScroll->setObjectName(QStringLiteral("sidebarAvatarRow"));
    // Matches the 40 px of a selected dot, so the row keeps its height whichever avatar is
    // selected.
    m_avatarScroll->setFixedHeight(40);
    m_avatarRow = m_avatarScroll->row();
    column->addWidget(m_avatarScroll);
    // Created once and put back into the layout at each rebuild of the row; unlike the avatar dots
    // it is not replaced.
    m_add = new AddDot(m_avatarScroll->strip());
    connect(m_add, &QPushButton::clicked, this, [this] { onAdd(); });

    m_member = new MemberCard(content);
    m_member->setObjectName(QStringLiteral("memberCard"));
    m_member->setFixedHeight(70);
    m_member->setCursor(Qt::PointingHandCursor);
    m_member->setAccessibleName(QStringLiteral("会员权益"));
    auto *card = new QVBoxLayout(m_member);
    card->setContentsMargins(0, 14, 0, 0);
    card->setSpacing(0);
    m_memberLabel = sideLabel(QStringLiteral("尊贵的年会员"), 14, 600, ui::palette::memberInk, m_member);
    m_memberLabel->setContentsMargins(14, 0, 14, 0);
    m_memberExpiry = new account::ElidedLabel(QString(), 11, 400, ui::palette::white, Qt::AlignLeft | Qt::AlignVCenter, m_member);
    m_memberExpiry->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_memberExpiry->setFixedHeight(MemberCard::kBand);
    m_memberExpiry->setContentsMargins(14, 0, 14, 0);
    card->addWidget(m_memberLabel);
    // The stretch pushes the expiry line to the bottom edge, where the layout has no margin. In
    // the 70 px card the label covers y = 52 to 70, exactly the painted band.
    card->addStretch(1);
    card->addWidget(m_memberExpiry);
    connect(m_member, &QPushButton::clicked, this, [this] { openMember(); });
    column->addWidget(m_member);

    m_search = new SearchBar(content);
    m_search->setObjectName(QStringLiteral("sidebarSearch"));
    m_search->setFixedHeight(36);
    m_search->setCursor(Qt::PointingHandCursor);
    m_search->setAccessibleName(QStringLiteral("搜索"));
    connect(m_search, &QPushButton::clicked, this, [this] { openSearch(); });
    column->addWidget(m_search);

    // The menu's rows touch; the gap of the column comes before and after it.
    auto *menu = new QVBoxLayout;
    menu->setSpacing(0);
    column->addLayout(menu);
    // Creates a row, wires it and records it in m_entries, the list from which render() sets the
    // check marks and entry() finds buttons. A row built without this helper would miss both.
    auto addEntry = [&](QVBoxLayout *into, SidebarMenuItem item, const QString &text, const char *icon, bool arrow) {
        auto *button = new MenuRow(text, QStringLiteral("assets/images/avatarbase/") + QLatin1String(icon), arrow, arrow);
        // Clicking the chosen row has already unchecked the button, and selectMenuItem() emits
        // nothing when the item is unchanged. The direct render() is what restores the check mark
        // in that case.
        connect(button, &QPushButton::clicked, this, [this, item] {
            m_cubit->selectMenuItem(item);
            render();  // a tap on the chosen entry leaves it chosen
        });
        into->addWidget(button);
        m_entries.append({item, button});
        return button;
    };
    addEntry(menu, SidebarMenuItem::shapeAvatar, QStringLiteral("塑造分身"), "avatarbase_people_icon.png", true);
    addEntry(menu, SidebarMenuItem::resourceConfig, QStringLiteral("资源配置"), "avatarbase_resource_icon.png", true);
    addEntry(menu, SidebarMenuItem::history, QStringLiteral("历史记录"), "avatarbase_history_icon.png", true);
    column->addWidget(sideLabel(QStringLiteral("摘要"), 12, 400, ui::palette::symbolGrey, content));
    QPushButton *memory = addEntry(column, SidebarMenuItem::keyMemory, QStringLiteral("关键记忆"), "avatarbase_key_icon.png", false);
    // The counter sits in a layout inside the button itself, pushed right by the stretch into the
    // space where other entries have their arrow.
    auto *memoryRow = new QHBoxLayout(memory);
    memoryRow->setContentsMargins(0, 0, 12, 0);
    memoryRow->addStretch(1);
    m_counter = sideLabel(QStringLiteral("0"), 12, 400, ui::palette::symbolGrey, memory);
    m_counter->setObjectName(QStringLiteral("summaryCounter"));
    memoryRow->addWidget(m_counter);
    column->addStretch(1);

    connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    // The first render shows the state as it stands before loading, which fills in the default
    // texts and puts the add button into the row.
    render();
}

// Returns null for an item that was not registered through addEntry(), so callers need to check.
QPushButton *AvatarSidebar::entry(SidebarMenuItem item) const
{
    for (const auto &e : m_entries) {
        if (e.first == item)
            return e.second;
    }
    return nullptr;
}

void AvatarSidebar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget receives a show event each time it becomes visible again; the flag limits loading
    // to the first one.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    // After the first frame, so the dialog appears at once.
    QTimer::singleShot(0, this, [this] { m_cubit->loadUserAvatars(); });
}

void AvatarSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(ui::palette::barBorder));
}

// Replaces the avatar dots to match the state. The add button is kept and moved behind the new
// dots, and the tab order is set again because new widgets join the focus chain at its end.
void AvatarSidebar::rebuildAvatarRow()
{
    const AvatarSidebarState &s = m_cubit->state();
    // Returns when the row already shows this list and selection, so updates of other fields leave
    // the dots and their pictures alone. The last test lets the first call through: an empty list
    // equals the initial m_shownAvatars, yet the add button still has to be placed.
    if (m_shownAvatars == s.userAvatars && m_shownSelection == s.selectedAvatarCode && !m_avatarButtons.isEmpty())
        return;
    m_shownAvatars = s.userAvatars;
    m_shownSelection = s.selectedAvatarCode;
    // Created before the old dots are hidden and alive until the function returns, so it spans the
    // whole rebuild. Hiding a focused widget makes Qt move the focus, so creating it after the
    // loop would be too late.
    const ui::KeyboardStaysThroughRebuild keyboard(m_avatarScroll->strip());
    for (QPushButton *b : std::as_const(m_avatarButtons)) {
        // Hidden at once because deletion waits for the event loop. Deletion has to wait, since
        // the rebuild can run inside the click handler of one of these very dots.
        b->hide();
        b->deleteLater();
    }
    m_avatarButtons.clear();
    // This deletes layout items, including the trailing stretch, but not the widgets they refer
    // to. That is why m_add survives and can be added again below.
    while (m_avatarRow->count() > 0)
        delete m_avatarRow->takeAt(0);
    for (const UserAvatarBriefResponse &avatar : s.userAvatars) {
        // The test for a code comes first because two empty optionals compare equal: without it,
        // an avatar lacking a code would appear selected while nothing is selected.
        auto *dot = new AvatarDot(avatar, avatar.avatarCode && avatar.avatarCode == s.selectedAvatarCode, m_avatarScroll->strip());
        // The handler captures a copy of the avatar, so it stays valid after the state's list has
        // been replaced.
        connect(dot, &QPushButton::clicked, this, [this, avatar] { m_cubit->selectAvatar(avatar); });
        m_avatarRow->addWidget(dot, 0, Qt::AlignVCenter);
        m_avatarButtons.append(dot);
    }
    m_avatarRow->addWidget(m_add, 0, Qt::AlignVCenter);
    m_avatarRow->addStretch(1);
    // Tab follows the row: avatars, then the add button, then the card.
    QWidget *previous = nullptr;
    for (QPushButton *b : std::as_const(m_avatarButtons)) {
        if (previous)
            setTabOrder(previous, b);
        previous = b;
    }
    if (previous)
        setTabOrder(previous, m_add);
    setTabOrder(m_add, m_member);
    // The selected avatar stays in view, also at the end of a long row.
    QTimer::singleShot(0, m_avatarScroll, [this] {
        // The list is read when the timer fires, not when it is set, so a second rebuild in
        // between leads to the new dots rather than to ones waiting for deletion.
        for (QPushButton *b : std::as_const(m_avatarButtons)) {
            if (b->isChecked())
                m_avatarScroll->ensureWidgetVisible(b, 0, 0);
        }
    });
}

// Brings the widgets in line with the current state and may be called at any time after
// construction. It runs for every change of state, so costly work belongs behind a comparison like
// the one in rebuildAvatarRow().
void AvatarSidebar::render()
{
    const AvatarSidebarState &s = m_cubit->state();
    rebuildAvatarRow();
    m_memberLabel->setText(s.memberInfo ? s.memberInfo->memberLabel : QStringLiteral("尊贵的年会员"));
    m_memberExpiry->setText(memberExpiryText(s.avatarDetail));
    m_counter->setText(QString::number(s.summaryStats ? s.summaryStats->summaryCount : 0));
    for (const auto &e : std::as_const(m_entries))
        e.second->setChecked(e.first == s.selectedMenuItem);
}

// A signed-out user gets the login dialog and this call ends there, without navigating. When there
// is no root router, the click has no effect.
void AvatarSidebar::onAdd()
{
    if (!isSignedIn(m_auth)) {
        showLoginDialog();
        return;
    }
    if (AppRouter *router = AppRouter::root())
        router->push(routeLocation(QStringLiteral("/create_empty_avatar")));
}

QCoro::Task<> AvatarSidebar::openMember()
{
    // The code is copied out of the state before the page is built, so a later change of selection
    // does not alter what this page was opened for. Without a selection no page opens.
    const std::optional<QString> code = m_cubit->state().selectedAvatarCode;
    if (!code)
        co_return;
    co_await PlatformUtils::showPage(new MemberScreen(*code), MemberScreen::kDialogWidth, MemberScreen::kDialogHeight);
}

QCoro::Task<> AvatarSidebar::openSearch()
{
    const std::optional<QString> code = m_cubit->state().selectedAvatarCode;
    if (!code)
        co_return;
    co_await PlatformUtils::showPage(new HistorySearchView(*code));
}

// ---- AvatarPage ----

AvatarPage::ContentBuilder &AvatarPage::contentBuilder()
{
    // One builder is shared by the whole process and set to defaultContent on first use. The
    // reference is writable, and showContent() reads it at each rebuild, so a replacement also
    // applies to pages already open.
    static ContentBuilder builder = defaultContent;
    return builder;
}

// Returns a new widget without a parent; showContent() hands it over by adding it to the layout of
// m_contentArea. The edit page doubles as the fallback after the switch.
QWidget *AvatarPage::defaultContent(SidebarMenuItem item, const std::optional<QString> &avatarCode)
{
    switch (item) {
    case SidebarMenuItem::resourceConfig:
        return new ResourceConfigPage(avatarCode);
    case SidebarMenuItem::history:
        return new HistoryPage(avatarCode);
    case SidebarMenuItem::keyMemory:
        return new KeyMemoryPage(avatarCode);
    case SidebarMenuItem::shapeAvatar:
        break;
    }
    return new EditAvatarPage(avatarCode);
}

AvatarPage::AvatarPage(std::unique_ptr<AvatarSidebarCubit> cubit, QWidget *parent)
    : QWidget(parent), m_cubit(std::move(cubit))
{
    setObjectName(QStringLiteral("avatarPage"));
    if (!m_cubit)
        m_cubit = serviceLocator().make<AvatarSidebarCubit>();
    m_pageCubit = new AvatarPageCubit(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // This pointer may be null. The side bar stores it in a QPointer, so it also becomes null if
    // the holder is destroyed while the page is open.
    AuthCubit *auth = serviceLocator().find<AuthCubit>().get();
    m_sidebar = new AvatarSidebar(m_cubit.get(), auth, this);
    row->addWidget(m_sidebar);
    m_contentArea = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(m_contentArea);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_contentArea, 1);
    // Not part of the row layout: it floats over the content, and resizeEvent() places it.
    m_close = new FrameCloseDot(this);
    m_close->setObjectName(QStringLiteral("avatarPageClose"));
    connect(m_close, &QPushButton::clicked, this, [this] { PageDialog::pop(this); });
    // Connected after the side bar made its own connection in its constructor. Direct connections
    // run in that order, so the side bar is updated before the content is replaced.
    connect(m_cubit.get(), &StateHolder::changed, this, [this] { showContent(); });
    showContent();
}

AvatarPage::~AvatarPage()
{
    // The cubit is then destroyed with the other members, before QWidget deletes the child
    // widgets. The side bar's raw pointer is dangling by that time, so its destruction must not
    // use the cubit.
    m_cubit->close();
}

void AvatarPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

void AvatarPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the button 16 px from the top and right edges: at a page width of 1000 its right edge
    // lies at 984.
    m_close->move(width() - 16 - m_close->width(), 16);
    m_close->raise();
}

// Swaps the content page when the avatar or the menu entry differs from what is shown. Loading
// emits many other changes, and without the early return each would discard the open page together
// with what the user had done in it.
void AvatarPage::showContent()
{
    const AvatarSidebarState &s = m_cubit->state();
    // Keyed by the avatar: another avatar builds the page anew.
    if (m_content && m_contentCode == s.selectedAvatarCode && m_contentItem == s.selectedMenuItem)
        return;
    // m_contentItem is empty until the first page has been built, so the initial page is not
    // logged as a change of selection.
    if (m_contentItem)
        printSelection(s.selectedAvatarCode, s.selectedMenuItem);
    m_contentCode = s.selectedAvatarCode;
    m_contentItem = s.selectedMenuItem;
    // Deletion is deferred because the change of state may have been started by code still running
    // in the old page. The QPointer also covers a page that was destroyed elsewhere: it reads null
    // and a new page is built.
    if (m_content)
        m_content->deleteLater();
    m_content = contentBuilder()(s.selectedMenuItem, s.selectedAvatarCode);
    m_contentArea->layout()->addWidget(m_content);
    m_close->raise();
}

QCoro::Task<> showAvatarPageDialog()
{
    co_await PlatformUtils::showPage(new AvatarPage);
}

}  // namespace app
