/*
 * Shows the management page of one avatar and rebuilds its body whenever the state of its cubit
 * changes: a spinner, an error with retry, or the hub with header, share button and entries.
 * Loading goes through the cubit, whose change signal leads back to the rebuild, so no widget is
 * updated in place. The login state decides whether the creator's entries appear, and a flag
 * remembers which variant was last built. The page can live on the router or inside a dialog, so
 * the navigation helpers first ask which one holds it and then close or open pages the matching
 * way.
 */
#include "app/presentation/avatar_management/avatar_management_screen.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/share/share_helper.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/profile/profile_screen.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/profile/profile_cubit.h"
#include "app/presentation/profile/profile_widgets.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/tab_order.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace app {

using namespace app::ui;
using profile::EntryCard;
using profile::PillButton;
using profile::ProfileCubit;
using profile::ProfileStatus;
using profile::profileLabel;

namespace {

QString newChatLabel() { return QStringLiteral("开启新聊天"); }
QString editLabel() { return QStringLiteral("编辑分身"); }
QString decorationLabel() { return QStringLiteral("分身装扮"); }

// The newest other dialog over the same window: the page beneath `dialog`.
PageDialog *dialogBeneath(PageDialog *dialog)
{
    // Each visible match overwrites the last, so the one latest in the window's child list wins.
    // The result stays null when the dialog has no parent window or no other dialog is visible.
    PageDialog *beneath = nullptr;
    if (QWidget *window = dialog->parentWidget()) {
        for (QObject *child : window->children()) {
            auto *other = qobject_cast<PageDialog *>(child);
            if (other && other != dialog && other->isVisible())
                beneath = other;
        }
    }
    return beneath;
}

// Two steps back: the dialog (or page) holding `inside`, then the one beneath it.
void closeTwoSteps(QWidget *inside)
{
    // No dialog around the widget means that both steps are plain router pops. With a dialog, the
    // first step closes it and the second closes the dialog beneath, or pops one router page if
    // there is none.
    PageDialog *dialog = PageDialog::of(inside);
    if (!dialog) {
        if (AppRouter *router = AppRouter::root()) {
            router->pop();
            router->pop();
        }
        return;
    }
    // Looked up before the pop, while the dialog is still in place to be searched around.
    PageDialog *beneath = dialogBeneath(dialog);
    PageDialog::pop(inside);
    if (beneath)
        beneath->finish(std::nullopt);
    else if (AppRouter *router = AppRouter::root())
        router->pop();
}

// A page the hub leads to: pushed on the router, or, while the hub is a dialog, shown as
// a dialog over it so that it is seen at once.
void openManagedPage(QWidget *hub, const QString &location)
{
    // The holder of the hub decides, not the target page. In the dialog case a location that
    // builds no page leaves everything as it is, and the router is not tried instead.
    if (PageDialog::of(hub)) {
        if (QWidget *page = buildRoutePage(location))
            PlatformUtils::showPage(page, profile::ProfileScreen::kDialogWidth, profile::ProfileScreen::kDialogHeight);
        return;
    }
    if (AppRouter *router = AppRouter::root())
        router->push(location);
}

}  // namespace

// Delegates the setup, then starts the load. The code is passed on as a copy and read back from
// the member, and since the delegated constructor has already connected the change signal, states
// raised by the load reach the page.
AvatarManagementScreen::AvatarManagementScreen(QString avatarCode, bool isFromChat, QWidget *parent)
    : AvatarManagementScreen(avatarCode, isFromChat,
                             std::make_unique<ProfileCubit>(
                                 profile::locatorRepository<PlatformAvatarRepository, PlatformAvatarRepositoryImpl>(),
                                 profile::locatorRepository<PersonalityUserAvatarRepository,
                                                            PersonalityUserAvatarRepositoryImpl>()),
                             serviceLocator().find<AuthCubit>(), parent)
{
    m_cubit->loadAvatarDetail(m_avatarCode);
}

