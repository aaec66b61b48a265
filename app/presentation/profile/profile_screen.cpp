/*
 * Builds an avatar's page once and then redraws it from state. build() creates the widgets,
 * apply() fills them from the profile and sign-in state, and applyGreeting() does the same for the
 * voice greeting and its player. Taps change no widget directly: they call a cubit, whose change
 * signal leads back to apply(). The backdrop, top bar, bottom buttons, menu and loading layers lie
 * outside any layout, so layoutOverlays() sets their geometry and stacking on each resize and
 * whenever the menu is shown.
 */
#include "app/presentation/profile/profile_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/share/share_helper.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/services/voice_player/mp3_cubit.h"
#include "app/core/utils/date_time_util.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/point_repository.h"
#include "app/presentation/avatar_management/avatar_management_screen.h"
#include "app/presentation/chat/reward/reward_cubit.h"
#include "app/presentation/chat/reward/reward_popup.h"
#include "app/presentation/login/login_screen.h"
#include "app/presentation/explore/avatar_world_actions.h"
#include "app/presentation/profile/profile_cubit.h"
#include "app/presentation/profile/profile_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace app::profile {

using namespace app::ui;

namespace {

constexpr int kTopBarHeight = 54;
constexpr int kGradientTop = 214;
// The veil deepens from y 214 down to 614 and keeps its full shade below that.
constexpr int kGradientHeight = 400;
// The 46-pixel buttons with 20 pixels above and 20 below them: 86 in all.
constexpr int kButtonRowHeight = 46 + 40;

// Turns a percentage into an alpha of 0 to 255, rounding down: 60 gives 153.
QColor white(int alphaPercent) { return QColor(255, 255, 255, alphaPercent * 255 / 100); }

// The header's text: white on the avatar's picture under the veil; the pale default
// backdrop takes dark text, which white would not read on.
QColor headerText(bool onPicture, int alphaPercent)
{
    QColor c = onPicture ? QColor(Qt::white) : QColor::fromRgba(palette::ink);
    c.setAlpha(alphaPercent * 255 / 100);
    return c;
}

// Writes the alpha as a percentage for the rich text. Both conversions round down, so 85 % becomes
// alpha 216 and comes back as 84 %.
QString cssColour(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4%)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha() * 100 / 255);
}

// Changes one role in a copy of the label's palette, so its other colours stay as they were.
void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// The translucent black that darkens the backdrop's lower part.
class BackdropVeil : public QWidget {
public:
    explicit BackdropVeil(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient gradient(0, kGradientTop, 0, kGradientTop + kGradientHeight);
        gradient.setColorAt(0, QColor(0, 0, 0, 0));
        gradient.setColorAt(1, QColor(0, 0, 0, 150));
        p.fillRect(QRectF(0, kGradientTop, width(), kGradientHeight), gradient);
        // Starts where the gradient ends, in the gradient's final shade, so no seam shows. The
        // rectangle is taller than needed; painting is clipped at the widget's edge.
        p.fillRect(QRectF(0, kGradientTop + kGradientHeight, width(), height()), QColor(0, 0, 0, 150));
    }
};

// The "关于TA" title with its small decoration behind the text.
class AboutTitle : public QWidget {
public:
    explicit AboutTitle(QWidget *parent) : QWidget(parent) { setFixedHeight(28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(p, QRectF(18, 12, 40, 14), QStringLiteral("assets/images/profile/profile_about_icon.png"));
        p.setFont(AppFonts::font(18, 500));
        p.setPen(QColor::fromRgba(palette::ink));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("关于TA"));
    }
};

// The greeting pill, white at 60 %: play or pause, the voice icon and the length.
class GreetingPill : public KeyButton {
public:
    explicit GreetingPill(QWidget *parent) : KeyButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("打招呼语音"));
        setToolTip(QStringLiteral("打招呼语音"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half a pixel inside the widget, so that the smoothed edge is not cut off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(path, white(60));
        if (showsFocusRing(this))
            paintFocusRing(p, box, box.height() / 2);
    }
};

