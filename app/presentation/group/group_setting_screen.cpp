/*
 * Builds the settings page of one group and the dialog that confirms leaving or dismissing it.
 * GroupSettingScreen owns the cubit, puts a GroupSettingContent on top of it and starts the load.
 * The content redraws from the cubit's state on each change; a press calls the cubit or opens an
 * editor, the member picker or the dialog, and the outcome comes back as a new state. Pages can
 * close while a call is pending, so the widgets and the cubit needed after an await are held
 * through QPointer and tested again.
 */
#include "app/presentation/group/group_setting_screen.h"

#include "app/core/config/app_layout.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/network/http_client.h"
#include "app/di/service_locator.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_info_edit_screen.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/login/login_widgets.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/group_avatar.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/rebuilt_focus.h"
#include "app/ui/kit/tab_order.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace app {

namespace {

constexpr QRgb kDanger = 0xFFFF4D1C;
constexpr int kTile = 36;

QString unsetText() { return QStringLiteral("未设置"); }

QWidget *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    fillBackground(line, ui::palette::navBorder);
    return line;
}

// The tile shows just a symbol, so name serves both as its tooltip and as the text a screen reader
// speaks.
RoundTile *actionTile(const QString &symbol, const QString &name)
{
    auto *tile = new RoundTile(kTile, QColor::fromRgba(ui::palette::pageBackgroundLight));
    tile->setSymbol(symbol, QColor::fromRgba(ui::palette::symbolGrey), 20);
    tile->setToolTip(name);
    tile->setAccessibleName(name);
    return tile;
}

QWidget *editIcon(const QString &name)
{
    auto *icon = new RoundTile(24, Qt::transparent);
    icon->setSymbol(QStringLiteral("assets/images/mine/mine_edit.png"), QColor::fromRgba(ui::palette::textGrey), 20);
    icon->setToolTip(name);
    icon->setAccessibleName(name);
    return icon;
}

// A row of the information card: the label column, the value and its edit icon.
QWidget *infoRow(const QString &label, QWidget *value, QWidget *trailing, Qt::Alignment labelAlign = Qt::AlignVCenter)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 14, 0, 14);
    h->setSpacing(12);
    // One fixed width for the labels lines the values of the rows up in a column.
    QLabel *name = frameLabel(label, 14, 400, ui::palette::textGrey);
    name->setFixedWidth(56);
    h->addWidget(name, 0, labelAlign);
    h->addWidget(value, 1, labelAlign);
    // Without a trailing widget the value, which holds the sole stretch, takes the rest of the
    // row, as the member tiles do.
    if (trailing)
        h->addWidget(trailing, 0, labelAlign);
    return row;
}

FrameButton *pillButton(const QString &text, QRgb colour)
{
    // The radius is half the fixed height, 22 of 44, which rounds the ends into half circles; the
    // two have to change together.
    auto *b = new FrameButton(text, {.fill = Qt::white, .text = QColor::fromRgba(colour), .radius = 22, .fontSize = 15,
                                     .weight = 500});
    b->setFixedHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// cubit and name are parameters and so live in the coroutine's frame. The lambda that calls this
// is not a coroutine itself, so a running save does not depend on the edit page or the lambda it
// stores. If the cubit is already gone, the task finishes without doing anything.
QCoro::Task<> saveGroupName(QPointer<GroupSettingCubit> cubit, QString name)
{
    if (cubit)
        co_await cubit->updateGroupName(std::move(name));
}

QCoro::Task<> saveGroupDescription(QPointer<GroupSettingCubit> cubit, QString text)
{
    if (cubit)
        co_await cubit->updateGroupDescription(std::move(text));
}

// After leaving or dismissing: the settings dialog closes and the window stays where it
// is; a settings page on the router's stack goes back to the main window.
void leaveSettings(QWidget *settingsPage)
{
    if (PageDialog::pop(settingsPage))
        return;
    if (AppRouter *router = AppRouter::root())
        router->go(homeLocation());
}

// A registered cubit takes precedence over one built here, and in both cases the caller owns the
// result.
std::unique_ptr<GroupSettingCubit> settingHolder()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<GroupSettingCubit>())
        return locator.make<GroupSettingCubit>();
    // Shown without the app's registrations: repositories of its own.
    return std::make_unique<GroupSettingCubit>(
        std::make_shared<GroupChatRepositoryImpl>(std::make_shared<HttpClient>()),
        std::make_shared<PersonalityUserAvatarRepositoryImpl>(std::make_shared<HttpClient>()));
}

}  // namespace