// Loads nothing by itself and shows whatever state the given cubit already has. The cubit must not
// be null, as it is used at once; a null login is accepted and means the creator's entries stay
// away.
AvatarManagementScreen::AvatarManagementScreen(QString avatarCode, bool isFromChat, std::unique_ptr<ProfileCubit> cubit,
                                               std::shared_ptr<AuthCubit> auth, QWidget *parent)
    : QWidget(parent),
      m_avatarCode(std::move(avatarCode)),
      m_isFromChat(isFromChat),
      m_cubit(std::move(cubit)),
      m_auth(std::move(auth))
{
    setObjectName(QStringLiteral("AvatarManagementScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(m_cubit.get(), &StateHolder::changed, this, &AvatarManagementScreen::apply);
    // Opened while the login's record is still on its way, the hub offers the creator's
    // entries once the record says whose avatar it is.
    if (m_auth) {
        // Rebuilds only when the answer differs from what was last built, so other login changes
        // leave the page alone. For example, a hub built without a user record, for an avatar
        // whose creator is "7", is rebuilt when a record with user id "7" arrives.
        connect(m_auth.get(), &StateHolder::changed, this, [this] {
            if (isCreator() != m_shownAsCreator)
                apply();
        });
    }
    // The first body is built here, because the signals only report later changes.
    apply();
}

AvatarManagementScreen::~AvatarManagementScreen()
{
    if (m_cubit)
        m_cubit->close();
}

bool AvatarManagementScreen::isCreator() const
{
    // Everything needed must be present: the login, its user record, the user id, the avatar and
    // its creator. A missing piece counts as not the creator, so two absent ids never match each
    // other.
    const auto &avatar = m_cubit->state().avatar;
    if (!m_auth || !m_auth->state().userInfo || !avatar || !avatar->creator)
        return false;
    const std::optional<QString> &userId = m_auth->state().userInfo->userId;
    return userId && *userId == *avatar->creator;
}

QStringList AvatarManagementScreen::entryLabels() const
{
    QStringList labels;
    // Reads the labels from the widgets themselves, searching at every depth because the cards sit
    // inside the scrolled column and not directly under the page.
    for (const EntryCard *card : findChildren<EntryCard *>())
        labels.append(card->text());
    return labels;
}

bool AvatarManagementScreen::tapEntry(const QString &label)
{
    for (EntryCard *card : findChildren<EntryCard *>()) {
        if (card->text() == label) {
            // A click runs its handler before it returns, and that handler may close this page, so
            // the loop is left at once instead of going on through the list.
            card->click();
            return true;
        }
    }
    return false;
}

void AvatarManagementScreen::apply()
{
    const profile::ProfileState &s = m_cubit->state();
    if (m_body) {
        // The old body may be the sender of the signal being handled, as with a retry, so its
        // deletion waits for the event loop. Hiding it now takes it out of the layout's space, so
        // old and new are not shown together.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = nullptr;
    // The order matters: loading and error are tested before the avatar, so an avatar still held
    // in the state is not shown during a reload or after a failure.
    if (s.status == ProfileStatus::loading) {
        m_body = new QWidget(this);
        auto *l = new QVBoxLayout(m_body);
        l->addWidget(new CircularProgress(36, 4, m_body), 0, Qt::AlignCenter);
    } else if (s.status == ProfileStatus::error) {
        const QString message = s.errorMessage.value_or(QStringLiteral("加载失败"));
        auto *failed = new ErrorView(this);
        failed->setMessage(message);
        connect(failed, &ErrorView::retry, this, [this] { m_cubit->loadAvatarDetail(m_avatarCode); });
        m_body = failed;
        // Raised on every pass through this branch, so each state change that still reports an
        // error shows the message again, beside the one in the body.
        ui::SnackBar::showIn(this, ui::plainSnack(message));
    } else if (!s.avatar) {
        // Reached when the status is neither loading nor error but there is no avatar, which
        // includes a cubit that has not been asked to load yet. Retry takes the same path as after
        // an error.
        auto *failed = new ErrorView(this);
        failed->setMessage(QStringLiteral("数据加载失败,请重试"));
        connect(failed, &ErrorView::retry, this, [this] { m_cubit->loadAvatarDetail(m_avatarCode); });
        m_body = failed;
    } else {
        m_body = buildHub();
    }
    m_layout->addWidget(m_body);
    // A child created under a parent that is already visible starts hidden, so a body built after
    // the page has opened is shown explicitly.
    m_body->show();
}

QWidget *AvatarManagementScreen::buildHub()
{
    // The caller has checked that the avatar exists. This is a reference into the cubit's state
    // and is good only while building, which is why the click handlers below keep copies of the
    // strings they need.
    const AvatarDO &avatar = *m_cubit->state().avatar;
    auto *hub = new QWidget(this);
    auto *hubLayout = new QVBoxLayout(hub);
    hubLayout->setContentsMargins(0, 0, 0, 0);
    hubLayout->setSpacing(0);
    hubLayout->addWidget(new CustomNavigationBar(
        CustomNavigationBar::Options{.title = QStringLiteral("分身管理"),
                                     .backgroundColor = Qt::white,
                                     .titleFont = AppFonts::font(18, 600),
                                     .titleColor = QColor(Qt::black)},
        hub));

    auto *scroll = new QScrollArea(hub);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useThinScrollBars(scroll);
    // Its entries are the stops; the column follows the keyboard through them.
    scroll->setFocusPolicy(Qt::NoFocus);
    ui::scrollFollowsFocus(scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    // The call yields this widget's own palette with its white window colour, whereas the names
    // qualified with "palette::" further down are colour constants from a namespace.
    content->setPalette(palette());
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 32, 24, 24);
    column->setSpacing(0);

    // The header: picture, name, introduction and sharing.
    auto *circle = new QWidget(content);
    circle->setFixedSize(120, 120);
    // The radius is half of the 120 pixel side, which makes the square a full circle.
    circle->setStyleSheet(QStringLiteral("background: #F3F4F6; border-radius: 60px;"));
    auto *shadow = new QGraphicsDropShadowEffect(circle);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 30));
    circle->setGraphicsEffect(shadow);
    const QString url = avatar.avatarUrl.value_or(QString());
    if (!url.isEmpty()) {
        auto *picture = new CustomAvatarImage(url, 120, circle);
        picture->setGeometry(0, 0, 120, 120);
    } else {
        auto *person = new IconView(QStringLiteral("person"), 56, QColor::fromRgba(palette::reviewGrey), circle);
        // Centred by hand, since the circle has no layout: (120 - 56) / 2 = 32 on both axes.
        person->setGeometry(32, 32, 56, 56);
    }
    column->addWidget(circle, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    QLabel *name = profileLabel(avatar.name.value_or(QStringLiteral("未知")), 24, 700, QColor::fromRgba(palette::titleText), content);
    name->setObjectName(QStringLiteral("avatarName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    const QString intro = avatar.briefIntroduction.value_or(QString());
    if (!intro.isEmpty()) {
        column->addSpacing(8);
        auto *introLabel = new profile::ClampedText(intro, 2, AppFonts::font(14, 400), QColor(0x4B, 0x55, 0x63),
                                                    Qt::AlignHCenter, content);
        introLabel->setObjectName(QStringLiteral("avatarIntro"));
        column->addWidget(introLabel);
    }
    column->addSpacing(24);
    // A missing value counts as 0, so the share button appears only for an explicit 1 or 2.
    const qint64 isPublic = avatar.isPublic.value_or(0);
    if (isPublic == 1 || isPublic == 2) {
        auto *share = new PillButton(QStringLiteral("分享分身"),
                                     PillButton::Look{.fill = QColor::fromRgba(palette::primary),
                                                      .icon = QStringLiteral("knowledge_share"),
                                                      .iconSize = 18,
                                                      .iconTint = QColor(Qt::white)},
                                     content);
        share->setObjectName(QStringLiteral("shareButton"));
        share->setFixedSize(200, 48);
        const QString shareName = avatar.name.value_or(QStringLiteral("dive"));
        const QString shareCode = avatar.avatarCode.value_or(QString());
        connect(share, &QAbstractButton::clicked, this, [shareName, shareCode] {
            // The lambda captures nothing and takes its values as parameters, which are kept in
            // the coroutine's frame. Captures would die with the temporary lambda while the share
            // is still suspended. Nobody awaits the task, so standard exceptions are caught inside
            // and become a toast.
            [](QString n, QString c) -> QCoro::Task<> {
                try {
                    co_await ShareHelper::systemShare(std::move(n), std::move(c));
                } catch (const std::exception &e) {
                    ToastUtil::showError(QString::fromUtf8(e.what()));
                }
            }(shareName, shareCode);
        });
        column->addWidget(share, 0, Qt::AlignHCenter);
    }
    column->addSpacing(32 + 16);

    // The entries.
    auto addEntry = [&](const QString &icon, const QString &label, std::function<void()> onTap) {
        // The helper captures locals by reference and is called only while the hub is being built.
        // The tap handlers outlive it, so they hold the page pointer and their own strings.
        auto *card = new EntryCard(icon, label, content);
        connect(card, &QAbstractButton::clicked, this, std::move(onTap));
        column->addWidget(card);
        column->addSpacing(12);
    };
    addEntry(QStringLiteral("assets/images/profile/manage_chat_icon.png"), newChatLabel(), [this] { startNewChat(); });
    // Recorded on each build, as the login handler compares against it to decide whether the
    // entries are out of date.
    m_shownAsCreator = isCreator();
    if (m_shownAsCreator) {
        const QString code = m_avatarCode;
        addEntry(QStringLiteral("account_edit"), editLabel(), [this, code] {
            openManagedPage(this, routeLocation(QStringLiteral("/edit_avatar"), {{QStringLiteral("avatarCode"), code}}));
        });
        addEntry(QStringLiteral("assets/images/profile/manage_palette_icon.png"), decorationLabel(), [this, code] {
            openManagedPage(this, routeLocation(QStringLiteral("/avatar_decoration"), {{QStringLiteral("avatarCode"), code}}));
        });
    }
    column->addStretch(1);
    scroll->setWidget(content);
    hubLayout->addWidget(scroll, 1);
    return hub;
}

void AvatarManagementScreen::startNewChat()
{
    // Coming from a chat, the page goes back two steps and pushes no new chat location.
    if (m_isFromChat) {
        closeTwoSteps(this);
        return;
    }
    // A copy, so the location is complete before any dialog closes and nothing is read from the
    // page afterwards. Absent fields get defaults: the page's own code, empty name and picture,
    // and "false" for the favourite.
    const AvatarDO avatar = m_cubit->state().avatar.value_or(AvatarDO{});
    const QString location = routeLocation(
        QStringLiteral("/chat"),
        {{QStringLiteral("avatarCode"), avatar.avatarCode.value_or(m_avatarCode)},
         {QStringLiteral("avatarName"), avatar.name.value_or(QString())},
         {QStringLiteral("avatarUrl"), avatar.avatarUrl.value_or(QString())},
         {QStringLiteral("isFavorited"), avatar.isFavorited.value_or(false) ? QStringLiteral("true") : QStringLiteral("false")},
         {QStringLiteral("isSolo"), QStringLiteral("true")}});
    // A new chat leaves the hub: its dialog and a profile dialog beneath it close, and
    // the chat takes the window.
    if (PageDialog *dialog = PageDialog::of(this)) {
        // Found before the pop, as above, but closed only if it holds a profile page; another kind
        // of dialog stays open. The router push follows in either case.
        PageDialog *beneath = dialogBeneath(dialog);
        PageDialog::pop(this);
        if (beneath && qobject_cast<profile::ProfileScreen *>(beneath->page()))
            beneath->finish(std::nullopt);
    }
    if (AppRouter *router = AppRouter::root())
        router->push(location);
}

}  // namespace app