// The circle with a white 2 px border around the avatar's picture.
class RingedPicture : public QWidget {
public:
    RingedPicture(CustomNetImage *picture, QWidget *parent) : QWidget(parent)
    {
        setFixedSize(90, 90);
        // Makes the ring the picture's parent and so its owner; the picture is created without
        // one.
        picture->setParent(this);
        // 86 pixels in a widget of 90 leave the 2-pixel border on each side.
        picture->setGeometry(2, 2, 86, 86);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        // A full white disc. The picture is a child and is painted over it, which leaves only the
        // border to be seen.
        p.drawEllipse(rect());
    }
};

// An entry of the more menu: a 24 px icon and its label.
class MenuEntry : public KeyButton {
public:
    MenuEntry(const QString &icon, const QString &label, QWidget *parent) : KeyButton(parent), m_icon(icon)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown())
            p.fillRect(rect(), QColor(0xF5, 0xF6, 0xF8));
        // In a row 44 high the icon sits at y 10. It ends at x 38, and the label starts 8 pixels
        // further on, at 46, and stops 6 short of the right edge.
        KitIcons::paint(p, QRectF(14, (height() - 24) / 2.0, 24, 24), m_icon);
        p.setFont(AppFonts::font(14, 400));
        p.setPen(QColor::fromRgba(palette::ink));
        p.drawText(QRectF(46, 0, width() - 52, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (showsFocusRing(this))
            paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6);
    }

private:
    QString m_icon;
};

