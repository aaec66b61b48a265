// The group screens: settings (owner and member, long names, few and many members), the
// leave and dismiss confirmations, the member picker in each mode, both text editors and
// the create-group form.

#include "tests/gallery/gallery.h"

#include "app/core/utils/page_dialog.h"

#include "app/core/network/http_client.h"
#include "app/presentation/group/create_group_screen.h"
#include "app/presentation/group/group_info_edit_screen.h"
#include "app/presentation/group/group_setting_screen.h"
#include "app/presentation/group/select_member_screen.h"
#include "fakeservice/fake_service.h"

#include <QLineEdit>
#include <QSignalBlocker>

using namespace app;

namespace gallery_group {

// A service that never answers: the screens show the states the entries set.
QString silent()
{
    // Created on the first call and shared by all the repositories made through repo(), so one
    // service covers the whole group of entries.
    static const QString base = gallery::stallingService({{"GET", "/api/v2/zego/group-chat/group/detail"},
                                                          {"GET", "/api/v2/code-table/list/by-code"},
                                                          {"POST", "/api/v2/platform/avatar/find-page-by-param"}});
    return base;
}

// Makes any of the repository types over the silent service. Each call has its own HTTP client, so
// screens do not share one.
template <typename Repo>
std::shared_ptr<Repo> repo()
{
    return std::make_shared<Repo>(std::make_shared<HttpClient>(silent()));
}

// Returns n picture addresses, cycling through p0 to p8. Twenty members therefore repeat: number 9
// has the same picture as number 0.
QStringList pictures(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(gallery::imageUrl(QStringLiteral("p%1").arg(i % 9)));
    return out;
}

// Fills a settings state for the given number of members. Pictures and ids are built to the same
// length, so that entry i in both lists means the same member.
GroupSettingState settingState(const QString &name, const QString &description, int members, bool owner)
{
    GroupSettingState s;
    s.groupId = QStringLiteral("g1");
    s.groupName = name;
    s.groupDescription = description;
    s.members = pictures(members);
    for (int i = 0; i < members; ++i)
        s.memberIds.append(QStringLiteral("a%1").arg(i));
    s.currentUserId = QStringLiteral("1001");
    // Ownership is the comparison of two ids: the owner case uses the current user's id, the other
    // case a1. The pinned flag follows owner too, so both of its looks appear without extra
    // entries.
    s.ownerId = owner ? s.currentUserId : QStringLiteral("a1");
    s.isPinned = owner;
    return s;
}

// Returns a cubit with the state already set and no parent; the caller has to take it over, as
// confirm() does.
GroupSettingCubit *settingCubit(const GroupSettingState &state)
{
    auto *cubit = new GroupSettingCubit(repo<GroupChatRepositoryImpl>(), repo<PersonalityUserAvatarRepositoryImpl>(), nullptr);
    cubit->emit(state);
    return cubit;
}

// Builds the settings screen, which takes ownership of its cubit.
QWidget *settings(const GroupSettingState &state)
{
    auto holder = std::make_unique<GroupSettingCubit>(repo<GroupChatRepositoryImpl>(),
                                                      repo<PersonalityUserAvatarRepositoryImpl>(), nullptr);
    // The raw pointer is read before the move, since holder is empty afterwards.
    GroupSettingCubit *cubit = holder.get();
    auto *screen = new GroupSettingScreen(QStringLiteral("g1"), QStringLiteral("7"), std::move(holder));
    // Comes after the constructor, so the entry's state is the one that stands, whatever the
    // screen set in the cubit while starting up.
    cubit->emit(state);
    return screen;
}

// Shows a confirmation inside a plain host widget. The state always has the user as owner of three
// members, so the entries differ by kind and by the loading flag alone.
QWidget *confirm(GroupConfirmDialog::Kind kind, bool busy)
{
    GroupSettingState s = settingState(QStringLiteral("读书会"), QString(), 3, true);
    s.isLoading = busy;
    auto *host = new QWidget;
    GroupSettingCubit *cubit = settingCubit(s);
    // The host owns the cubit from here on and deletes it along with the dialog.
    cubit->setParent(host);
    auto *dialog = new GroupConfirmDialog(kind, cubit, nullptr, host);
    // The host has no layout, so the dialog is placed by hand. 320 by 180 is also the size of the
    // confirm entries, so it fills them exactly.
    dialog->setGeometry(0, 0, 320, 180);
    return host;
}

// Makes n members with ids P0 onwards. Long text alternates between Chinese on even rows and
// English on odd ones, for the name and the introduction alike.
QList<MemberItem> avatars(int n, bool longText)
{
    QList<MemberItem> out;
    for (int i = 0; i < n; ++i) {
        MemberItem m;
        m.id = QStringLiteral("P%1").arg(i);
        m.avatarUrl = gallery::imageUrl(QStringLiteral("p%1").arg(i % 9));
        if (longText && i % 2 == 0) {
            m.name = gallery::longChinese();
            m.introduction = gallery::longChinese();
        } else if (longText) {
            m.name = gallery::longEnglish();
            m.introduction = gallery::longEnglish();
        } else {
            m.name = QStringLiteral("分身%1").arg(i + 1);
            // Every third member, so numbers 2, 5, 8 and on, has an empty introduction, which puts
            // rows with and without one side by side.
            m.introduction = i % 3 == 2 ? QString() : QStringLiteral("擅长把难题讲简单，陪你规划每一天。");
        }
        out.append(m);
    }
    return out;
}

// Builds the member picker with the given rows, the first few of them chosen. It starts from the
// cubit's state as the screen left it and overwrites only the fields listed here.
QWidget *picker(SelectMemberMode mode, int rows, int chosen, bool longText = false, const QString &keyword = QString())
{
    auto holder = std::make_unique<SelectMemberCubit>(repo<PlatformAvatarRepositoryImpl>(), repo<GroupChatRepositoryImpl>(),
                                                      repo<CodeTableRepositoryImpl>(), nullptr);
    SelectMemberCubit *cubit = holder.get();
    SelectMemberRouteArgs args{mode, QStringLiteral("g1"), {}};
    auto *screen = new SelectMemberScreen(args, std::move(holder));
    SelectMemberState s = cubit->state();
    s.allMembers = avatars(rows, longText);
    s.loadingStatus = rows ? SelectMemberLoadingStatus::success : SelectMemberLoadingStatus::empty;
    // A list of 20 or more claims to have further pages; the shorter ones and the empty one do
    // not.
    s.hasMore = rows >= 20;
    s.searchKeyword = keyword;
    // Bounded by both numbers, so asking for three chosen with no rows, as picker_search_empty
    // does, selects none and does not read past the list. The ids and the member details must be
    // appended in step.
    for (int i = 0; i < chosen && i < rows; ++i) {
        s.selectedMemberIds.append(s.allMembers[i].id);
        s.selectedMembersDetail.append(s.allMembers[i]);
    }
    // The remove mode gets no domains, so its state has nothing to filter by; the other modes get
    // five, with the second one selected.
    if (mode != SelectMemberMode::removeMember) {
        const QList<std::pair<QString, QString>> domains{{"life", "生活"}, {"education", "教育"}, {"travel", "旅行"},
                                                         {"health", "健康"}, {"dating", "情感陪伴"}};
        for (const auto &[value, name] : domains) {
            CodeTableRespVO d;
            d.value = value;
            d.name = name;
            s.domainList.append(d);
        }
        s.selectedDomain = QStringLiteral("education");
    }
    cubit->emit(s);
    if (!keyword.isEmpty()) {
        // The keyword is already in the state, so the field only has to show it. Blocking its
        // signals keeps setText from reporting a user edit, which could start a search and replace
        // the state just emitted. The block ends with this scope.
        const QSignalBlocker block(screen->content()->searchField());
        screen->content()->searchField()->setText(keyword);
    }
    return screen;
}

// Opens the text editor with its initial value, and optionally types over it.
QWidget *editor(GroupInfoEditScreen::Args args, const QString &typed = QString())
{
    auto *screen = new GroupInfoEditScreen(std::move(args));
    // Tests for a null string, not an empty one: leaving the argument out keeps the initial value,
    // while passing an empty but non-null string would clear the field.
    if (!typed.isNull())
        screen->setText(typed);
    return screen;
}

// The filled form sets the name through the field, as typing would, and the members through the
// cubit. Nine is the number of distinct pictures, so none repeats.
QWidget *createForm(bool filled)
{
    auto *screen = new CreateGroupScreen;
    if (filled) {
        screen->content()->nameField()->setText(gallery::longChinese());
        screen->cubit()->addMembers(pictures(9));
    }
    return screen;
}

// Registers the entries during static initialisation. The factories capture nothing, which is why
// the phone entry spells out 400 by 560 again instead of using the dialog constant.
const bool entries = [] {
    const QSize dialog(400, 560);
    gallery::add("group", "setting_owner_3", dialog, [] {
        return settings(settingState(QStringLiteral("读书会"), QStringLiteral("每周读一本书，周末线上分享。"), 3, true));
    }, 400);
    gallery::add("group", "setting_member_20_long_chinese", dialog, [] {
        return settings(settingState(gallery::longChinese(), gallery::longChinese() + gallery::longChinese(), 20, false));
    }, 400);
    gallery::add("group", "setting_owner_9_long_english", dialog, [] {
        return settings(settingState(gallery::longEnglish(), gallery::longEnglish(), 9, true));
    }, 400);
    gallery::add("group", "setting_empty", dialog, [] { return settings(settingState(QString(), QString(), 0, false)); });
    gallery::add("group", "confirm_leave", {320, 180}, [] { return confirm(GroupConfirmDialog::Kind::leave, false); });
    gallery::add("group", "confirm_leave_busy", {320, 180}, [] { return confirm(GroupConfirmDialog::Kind::leave, true); }, 200);
    gallery::add("group", "confirm_dismiss", {320, 180}, [] { return confirm(GroupConfirmDialog::Kind::dismiss, false); });

    gallery::add("group", "picker_create_none_chosen", dialog, [] { return picker(SelectMemberMode::createGroup, 20, 0); }, 400);
    gallery::add("group", "picker_create_5_chosen", dialog, [] { return picker(SelectMemberMode::createGroup, 20, 5); }, 400);
    gallery::add("group", "picker_add_long_names", dialog, [] { return picker(SelectMemberMode::addMember, 6, 2, true); }, 400);
    // No rows and no keyword, against picker_search_empty below, which has no rows because of a
    // keyword; the two show the empty list for different reasons.
    gallery::add("group", "picker_add_all_added", dialog, [] { return picker(SelectMemberMode::addMember, 0, 0); });
    gallery::add("group", "phone_picker_long_names", gallery::kPhoneWindow, [] {
        return gallery::overPhoneWindow(picker(SelectMemberMode::createGroup, 6, 2, true), {400, 560}, PageDialogForm::box);
    }, 400);
    gallery::add("group", "picker_remove", dialog, [] { return picker(SelectMemberMode::removeMember, 5, 1); }, 400);
    gallery::add("group", "picker_search_empty", dialog,
                 [] { return picker(SelectMemberMode::createGroup, 0, 3, false, QStringLiteral("不存在的分身")); }, 400);

    gallery::add("group", "edit_name", {400, 300}, [] {
        return editor({.title = QStringLiteral("修改群名称"), .initialValue = QStringLiteral("读书会")},
                      QStringLiteral("读书会 · 周末"));
    });
    // Nothing is typed here, so the text still equals its initial value, unlike in edit_name
    // above. The long text is cut to 20 characters.
    gallery::add("group", "edit_name_unchanged", {400, 300}, [] {
        return editor({.title = QStringLiteral("修改群名称"), .initialValue = gallery::longEnglish().left(20)});
    });
    // Starts from an empty value and sets the long text twice over, with a limit of 100 characters
    // and five lines.
    gallery::add("group", "edit_intro_long", {400, 400}, [] {
        return editor({.title = QStringLiteral("修改群介绍"), .initialValue = QString(), .maxLength = 100, .maxLines = 5,
                       .hintText = QStringLiteral("请输入群介绍")},
                      gallery::longChinese() + gallery::longChinese());
    });
    gallery::add("group", "edit_intro_hint", {400, 400}, [] {
        return editor({.title = QStringLiteral("修改群介绍"), .maxLength = 100, .maxLines = 5,
                       .hintText = QStringLiteral("请输入群介绍")});
    });
    gallery::add("group", "create_empty", {400, 700}, [] { return createForm(false); });
    gallery::add("group", "create_filled", {400, 700}, [] { return createForm(true); }, 400);
    return true;
}();

}  // namespace gallery_group