// ---- GroupConfirmDialog ----

GroupConfirmDialog::GroupConfirmDialog(Kind kind, GroupSettingCubit *cubit, QWidget *settingsPage, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_cubit(cubit), m_settingsPage(settingsPage),
      m_cancel(new BusyButton(QStringLiteral("取消"))), m_confirm(new BusyButton(QStringLiteral("确定")))
{
    setObjectName(QStringLiteral("groupConfirmDialog"));
    fillBackground(this, ui::palette::white);
    const bool leave = kind == Kind::leave;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    column->addWidget(frameLabel(leave ? QStringLiteral("退出群聊") : QStringLiteral("解散群聊"), 16, 600,
                                 ui::palette::titleText));
    column->addWidget(frameLabel(leave ? QStringLiteral("确定要退出该群聊吗？退出后将同时删除该聊天记录。")
                                       : QStringLiteral("确定要解散该群聊吗？解散后将同时删除该聊天记录，此操作不可恢复。"),
                                 14, 400, ui::palette::textGrey, true),
                      1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    m_cancel->setColours(Qt::transparent, QColor::fromRgba(ui::palette::onSurface));
    m_confirm->setColours(Qt::transparent, QColor::fromRgba(kDanger));
    m_cancel->setObjectName(QStringLiteral("confirmCancel"));
    m_confirm->setObjectName(QStringLiteral("confirmOk"));
    for (BusyButton *b : {m_cancel, m_confirm}) {
        b->setFixedSize(72, 36);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { PageDialog::pop(this); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { confirm(); });
    // The buttons follow the cubit while the call runs, and having this as context ends the
    // connection with the dialog. The first render below covers a load that is already running
    // when the dialog opens.
    if (cubit)
        connect(cubit, &StateHolder::changed, this, [this] { render(); });
    render();
}

// A missing cubit counts as not loading, so the dialog can still be cancelled.
void GroupConfirmDialog::render()
{
    const bool loading = m_cubit && m_cubit->state().isLoading;
    // Both wait, refusing presses, and the keyboard stays where it was.
    ui::setRefusesPresses(m_cancel, loading);
    m_confirm->setBusy(loading);
}

QCoro::Task<> GroupConfirmDialog::confirm()
{
    // Copied into locals because the dialog, and its members with it, may be deleted while the
    // call is pending.
    QPointer<GroupConfirmDialog> self(this);
    QPointer<GroupSettingCubit> cubit = m_cubit;
    QPointer<QWidget> settings = m_settingsPage;
    // The cubit makes the same isLoading test, but it then returns normally, and the code below
    // would close the pages as if the call had run. The test is therefore needed here too.
    if (!cubit || cubit->state().isLoading)
        co_return;
    try {
        if (m_kind == Kind::leave)
            co_await cubit->exitGroup();
        else
            co_await cubit->dismissGroup();
    } catch (...) {
        // An exception closes the dialog alone; the settings page stays open.
        if (self)
            PageDialog::pop(self);
        co_return;
    }
    // Closing the settings page may take the dialog with it, which is why self is tested after
    // this step and not before.
    if (settings)
        leaveSettings(settings);
    if (self)
        PageDialog::pop(self);
}

// ---- GroupSettingContent ----

GroupSettingContent::GroupSettingContent(GroupSettingCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_avatar(new ui::GroupAvatar({}, 48, 1, Qt::white)),
      m_headerTitle(new LinesLabel(1, 16, ui::palette::titleText)), m_nameValue(new LinesLabel(1, 14, ui::palette::onSurface)),
      m_descriptionValue(new LinesLabel(4, 14, ui::palette::onSurface)), m_tiles(new TileWrap(kTile, 12)),
      m_pin(new ToggleSwitch), m_leave(pillButton(QStringLiteral("删除并退出"), kDanger)),
      m_dismiss(pillButton(QStringLiteral("解散群聊"), ui::palette::onSurface)),
      m_editName(editIcon(QStringLiteral("修改群名称"))), m_editDescription(editIcon(QStringLiteral("修改群介绍")))
{
    setObjectName(QStringLiteral("groupSettingContent"));
    m_headerTitle->setFont(ui::AppFonts::font(16, 600));
    m_headerTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_headerTitle->setNaturalWidth(true);
    m_headerCount = frameLabel(QString(), 16, 600, ui::palette::titleText);

    auto *info = new GroupCard;
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(16, 0, 16, 4);
    infoColumn->setSpacing(0);
    auto *header = new QWidget;
    header->setFixedHeight(64);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    m_avatar->setFixedSize(48, 48);
    headerRow->addWidget(m_avatar);
    headerRow->addWidget(m_headerTitle, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_headerCount, 0, Qt::AlignVCenter);
    // The stretch comes after the count, which keeps name and count together beside the avatar.
    headerRow->addStretch(1);
    infoColumn->addWidget(header);
    infoColumn->addWidget(divider());
    infoColumn->addWidget(infoRow(QStringLiteral("群名称"), m_nameValue, m_editName));
    infoColumn->addWidget(divider());
    // Rows whose value can grow to several lines are aligned at the top, so the label stays level
    // with the first line.
    infoColumn->addWidget(infoRow(QStringLiteral("群介绍"), m_descriptionValue, m_editDescription, Qt::AlignTop));
    infoColumn->addWidget(divider());
    infoColumn->addWidget(infoRow(QStringLiteral("群成员"), m_tiles, nullptr, Qt::AlignTop));

    auto *pinCard = new GroupCard;
    pinCard->setFixedHeight(56);
    auto *pinRow = new QHBoxLayout(pinCard);
    pinRow->setContentsMargins(16, 0, 16, 0);
    pinRow->addWidget(frameLabel(QStringLiteral("置顶聊天"), 15, 400, ui::palette::onSurface), 1);
    m_pin->setAccessibleName(QStringLiteral("置顶聊天"));
    pinRow->addWidget(m_pin);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(info);
    column->addWidget(pinCard);
    column->addWidget(m_leave);
    column->addWidget(m_dismiss);
    column->addStretch();

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    useThinScrollBars(scroll);
    scroll->setWidget(body);
    fillBackground(body, ui::palette::pageBackgroundLight);
    // Its controls are the stops; it follows the keyboard through them.
    scroll->setFocusPolicy(Qt::NoFocus);
    ui::scrollFollowsFocus(scroll);

    auto *bar = new ui::CustomNavigationBar({.title = QStringLiteral("聊天设置"),
                                             .onBack = [this] { closePageOf(this); },
                                             .backButtonType = ui::BackButtonType::circle});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);
    fillBackground(this, ui::palette::pageBackgroundLight);

    // editIcon returns its RoundTile as a plain QWidget, and the static cast back to a button is
    // not checked at run time. Whatever editIcon makes has to remain a QAbstractButton.
    connect(static_cast<QAbstractButton *>(m_editName), &QAbstractButton::clicked, this, [this] { editName(); });
    connect(static_cast<QAbstractButton *>(m_editDescription), &QAbstractButton::clicked, this,
            [this] { editDescription(); });
    // Nothing awaits this task: a QCoro coroutine starts at once and runs on after the returned
    // object is dropped. render later sets the switch from isPinned, so a refused change shows the
    // old position.
    connect(m_pin, &ToggleSwitch::toggleRequested, this, [this](bool on) {
        if (m_cubit)
            m_cubit->togglePinned(on);
    });
    connect(m_leave, &QPushButton::clicked, this, [this] { askLeave(GroupConfirmDialog::Kind::leave); });
    connect(m_dismiss, &QPushButton::clicked, this, [this] { askLeave(GroupConfirmDialog::Kind::dismiss); });
    if (cubit)
        connect(cubit, &StateHolder::changed, this, [this] { render(); });
    // Runs last because it fills the widgets made above, and because rebuildTiles links its tiles
    // into the tab order, which Qt accepts just for widgets of the same window as
    // m_editDescription.
    render();
}

// A group named "Tea" with three active members gives "Tea (3)"; without a name it is "(3)".
QString GroupSettingContent::headerText() const { return m_headerTitle->text() + m_headerCount->text(); }

void GroupSettingContent::render()
{
    if (!m_cubit)
        return;
    const GroupSettingState &s = m_cubit->state();
    m_avatar->setMembers(s.members);
    // The name gives way; the member count stays whole.
    m_headerTitle->setText(s.groupName);
    m_headerTitle->setVisible(!s.groupName.isEmpty());
    m_headerCount->setText((s.groupName.isEmpty() ? QStringLiteral("(") : QStringLiteral(" (")) +
                           QString::number(s.members.size()) + u')');
    m_nameValue->setText(s.groupName.isEmpty() ? unsetText() : s.groupName);
    m_nameValue->setColour(s.groupName.isEmpty() ? ui::palette::symbolGrey : ui::palette::onSurface);
    m_descriptionValue->setText(s.groupDescription.isEmpty() ? unsetText() : s.groupDescription);
    m_descriptionValue->setColour(s.groupDescription.isEmpty() ? ui::palette::symbolGrey : ui::palette::onSurface);
    m_pin->setOn(s.isPinned);
    // ownerId stays empty until a load has succeeded, and isOwner is false for an empty id, so the
    // dismiss button is hidden until then.
    m_dismiss->setVisible(s.isOwner());
    // Comparing the pictures spares the tiles a rebuild when just the name or the pin changed.
    // m_tilesBuilt covers the first pass: an empty member list equals the still empty
    // m_shownMembers, yet the add and remove tiles have to be made.
    if (!m_tilesBuilt || s.members != m_shownMembers)
        rebuildTiles();

    // A new message is shown once, then cleared; the same text failing again shows again.
    if (s.error && s.error != m_lastError) {
        const QString message = *s.error;
        // Set before clearError, since clearing changes the state and brings render round again.
        // Take the error "x": it is shown and m_lastError becomes "x"; the pass for the cleared
        // state resets m_lastError to none; a later "x" then differs and is shown. The return
        // below keeps this pass from touching m_lastError after that reset.
        m_lastError = s.error;
        ToastUtil::showError(message);
        m_cubit->clearError();
        return;
    }
    m_lastError = s.error;
}

void GroupSettingContent::rebuildTiles()
{
    const GroupSettingState &s = m_cubit->state();
    m_shownMembers = s.members;
    m_tilesBuilt = true;
    // Made before clearTiles and given a name, so it lives to the end of the function and spans
    // both the removal of the old tiles and the making of the new ones.
    const ui::KeyboardStaysThroughRebuild keyboard(m_tiles);
    m_tiles->clearTiles();
    // run.pictures must not exceed the member count, for the loop indexes the list directly. The
    // counter, when there is one, stands for the rest: with 12 members and 8 pictures its
    // accessible name says 4 more.
    const TileRun run = memberGridRun(int(s.members.size()));
    for (int i = 0; i < run.pictures; ++i)
        m_tiles->addTile(new ui::CustomAvatarImage(s.members[i], kTile));
    if (run.counter) {
        auto *counter = new RoundTile(kTile, QColor::fromRgba(ui::palette::pageBackgroundLight));
        counter->setLabel(*run.counter, QColor::fromRgba(ui::palette::textGrey));
        // The counter answers no click, so Tab passes it by and the pointer stays an arrow.
        counter->setFocusPolicy(Qt::NoFocus);
        counter->setCursor(Qt::ArrowCursor);
        counter->setAccessibleName(QStringLiteral("还有%1位成员").arg(s.members.size() - run.pictures));
        m_tiles->addTile(counter);
    }
    RoundTile *add = actionTile(QStringLiteral("group_add"), QStringLiteral("添加成员"));
    RoundTile *remove = actionTile(QStringLiteral("group_remove"), QStringLiteral("移除成员"));
    // The member ids are read from the state when the picker opens, not here, so these tiles stay
    // right even when ids change and the pictures do not.
    connect(add, &QAbstractButton::clicked, this, [this] { openPicker(false); });
    connect(remove, &QAbstractButton::clicked, this, [this] { openPicker(true); });
    m_tiles->addTile(add);
    m_tiles->addTile(remove);
    // Made after the buttons below them: Tab reaches them where they show, after the edits.
    setTabOrder(m_editDescription, add);
    setTabOrder(add, remove);
}

QCoro::Task<> GroupSettingContent::editName()
{
    if (!m_cubit)
        co_return;
    // The save action holds the cubit weakly because the editor may outlast this content. Nothing
    // after the await below touches this.
    QPointer<GroupSettingCubit> cubit = m_cubit;
    GroupInfoEditScreen::Args args;
    args.title = QStringLiteral("修改群名称");
    // A copy taken on opening; a load that finishes later does not alter it.
    args.initialValue = cubit->state().groupName;
    args.maxLength = 20;
    args.maxLines = 1;
    args.onSave = [cubit](QString text) { return saveGroupName(cubit, std::move(text)); };
    co_await PlatformUtils::showPage(new GroupInfoEditScreen(std::move(args)), 400, 300);
}

QCoro::Task<> GroupSettingContent::editDescription()
{
    if (!m_cubit)
        co_return;
    QPointer<GroupSettingCubit> cubit = m_cubit;
    GroupInfoEditScreen::Args args;
    args.title = QStringLiteral("修改群介绍");
    args.initialValue = cubit->state().groupDescription;
    args.maxLength = 100;
    args.maxLines = 5;
    args.hintText = QStringLiteral("请输入群介绍");
    // Goes through the free coroutine for the same reason as the name: the captured pointer is
    // copied into its frame before anything is awaited.
    args.onSave = [cubit](QString text) { return saveGroupDescription(cubit, std::move(text)); };
    co_await PlatformUtils::showPage(new GroupInfoEditScreen(std::move(args)), 400, 400);
}

QCoro::Task<> GroupSettingContent::openPicker(bool remove)
{
    if (!m_cubit)
        co_return;
    QPointer<GroupSettingContent> self(this);
    // s refers into the cubit's state and is used up before the await; afterwards the state is
    // read anew.
    const GroupSettingState &s = m_cubit->state();
    // One route serves both modes. The ids travel as a single text, "7" and "12" as "7,12", so the
    // picker knows who is already in the group.
    const QString location = routeLocation(
        QStringLiteral("/group/select_member"),
        {{QStringLiteral("mode"), remove ? QStringLiteral("removeMember") : QStringLiteral("addMember")},
         {QStringLiteral("groupId"), s.groupId},
         {QStringLiteral("existingMemberIds"), s.memberIds.join(u',')}});
    QWidget *picker = buildRoutePage(location);
    if (!picker)
        co_return;
    const std::optional<bool> changed = co_await PlatformUtils::showPageByPlatform<bool>(picker, 400, 560);
    // An empty answer and false both end here; the group is read again just for true, and if this
    // content and its cubit still exist.
    if (!self || !self->m_cubit || changed != true)
        co_return;
    // No conversation id is passed, which keeps the one in the state for a later leave or dismiss.
    co_await self->m_cubit->loadGroupInfo(self->m_cubit->state().groupId);
}

QCoro::Task<> GroupSettingContent::askLeave(GroupConfirmDialog::Kind kind)
{
    if (!m_cubit)
        co_return;
    // this goes in as the page to close, so that confirm can leave the settings from within the
    // dialog.
    auto *dialog = new GroupConfirmDialog(kind, m_cubit, this);
    co_await PlatformUtils::showPage(dialog, 320, 180, false);
}

// ---- GroupSettingScreen ----

GroupSettingScreen::GroupSettingScreen(QString groupId, std::optional<QString> conversationId,
                                       std::unique_ptr<GroupSettingCubit> cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit.release() : settingHolder().release()),
      m_content(nullptr)
{
    setObjectName(QStringLiteral("groupSettingScreen"));
    // release() gave up the unique pointer's hold, so from here the Qt parent owns the cubit. The
    // content is given the bare pointer and does not own it.
    m_cubit->setParent(this);
    m_content = new GroupSettingContent(m_cubit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    // Started once the content has connected to the cubit, because the task runs at once and its
    // first step already publishes isLoading.
    m_cubit->loadGroupInfo(std::move(groupId), std::move(conversationId));
}

// close() runs before QWidget deletes its children, the cubit among them, so a call that is still
// pending publishes nothing more while the page is torn down.
GroupSettingScreen::~GroupSettingScreen() { m_cubit->close(); }

}  // namespace app