// The more menu: a 10 % black layer that closes it when pressed, an arrow at the more
// button and the white box with the entries.
class MoreMenu : public QWidget {
public:
    MoreMenu(std::function<void()> dismiss, QWidget *parent) : QWidget(parent), m_dismiss(std::move(dismiss))
    {
        // Open, it holds the keyboard: Esc reaches it, not the dialog beneath. A press beside
        // it closes it and goes on.
        keepFocusWithin(this);
        closeOnPressOutside(this, [this] {
            if (m_dismiss)
                m_dismiss();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 26));
        // On a page 375 wide the arrow runs from x 336 to 352, the middle of a 30-pixel button set
        // 16 from the right. It spans y 46 to 54, so its foot meets the top of the box.
        KitIcons::paint(p, QRectF(width() - 16 - 30 + 7, kTopBarHeight - 8, 16, 8),
                        QStringLiteral("assets/images/message/message_menu_arrow_icon.png"));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepted, so that the press on the layer does not travel on to the page beneath.
        event->accept();
        if (m_dismiss)
            m_dismiss();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Without a callback Esc is treated like any other key and passed on.
        if (event->key() == Qt::Key_Escape && m_dismiss) {
            m_dismiss();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_dismiss;
};

PillButton::Look darkLook(const QString &icon, std::optional<QColor> tint = std::nullopt)
{
    return PillButton::Look{.fill = QColor::fromRgba(palette::ink), .icon = icon, .iconTint = tint};
}

}  // namespace

// Defaulted in this file, where the headers of the held cubits are included, so that destroying
// and moving them sees complete types.
ProfileHolders::ProfileHolders() = default;
ProfileHolders::~ProfileHolders() = default;
ProfileHolders::ProfileHolders(ProfileHolders &&) noexcept = default;
ProfileHolders &ProfileHolders::operator=(ProfileHolders &&) noexcept = default;

// Empty holders make the main constructor find or create what the page needs.
ProfileScreen::ProfileScreen(QString avatarCode, bool isFromChat, QWidget *parent)
    : ProfileScreen(std::move(avatarCode), isFromChat, ProfileHolders{}, parent)
{
}

// Holders passed in are taken over as they are, and missing ones are filled in, except the player,
// which waits for the first tap. The order of the steps matters: the cubits must exist before
// build(), which hands some of them to child widgets, and the widgets must exist before apply()
// can run.
ProfileScreen::ProfileScreen(QString avatarCode, bool isFromChat, ProfileHolders holders, QWidget *parent)
    : QWidget(parent), m_avatarCode(std::move(avatarCode)), m_isFromChat(isFromChat)
{
    setObjectName(QStringLiteral("ProfileScreen"));
    // May end up null. The page then treats the avatar as someone else's and the user as signed
    // out.
    m_auth = holders.auth ? holders.auth : serviceLocator().find<AuthCubit>();
    m_mp3 = std::move(holders.mp3);
    m_reward = std::move(holders.reward);
    if (!m_reward)
        m_reward = std::make_unique<RewardCubit>(m_avatarCode, locatorRepository<PointRepository, PointRepositoryImpl>());
    m_profile = std::move(holders.profile);
    // Only a profile cubit created here is loaded. One passed in shows the state it already has,
    // and loading it is left to its provider.
    if (!m_profile) {
        m_profile = std::make_unique<ProfileCubit>(
            locatorRepository<PlatformAvatarRepository, PlatformAvatarRepositoryImpl>(),
            locatorRepository<PersonalityUserAvatarRepository, PersonalityUserAvatarRepositoryImpl>());
        // The tasks are not awaited. A QCoro task starts at once and runs on after its handle is
        // dropped, so both requests are under way together.
        m_profile->loadAvatarDetail(m_avatarCode);
        m_profile->loadUserAvatarDetail(m_avatarCode);
    }
    build();
    connect(m_profile.get(), &StateHolder::changed, this, &ProfileScreen::apply);
    if (m_auth)
        connect(m_auth.get(), &StateHolder::changed, this, &ProfileScreen::apply);
    if (m_mp3)
        connect(m_mp3.get(), &StateHolder::changed, this, &ProfileScreen::applyGreeting);
    // Shows the present state by hand: the loading state was published before the signals were
    // connected.
    apply();
}

ProfileScreen::~ProfileScreen()
{
    // The holders close with the page; late answers are dropped.
    if (m_profile)
        m_profile->close();
    if (m_reward)
        m_reward->close();
    if (m_mp3)
        m_mp3->close();
}

// Creates the player on first use, so a page whose greeting is not played has none. A player
// passed to the constructor is connected there instead, so each player is connected once.
MP3Cubit *ProfileScreen::mp3Cubit()
{
    if (!m_mp3) {
        m_mp3 = std::make_unique<MP3Cubit>();
        connect(m_mp3.get(), &StateHolder::changed, this, &ProfileScreen::applyGreeting);
    }
    return m_mp3.get();
}

// Looks for the page's code among the signed-in user's avatars. While that list is missing the
// answer is no, and apply() runs again when the sign-in state changes.
bool ProfileScreen::isOwnAvatar() const
{
    if (!m_auth || !m_auth->state().avatars)
        return false;
    for (const UserAvatarBriefResponse &a : *m_auth->state().avatars) {
        if (a.avatarCode == m_avatarCode)
            return true;
    }
    return false;
}

// Runs once, from the constructor. Labels are created empty and filled by apply(), and siblings
// created later lie above earlier ones until something is raised.
void ProfileScreen::build()
{
    setAutoFillBackground(false);
    m_backdrop = new CustomNetImage(CustomNetImage::Options{.fit = ImageFit::cover}, this);
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created right after the backdrop and before the scroll area, so it darkens the picture but
    // not the text.
    m_veil = new BackdropVeil(this);

    // The scrolled column: room for the backdrop, the header, the sheet.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useThinScrollBars(m_scroll);
    // The scroll area and its viewport both have to let the backdrop through; either one filling
    // its background would hide it.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // It keeps Tab for scrolling by keys, so it shows the ring round what it scrolls.
    addFocusRingLayer(m_scroll, 12);
    auto *column = new QWidget;
    column->setAutoFillBackground(false);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    // The scroll area starts below the 54-pixel bar, so 126 more pixels put the header at 180 from
    // the top of the page.
    columnLayout->addSpacing(180 - kTopBarHeight);

    auto *header = new QWidget(column);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 0, 16, 0);
    headerLayout->setSpacing(10);
    m_picture = new CustomAvatarImage(std::nullopt, 86);
    headerLayout->addWidget(new RingedPicture(m_picture, header), 0, Qt::AlignLeft);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_name = profileLabel(QString(), 16, 600, Qt::white, header);
    m_name->setObjectName(QStringLiteral("profileName"));
    nameRow->addWidget(m_name);
    m_gender = new IconView(QString(), 20, std::nullopt, header);
    nameRow->addWidget(m_gender, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    headerLayout->addLayout(nameRow);

    auto *countsRow = new QHBoxLayout;
    countsRow->setSpacing(8);
    m_follows = new QLabel(header);
    m_follows->setObjectName(QStringLiteral("profileCounts"));
    // The counts line is written as HTML, so text put into it must be escaped.
    m_follows->setTextFormat(Qt::RichText);
    countsRow->addWidget(m_follows, 0, Qt::AlignBottom);
    countsRow->addStretch(1);

    // The greeting: the current line above the pill, at the header's bottom right.
    m_greeting = new QWidget(header);
    auto *greetingLayout = new QVBoxLayout(m_greeting);
    greetingLayout->setContentsMargins(0, 0, 0, 0);
    greetingLayout->setSpacing(6);
    m_lyric = profileLabel(QString(), 16, 600, white(90), m_greeting);
    m_lyric->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lyric->setFixedHeight(50);
    greetingLayout->addWidget(m_lyric, 0, Qt::AlignRight);
    auto *pill = new GreetingPill(m_greeting);
    pill->setObjectName(QStringLiteral("greetingPill"));
    auto *pillLayout = new QHBoxLayout(pill);
    pillLayout->setContentsMargins(10, 5, 12, 5);
    pillLayout->setSpacing(4);
    m_playIcon = new IconView(QStringLiteral("assets/images/chat/chat_greeting_play_icon.png"), 18, std::nullopt, pill);
    // The icons and the length label let the mouse through, so that a press on them reaches the
    // pill and counts as a click.
    m_playIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    pillLayout->addWidget(m_playIcon);
    auto *voice = new IconView(QStringLiteral("assets/images/chat/chat_greeting_voice_icon.png"), 18, std::nullopt, pill);
    voice->setAttribute(Qt::WA_TransparentForMouseEvents);
    pillLayout->addWidget(voice);
    m_duration = profileLabel(QString(), 13, 500, QColor::fromRgba(palette::ink), pill);
    m_duration->setAttribute(Qt::WA_TransparentForMouseEvents);
    pillLayout->addWidget(m_duration);
    connect(pill, &QAbstractButton::clicked, this, &ProfileScreen::onGreetingTapped);
    greetingLayout->addWidget(pill, 0, Qt::AlignRight);
    countsRow->addWidget(m_greeting, 0, Qt::AlignBottom);
    headerLayout->addLayout(countsRow);
    columnLayout->addWidget(header);
    columnLayout->addSpacing(20);

    auto *sheet = new RoundedPanel(Qt::white, 24, true, column);
    sheet->setObjectName(QStringLiteral("aboutSheet"));
    auto *sheetLayout = new QVBoxLayout(sheet);
    // The button row lies over the bottom of the sheet. The 85 pixels kept free here let the last
    // line scroll up to clear the buttons.
    sheetLayout->setContentsMargins(16, 16, 16, 16 + 69);
    sheetLayout->setSpacing(14);
    sheetLayout->addWidget(new AboutTitle(sheet));
    sheetLayout->addWidget(profileLabel(QStringLiteral("个人信息"), 15, 500, QColor::fromRgba(palette::ink), sheet));
    auto *tagRow = new QHBoxLayout;
    tagRow->setSpacing(8);
    tagRow->addWidget(profileLabel(QStringLiteral("标签："), 13, 400, QColor::fromRgba(palette::textGrey), sheet), 0,
                      Qt::AlignTop);
    // The chip is a member because it is hidden as a whole when the avatar has no tags.
    m_tagChip = RoundedPanel::pill(QColor(0xEB, 0xF0, 0xF6), sheet);
    auto *chipLayout = new QHBoxLayout(m_tagChip);
    chipLayout->setContentsMargins(12, 3, 12, 3);
    m_tag = profileLabel(QString(), 12, 400, QColor::fromRgba(palette::ink), m_tagChip);
    m_tag->setObjectName(QStringLiteral("profileTag"));
    chipLayout->addWidget(m_tag);
    tagRow->addWidget(m_tagChip, 0, Qt::AlignTop);
    tagRow->addStretch(1);
    sheetLayout->addLayout(tagRow);
    auto *introRow = new QHBoxLayout;
    introRow->setSpacing(8);
    introRow->addWidget(profileLabel(QStringLiteral("介绍："), 13, 400, QColor::fromRgba(palette::textGrey), sheet), 0,
                        Qt::AlignTop);
    m_intro = profileLabel(QString(), 13, 400, QColor::fromRgba(palette::ink), sheet);
    m_intro->setObjectName(QStringLiteral("profileIntro"));
    m_intro->setWordWrap(true);
    m_intro->setTextInteractionFlags(Qt::TextSelectableByMouse);
    introRow->addWidget(m_intro, 1);
    sheetLayout->addLayout(introRow);
    sheetLayout->addStretch(1);
    // The dialog height less the space above the header, the gap of 20 below it and 200 for the
    // header itself, so that a short introduction still leaves a full sheet.
    sheet->setMinimumHeight(kDialogHeight - 180 - 20 - 200);
    // The stretch gives the sheet any height left over in the column.
    columnLayout->addWidget(sheet, 1);
    m_scroll->setWidget(column);
    // The backdrop shows through the column above the sheet.
    column->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);

    // The top bar over everything that scrolls.
    auto *more = new NavigationItem(QStringLiteral("assets/images/nav/nav_more_icon.png"), [this] { m_profile->toggleMenu(); });
    more->setObjectName(QStringLiteral("moreButton"));
    more->setToolTip(QStringLiteral("更多"));
    more->setAccessibleName(QStringLiteral("更多"));
    m_bar = new CustomNavigationBar(CustomNavigationBar::Options{.rightView = more, .backButtonType = BackButtonType::circle},
                                    this);

    // The two buttons, fixed at the bottom.
    m_buttons = new QWidget(this);
    auto *buttonsLayout = new QHBoxLayout(m_buttons);
    buttonsLayout->setContentsMargins(16, 20, 16, 20);
    buttonsLayout->setSpacing(15);
    // The look given here is a start value: apply() replaces it with edit, followed or not
    // followed before the constructor ends.
    m_left = new PillButton(QStringLiteral("关注"), darkLook(QStringLiteral("favorite_border"), Qt::white), m_buttons);
    m_left->setObjectName(QStringLiteral("leftButton"));
    m_left->setFixedHeight(46);
    connect(m_left, &QAbstractButton::clicked, this, &ProfileScreen::onLeftTapped);
    m_chat = new PillButton(QStringLiteral("对话"),
                            PillButton::Look{.fill = {},
                                             .primary = true,
                                             .icon = QStringLiteral("assets/images/profile/profile_dialog_icon.png")},
                            m_buttons);
    m_chat->setObjectName(QStringLiteral("chatButton"));
    m_chat->setFixedHeight(46);
    connect(m_chat, &QAbstractButton::clicked, this, &ProfileScreen::onChatTapped);
    buttonsLayout->addWidget(m_left, 1);
    buttonsLayout->addWidget(m_chat, 1);

    // The more menu.
    m_menu = new MoreMenu([this] { m_profile->toggleMenu(false); }, this);
    m_menu->setObjectName(QStringLiteral("moreMenu"));
    // A child of the menu layer, so it is shown and hidden with it.
    m_menuBox = new RoundedPanel(Qt::white, 8, false, m_menu);
    auto *boxLayout = new QVBoxLayout(m_menuBox);
    boxLayout->setContentsMargins(0, 6, 0, 6);
    boxLayout->setSpacing(0);
    auto *reward = new MenuEntry(QStringLiteral("assets/images/chat/chat_menu_reward_icon.png"), QStringLiteral("打赏分身"), m_menuBox);
    auto *shareEntry = new MenuEntry(QStringLiteral("assets/images/chat/chat_menu_share_icon.png"), QStringLiteral("分享分身"), m_menuBox);
    boxLayout->addWidget(reward);
    boxLayout->addWidget(shareEntry);
    connect(reward, &QAbstractButton::clicked, this, [this] {
        // The menu is closed before the popup is asked for, since an open menu holds the keyboard.
        m_profile->toggleMenu(false);
        m_reward->setReward(true);
    });
    connect(shareEntry, &QAbstractButton::clicked, this, [this] {
        m_profile->toggleMenu(false);
        share();
    });
    m_menu->hide();

    // The popup gets a plain pointer; the page keeps ownership of the reward cubit.
    m_rewardPopup = new RewardPopup(m_reward.get(), this);

    m_loading = new QWidget(this);
    m_loading->setAutoFillBackground(true);
    QPalette pal = m_loading->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_loading->setPalette(pal);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new CircularProgress(36, 4, m_loading), 0, Qt::AlignCenter);

    // Under the top bar, so its back button still leaves the page.
    m_failure = new ui::StateHandlerWidget(this);
    m_failure->setObjectName(QStringLiteral("profileFailure"));
    // Filled with white, like the loading layer, so that the empty page does not show through
    // behind the message.
    m_failure->setAutoFillBackground(true);
    m_failure->setPalette(pal);
    if (m_auth)
        m_failure->setAuthCubit(m_auth.get());
    m_failure->hide();

    // The bar is created after the scroll area, so the Tab order is set by hand to run down the
    // page: bar, content, left button, chat button.
    setTabOrder(m_bar, m_scroll);
    setTabOrder(m_scroll, m_left);
    setTabOrder(m_left, m_chat);
}

// Redraws everything from the current state, so it can be called at any time after build(). It
// runs on profile and sign-in changes and on each resize. The error toast is still shown once per
// refusal, because the cubit leaves the failure status again right after publishing it.
void ProfileScreen::apply()
{
    const ProfileState &s = m_profile->state();
    // The spinner covers the page only while there is nothing to show. A reload keeps the old
    // avatar visible, and the failure view below follows the same rule.
    const bool spinnerOnly = s.status == ProfileStatus::loading && !s.avatar;
    m_loading->setVisible(spinnerOnly);
    if (spinnerOnly)
        m_loading->raise();
    const bool failed = s.status == ProfileStatus::error && !s.avatar;
    m_failure->setVisible(failed);
    if (failed) {
        // The retry callback is kept by the failure view, so it holds a guarded pointer that turns
        // null if the cubit is deleted first.
        QPointer<ProfileCubit> holder(m_profile.get());
        m_failure->setConfig({.errorMessage = s.errorMessage.value_or(QStringLiteral("加载失败")),
                              .onRetry = [holder, code = m_avatarCode] {
                                  if (holder)
                                      holder->loadAvatarDetail(code);
                              }});
        m_failure->raise();
        // Raised after the failure view, so that the bar and its back button stay on top.
        m_bar->raise();
    }
    // A refused follow says why; the button is back as it was.
    if (s.status == ProfileStatus::actionFailure)
        ToastUtil::showError(s.errorMessage.value_or(QStringLiteral("操作失败")));

    const AvatarDO avatar = s.avatar.value_or(AvatarDO{});
    const QString url = avatar.avatarUrl.value_or(QString());
    // A new address only: setting one starts the picture over.
    const std::optional<QString> picture = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
    // The backdrop and the round picture are given the same address together, so comparing one of
    // them is enough.
    if (m_backdrop->options().url != picture) {
        m_backdrop->setUrl(picture);
        m_picture->setUrl(picture);
    }
    // The visibility also decides what paintEvent() draws: with the picture hidden it paints the
    // default backdrop.
    m_backdrop->setVisible(!url.isEmpty());
    const bool onPicture = !url.isEmpty();
    setTextColour(m_name, headerText(onPicture, 100));
    setTextColour(m_lyric, headerText(onPicture, 90));
    const QString name = avatar.name.value_or(QString());
    // On a page 375 wide the name gets 317 pixels: 32 go to the side margins and 26 to the gender
    // icon with its gap. The floor of 40 covers a page that is still very narrow. The tooltip
    // keeps the full name.
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideRight, std::max(40, width() - 32 - 26)));
    m_name->setToolTip(name);
    if (avatar.gender) {
        // "0" and "1" have icons of their own and any other value gets the third. Without a value
        // the icon is hidden.
        const QString gender = *avatar.gender;
        m_gender->setIcon(gender == QLatin1String("0")   ? QStringLiteral("assets/images/profile/profile_male_icon.png")
                          : gender == QLatin1String("1") ? QStringLiteral("assets/images/profile/profile_female_icon.png")
                                                         : QStringLiteral("assets/images/profile/profile_multi_gender_icon.png"));
    }
    m_gender->setVisible(avatar.gender.has_value());
    const QString count = avatar.favoriteCount ? QString::number(*avatar.favoriteCount) : QStringLiteral("0");
    const QString label = cssColour(headerText(onPicture, onPicture ? 85 : 75));
    const QString value = cssColour(headerText(onPicture, 100));
    const QString separator = cssColour(headerText(onPicture, 45));
    // %1 is the count, %2 the label colour, %3 the number colour and %4 the separator. All four
    // are filled in by a single arg() call, so the percent signs inside the colours are not taken
    // for place markers.
    m_follows->setText(QStringLiteral("<span style='color:%2;font-size:12px'>关注</span>"
                                      "&nbsp;<span style='color:%3;font-size:14px;font-weight:600'>%1</span>"
                                      "<span style='color:%4'>&nbsp;&nbsp;|&nbsp;&nbsp;</span>"
                                      "<span style='color:%2;font-size:12px'>粉丝</span>"
                                      "&nbsp;<span style='color:%3;font-size:14px;font-weight:600'>0</span>")
                           .arg(count.toHtmlEscaped(), label, value, separator));
    m_follows->setAccessibleName(QStringLiteral("关注 %1 粉丝 0").arg(count));
    const QString tags = avatar.tags.value_or(QString());
    m_tagChip->setVisible(avatar.tags.has_value());
    // Only the first tag is shown: "a,b,c" gives "a", and a text without a comma is shown whole.
    m_tag->setText(tags.section(QLatin1Char(','), 0, 0));
    m_intro->setText(avatar.briefIntroduction.value_or(QString()));

    // The left button has two roles, and onLeftTapped() makes the same test again when it is
    // pressed. The two must agree, or the button would do something other than what it says.
    if (isOwnAvatar()) {
        m_left->setLook(QStringLiteral("编辑"), darkLook(QStringLiteral("assets/images/profile/profile_edit_icon.png")));
    } else {
        const bool followed = s.isFavorited.value_or(false);
        m_left->setLook(followed ? QStringLiteral("已关注") : QStringLiteral("关注"),
                        followed ? darkLook(QStringLiteral("assets/images/profile/profile_liked_icon.png"))
                                 : darkLook(QStringLiteral("favorite_border"), Qt::white));
    }
    m_menu->setVisible(s.showMenu);
    if (s.showMenu) {
        m_menu->raise();
        // The menu's geometry is set again now that it is visible, and it is raised above the bar
        // and the buttons.
        layoutOverlays();
    }
    applyGreeting();
}

// Also called directly by the player's change signal, so that a new line of the greeting does not
// redraw the whole page.
void ProfileScreen::applyGreeting()
{
    const ProfileState &s = m_profile->state();
    // A missing address and an empty one both count as no greeting, and the block is then hidden.
    const bool hasGreeting = s.userAvatarDetail && !s.userAvatarDetail->greetingAudioUrl.value_or(QString()).isEmpty();
    m_greeting->setVisible(hasGreeting);
    if (!hasGreeting)
        return;
    // A player that has not been created yet counts as not playing.
    const bool playing = m_mp3 && m_mp3->state().isPlaying;
    m_lyric->setVisible(playing);
    // Leaves 120 pixels of the width to the counts and margins: 255 for the line on a page 375
    // wide, and nothing below zero on a very narrow one.
    const int lyricWidth = std::max(0, width() - 120);
    m_lyric->setMaximumWidth(lyricWidth);
    if (playing) {
        const QString line = m_mp3->state().currentLyric.value_or(QString());
        m_lyric->setText(m_lyric->fontMetrics().elidedText(line, Qt::ElideRight, lyricWidth));
    }
    // The icon shows what a tap will do, so it is the pause picture while the greeting plays.
    m_playIcon->setIcon(playing ? QStringLiteral("assets/images/chat/chat_voice_paused.png")
                                : QStringLiteral("assets/images/chat/chat_greeting_play_icon.png"));
    m_duration->setText(DateTimeUtil::calculateAudioDurationFromEntities(s.userAvatarDetail->greetingAudioSubtitle));
}

// Pauses a playing greeting and otherwise starts it with its subtitles. The play icon and the line
// of text are not touched here; they follow from the player's own state change.
void ProfileScreen::onGreetingTapped()
{
    const ProfileState &s = m_profile->state();
    if (!s.userAvatarDetail)
        return;
    MP3Cubit *player = mp3Cubit();
    if (player->state().isPlaying) {
        player->pause();
        return;
    }
    const QString url = s.userAvatarDetail->greetingAudioUrl.value_or(QString());
    if (!url.isEmpty())
        player->play(s.userAvatarDetail->greetingAudioSubtitle, url);
}

// Opens the management page for the user's own avatar, the login page for a signed-out user, and
// otherwise sends the follow change. A tap that leads to the login page is not remembered: the
// user has to tap again afterwards.
void ProfileScreen::onLeftTapped()
{
    if (isOwnAvatar()) {
        PlatformUtils::showPage(new AvatarManagementScreen(m_avatarCode, m_isFromChat), kDialogWidth, kDialogHeight);
        return;
    }
    if (!m_auth || m_auth->state().status != AuthStatus::authenticated) {
        PlatformUtils::showPage(new LoginScreen);
        return;
    }
    // Passes the value shown now, with an unknown one counting as not followed. The cubit sends
    // the opposite and ignores the call unless the record is loaded.
    m_profile->toggleFavorite(m_avatarCode, m_profile->state().isFavorited.value_or(false));
}

// A page opened from a chat only has to close, as the conversation is already there. From
// elsewhere it closes and then asks the main window to switch.
void ProfileScreen::onChatTapped()
{
    if (m_isFromChat) {
        closeProfilePage(this);
        return;
    }
    // All values are copied before the page is closed, because closing may destroy it and its
    // members must not be read after that.
    const AvatarDO avatar = m_profile->state().avatar.value_or(AvatarDO{});
    const QString code = m_avatarCode;
    const bool favorited = m_profile->state().isFavorited.value_or(false);
    closeProfilePage(this);
    openDesktopAvatarChat(code, avatar.name.value_or(QString()), avatar.avatarUrl.value_or(QString()), favorited);
}

void ProfileScreen::share()
{
    const AvatarDO avatar = m_profile->state().avatar.value_or(AvatarDO{});
    // Used when the record has no name, for example while it is still loading; the code falls back
    // to the one the page was opened with.
    const QString name = avatar.name.value_or(QStringLiteral("dive"));
    const QString code = avatar.avatarCode.value_or(m_avatarCode);
    // The page's rectangle in screen coordinates, passed on to the share call.
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    // The coroutine captures nothing and takes its arguments by value, so they live in its own
    // frame. It can run on after the page has gone, and a failure is still reported by a toast.
    [](QString n, QString c, QRect a) -> QCoro::Task<> {
        try {
            co_await ShareHelper::systemShare(std::move(n), std::move(c), a);
        } catch (const std::exception &e) {
            ToastUtil::showError(QString::fromUtf8(e.what()));
        }
    }(name, code, anchor);
}

// Sets the geometry of every layer from the current size and then restores the stacking. Each
// raise() goes above the previous one, so the order is bar, buttons, an open menu, and the loading
// layer on top of all.
void ProfileScreen::layoutOverlays()
{
    m_backdrop->setGeometry(0, 0, width(), kBackdropHeight);
    m_veil->setGeometry(0, 0, width(), kBackdropHeight);
    m_bar->setGeometry(0, 0, width(), kTopBarHeight);
    m_scroll->setGeometry(0, kTopBarHeight, width(), height() - kTopBarHeight);
    m_buttons->setGeometry(0, height() - kButtonRowHeight, width(), kButtonRowHeight);
    m_menu->setGeometry(rect());
    const int boxWidth = 132;
    // The box ends 16 pixels from the right edge, which puts its left edge at 227 on a page 375
    // wide. Its height follows from the entries.
    m_menuBox->setGeometry(width() - 16 - boxWidth, kTopBarHeight, boxWidth, m_menuBox->sizeHint().height());
    m_loading->setGeometry(rect());
    m_failure->setGeometry(0, kTopBarHeight, width(), height() - kTopBarHeight);
    m_bar->raise();
    m_buttons->raise();
    if (m_menu->isVisible())
        m_menu->raise();
    if (m_loading->isVisible())
        m_loading->raise();
}

void ProfileScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
    // The name and the greeting line are shortened to fit the width, so the texts have to be
    // worked out again after the geometry.
    apply();
}

void ProfileScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // White is the ground for the whole page, including the part below the backdrop.
    p.fillRect(rect(), Qt::white);
    // The default backdrop while the avatar has no picture.
    if (!m_backdrop->isVisible())
        KitIcons::paint(p, QRectF(0, 0, width(), kBackdropHeight), QStringLiteral("assets/images/avatarbase/avatarbase_bg.png"));
}

}  // namespace app::profile
