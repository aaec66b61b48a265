// The group screens offscreen, through their widgets, over the loopback service.
#include "tests/group/group_support.h"
#include "tests/group/group_tests.h"

#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/group/create_group_screen.h"
#include "app/presentation/group/group_info_edit_screen.h"
#include "app/presentation/group/group_setting_screen.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/group/select_member_screen.h"
#include "app/presentation/login/login_widgets.h"
#include "app/ui/kit/filter_menu_widget.h"
#include "app/ui/kit/kit_parts.h"
#include "tests/support/toast_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace app;
using namespace grouptest;
using namespace std::chrono_literals;

namespace {

// Reads the current overlay host, so it is useful only once init() has added one. Repeated
// messages stay separate entries, which lets a test count them.
QStringList toastTexts()
{
    return testing_support::toastMessages(ToastOverlayHost::current());
}

// Ids run from "a1" to "an", so the signed-in "1001" is never among them and ownership in these
// tests rests on ownerId alone.
QJsonArray members(int n)
{
    QJsonArray out;
    for (int i = 1; i <= n; ++i)
        out.append(member(QStringLiteral("a%1").arg(i), QStringLiteral("成员%1").arg(i)));
    return out;
}

// Shows `page` as a page dialog; the outcome fills in when it closes.
std::shared_ptr<nettest::Outcome<std::optional<QVariant>>> showInDialog(QWidget *page, int w = 400, int h = 560)
{
    // Shared because the dialog closes long after this function has returned. The value is nested:
    // the outer optional is filled when the page closes, the inner one holds a result if the page
    // gave one.
    auto out = std::make_shared<nettest::Outcome<std::optional<QVariant>>>();
    nettest::collect(PlatformUtils::showPage(page, w, h), out);
    return out;
}

// The co_return is never reached, but it makes this a coroutine. The exception is therefore kept
// in the task and surfaces where the caller awaits it, not at the call itself.
QCoro::Task<> refuseSave(QString) { throw std::runtime_error("refused"); co_return; }

}  // namespace

GroupViewsTest::GroupViewsTest() : m_fixture(std::make_unique<Fixture>()) {}
GroupViewsTest::~GroupViewsTest() = default;

void GroupViewsTest::initTestCase() { QVERIFY(m_fixture->start()); }

void GroupViewsTest::init()
{
    // Routes, storage and auth are renewed before any widget exists, so the screens a test builds
    // start from the fresh state.
    m_fixture->reset();
    m_window = std::make_unique<QWidget>();
    testing_support::addToastHost(m_window.get(), {900, 800});
    // Pages are shown through PlatformUtils, so the root has to be in place before a test calls
    // showInDialog().
    PlatformUtils::setRootWidget(m_window.get());
    m_window->show();
}

void GroupViewsTest::cleanup()
{
    // Gives closing dialogs and deferred deletions a moment of event loop while the window still
    // exists. The root pointer is then cleared before the window goes, so that it never points at
    // a destroyed widget.
    QTest::qWait(20);
    PlatformUtils::setRootWidget(nullptr);
    m_window.reset();
}

// The header, the member grid, the owner's dismiss button and the error toast.
void GroupViewsTest::settingsPage()
{
    auto &service = m_fixture->service;
    // Nine members are one more than the grid shows as pictures, and the owner is the signed-in
    // user, which brings out the dismiss button.
    service.route("GET", detailPath(), Response::envelope(QJsonObject{{"groupId", "g1"}, {"groupName", "读书会"},
                                                                      {"ownerId", "1001"}, {"members", members(9)}}));
    auto *screen = new GroupSettingScreen(QStringLiteral("g1"), QStringLiteral("7"), m_fixture->settingCubit());
    auto shown = showInDialog(screen);
    GroupSettingContent *content = screen->content();
    QTRY_COMPARE(content->headerText(), QStringLiteral("读书会 (9)"));
    QCOMPARE(content->memberTiles()->tiles().size(), 10);  // 7 pictures, "+2", add, remove
    // Pictures take indexes 0 to 6 and the overflow tile index 7, standing for 9 - 7 = 2 members.
    // The add and remove tiles follow at 8 and 9, where the Tab walk expects them.
    QCOMPARE(static_cast<RoundTile *>(content->memberTiles()->tiles()[7])->label(), QStringLiteral("+2"));
    QVERIFY(content->dismissButton()->isVisible());
    QVERIFY(content->leaveButton()->isVisible());
    QCOMPARE(content->descriptionValue()->text(), QStringLiteral("未设置"));
    // Tab reads the page as it shows: the grid's ＋ and － after the edits, before 置顶聊天 and
    // the buttons under it.
    content->descriptionEditButton()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> walked;
    // Each press goes to whichever widget holds the focus at that moment, since the previous press
    // has moved it.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget();
    }
    QCOMPARE(walked, (QList<QWidget *>{content->memberTiles()->tiles()[8], content->memberTiles()->tiles()[9],
                                       content->pinSwitch()}));

    // The second answer has no name and another owner. Its eight members fit without an overflow
    // tile, so the tile count is again 10, and the header is what shows that the reload has
    // landed.
    service.route("GET", detailPath(), Response::envelope(QJsonObject{{"groupId", "g1"}, {"ownerId", "a1"}, {"members", members(8)}}));
    screen->cubit()->loadGroupInfo(QStringLiteral("g1"));
    QTRY_COMPARE(content->headerText(), QStringLiteral("(8)"));
    QCOMPARE(content->nameValue()->text(), QStringLiteral("未设置"));
    QCOMPARE(content->memberTiles()->tiles().size(), 10);  // 8 pictures, add, remove
    QVERIFY(!content->dismissButton()->isVisible());

    // A page whose first answer has no members still offers to add and remove.
    service.route("GET", detailPath(), Response::envelope(QJsonObject{{"groupId", "g2"}}));
    // This page is a direct child of the window and not a dialog, so there is nothing to pop and
    // it is deleted by hand.
    auto *empty = new GroupSettingScreen(QStringLiteral("g2"), std::nullopt, m_fixture->settingCubit(), m_window.get());
    QTRY_VERIFY(!empty->cubit()->state().isLoading);
    QCOMPARE(empty->content()->memberTiles()->tiles().size(), 2);
    QCOMPARE(empty->content()->headerText(), QStringLiteral("(0)"));
    delete empty;

    // A refused pin: the switch stays, the message shows once per failure.
    service.route("POST", api("/personality/user-avatar/conversation/pin"),
                  Response::envelope(QJsonValue::Null, 500, QStringLiteral("置顶失败")));
    content->pinSwitch()->click();
    QTRY_COMPARE(toastTexts().count(QStringLiteral("置顶失败")), 1);
    // The error is empty again once it has been said, so a second failure with the same text still
    // counts as new and raises the second toast.
    QCOMPARE(screen->cubit()->state().error, std::nullopt);
    QVERIFY(!content->pinSwitch()->isOn());
    content->pinSwitch()->click();
    QTRY_COMPARE(toastTexts().count(QStringLiteral("置顶失败")), 2);
    // The page is closed and its outcome awaited inside the test, so the dialog's task does not
    // run on into cleanup().
    PageDialog::pop(screen);
    QTRY_VERIFY(shown->done);
}

// Both buttons wait while the group loads; "确定" then leaves and closes the settings.
void GroupViewsTest::leaveDialogFollowsLoading()
{
    auto &service = m_fixture->service;
    Response held = Response::envelope(QJsonObject{{"groupId", "g1"}, {"members", members(3)}});
    // Keeps the answer open under the key "detail": the group goes on loading until endLive() is
    // called with the same key.
    held.live = QStringLiteral("detail");
    service.route("GET", detailPath(), held);
    auto *screen = new GroupSettingScreen(QStringLiteral("g1"), QStringLiteral("7"), m_fixture->settingCubit());
    auto settings = showInDialog(screen);
    QTRY_VERIFY(screen->cubit()->state().isLoading);

    // The dialog watches the same cubit as the settings page, so the page's loading state reaches
    // its buttons without any call between the two.
    auto *dialog = new GroupConfirmDialog(GroupConfirmDialog::Kind::leave, screen->cubit(), screen);
    auto confirm = showInDialog(dialog, 320, 180);
    // Both wait, refusing presses (never disabled, which would take the keyboard away).
    QVERIFY(ui::refusesPresses(dialog->confirmButton()));
    QVERIFY(ui::refusesPresses(dialog->cancelButton()));
    QVERIFY(dialog->confirmButton()->isBusy());
    // Both presses land while the load is pending. Neither may have an effect: no leave request is
    // counted and the dialog stays open.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QCOMPARE(service.count("POST", api("/zego/group-chat/group/leave")), 0);
    QVERIFY(!confirm->done);

    service.endLive(QStringLiteral("detail"));
    QTRY_VERIFY(!ui::refusesPresses(dialog->confirmButton()));
    QVERIFY(!dialog->confirmButton()->isBusy());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // One confirmed press has to end both pages, so each outcome is awaited separately.
    QTRY_VERIFY(settings->done);
    QTRY_VERIFY(confirm->done);
    QCOMPARE(service.count("POST", api("/zego/group-chat/group/leave")), 1);
    // Leaving also deletes the conversation row, for the conversation id "7" given to the screen
    // above.
    QCOMPARE(service.count("POST", api("/personality/conversation/delete")), 1);
}

// The confirm button follows the choice; the title, button text and filter by mode.
void GroupViewsTest::pickerConfirm()
{
    SelectMemberRouteArgs args;
    auto *screen = new SelectMemberScreen(args, m_fixture->pickerCubit(), m_fixture->auth.get());
    auto shown = showInDialog(screen);
    SelectMemberContent *content = screen->content();
    // The first page of the 55 avatars that reset() routes; the picker has not asked for more yet.
    QTRY_COMPARE(content->model()->rowCount(), 20);
    QTRY_VERIFY(content->filter()->isVisible());
    QCOMPARE(content->confirmButton()->text(), QStringLiteral("确定"));
    QVERIFY(!content->confirmButton()->isEnabled());
    QCOMPARE(content->emptyText(), QStringLiteral("请输入关键词搜索分身"));
    for (int i = 0; i < 5; ++i)
        screen->cubit()->toggleMember(screen->cubit()->state().allMembers[i]);
    QVERIFY(content->confirmButton()->isEnabled());
    // Five chosen members exceed the bar's room, so it shows four pictures and "+1" for the
    // remaining one.
    QCOMPARE(content->chosenBar()->run(), (TileRun{4, QStringLiteral("+1")}));
    QVERIFY(content->model()->index(0).data(MemberListModel::ChosenRole).toBool());
    QTest::keyClicks(content->searchField(), QStringLiteral("zz"));
    // Polled, because the request follows the typing only after a while. avatarPage() ignores the
    // name and returns rows all the same, so the next check concerns only the wording chosen for a
    // non-empty keyword.
    QTRY_COMPARE(bodyOf(m_fixture->service.lastRequest("POST", pagePath())).value("name").toString(), QStringLiteral("zz"));
    QCOMPARE(content->emptyText(), QStringLiteral("未找到相关分身"));

    // Confirming creates the group and closes the picker with its id.
    QTest::mouseClick(content->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY(shown->done);
    // Checks both levels of the nested optional before reading the id: the page has closed, and it
    // closed with a result.
    QVERIFY(shown->value && *shown->value);
    QVERIFY((*shown->value)->toString().startsWith(QStringLiteral("group-")));
    QVERIFY(toastTexts().contains(QStringLiteral("创建群组成功")));

    // No detail route is set in this test, so the three rows come from the sample group "g1". The
    // filter belongs to picking from all avatars and is hidden here.
    SelectMemberRouteArgs removing{SelectMemberMode::removeMember, QStringLiteral("g1"), {}};
    auto *remove = new SelectMemberScreen(removing, m_fixture->pickerCubit(), m_fixture->auth.get());
    auto removeShown = showInDialog(remove);
    QTRY_COMPARE(remove->content()->model()->rowCount(), 3);
    QCOMPARE(remove->content()->confirmButton()->text(), QStringLiteral("移除"));
    QVERIFY(!remove->content()->filter()->isVisible());
    PageDialog::pop(remove);
    QTRY_VERIFY(removeShown->done);
}

// Changed against the initial text (untrimmed); saving closes with the trimmed text.
void GroupViewsTest::editorSaveRules()
{
    auto *screen = new GroupInfoEditScreen({.title = QStringLiteral("修改群名称"), .initialValue = QStringLiteral("ABC")});
    auto shown = showInDialog(screen, 400, 300);
    // The cast relies on the single-line form, which is what the editor builds when maxLines is
    // left at its default.
    auto *field = static_cast<QLineEdit *>(screen->field());
    QTRY_VERIFY(field->hasFocus());
    QVERIFY(!screen->saveButton()->isEnabled());
    QTest::keyClicks(field, QStringLiteral("D"));
    QVERIFY(screen->saveButton()->isEnabled());
    // Back at "ABC" the button is disabled again: the text is compared with the initial value, and
    // having been edited once does not count.
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!screen->saveButton()->isEnabled());
    QTest::keyClicks(field, QStringLiteral(" "));
    QVERIFY(screen->isChanged());
    // "ABC" and the space make 4, so the counter takes the untrimmed text, against a default limit
    // of 20.
    QCOMPARE(screen->counter()->text(), QStringLiteral("4/20"));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(shown->done);
    // Trimming brings the text back to the initial "ABC", and the page still closes with it as a
    // result.
    QCOMPARE(shown->value->value_or(QVariant()).toString(), QStringLiteral("ABC"));
}

// Characters as the user sees them: an emoji is one and never cut in half; a save that
// throws keeps the page open and saving possible.
void GroupViewsTest::editorLimitAndFailingSave()
{
    auto *screen = new GroupInfoEditScreen(
        {.title = QStringLiteral("修改群介绍"), .maxLength = 3, .maxLines = 5, .onSave = &refuseSave});
    auto shown = showInDialog(screen, 400, 400);
    // More than one line switches the editor to QPlainTextEdit, so the limit below is tested on
    // the other kind of field.
    QVERIFY(qobject_cast<QPlainTextEdit *>(screen->field()));
    // Five visible characters go in: a, 😀, 👍🏽, 😀 and b. The limit of 3 keeps the first three,
    // which are 1 + 2 + 4 = 7 UTF-16 units, the thumb and its skin tone counting as one.
    screen->setText(QStringLiteral("a😀👍🏽😀b"));
    QCOMPARE(screen->text(), QStringLiteral("a😀👍🏽"));
    QCOMPARE(screen->counter()->text(), QStringLiteral("3/3"));
    QCOMPARE(visibleLength(QStringLiteral("😀😀")), 2);
    QCOMPARE(leftVisible(QStringLiteral("😀😀"), 1), QStringLiteral("😀"));

    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // Waits for the refused save to finish. The page must then be as it was before the press, with
    // its field and button usable for another try.
    QTRY_VERIFY(!screen->isSaving());
    QVERIFY(!shown->done);
    QVERIFY(screen->saveButton()->isEnabled());
    QVERIFY(screen->field()->isEnabled());
    // The failed save left the page open, so the test has to close it.
    PageDialog::pop(screen);
    QTRY_VERIFY(shown->done);
}

// "立即创建" wants a name (spaces count) and members; pressing it sends nothing.
void GroupViewsTest::createFormEnablement()
{
    auto *screen = new CreateGroupScreen;
    auto shown = showInDialog(screen);
    CreateGroupContent *content = screen->content();
    QVERIFY(!content->submitButton()->isEnabled());
    QTest::keyClicks(content->nameField(), QStringLiteral("  "));
    // The two spaces already pass as a name; the missing members are what keeps the button
    // disabled here.
    QVERIFY(!content->submitButton()->isEnabled());
    screen->cubit()->addMembers({QStringLiteral("https://example.invalid/1.png"), QStringLiteral("https://example.invalid/1.png"),
                                 QStringLiteral("https://example.invalid/2.png")});
    // Three addresses are passed and one is a duplicate, so two members remain. The grid has one
    // tile more than there are pictures.
    QCOMPARE(screen->cubit()->state().selectedMembers.size(), 2);
    QCOMPARE(content->memberTiles()->tiles().size(), 3);
    QVERIFY(content->submitButton()->isEnabled());
    // Taken before the press, so that the later comparison shows the submit made no request,
    // whatever was sent earlier.
    const int requests = int(m_fixture->service.requests().size());
    QTest::mouseClick(content->submitButton(), Qt::LeftButton);
    QVERIFY(screen->cubit()->state().isLoading);
    // The button stays enabled while loading, so isLoading is the only sign of a submit in
    // progress.
    QVERIFY(content->submitButton()->isEnabled());
    QTRY_VERIFY(!screen->cubit()->state().isLoading);
    QCOMPARE(int(m_fixture->service.requests().size()), requests);
    // Emptying the name disables the button though the two members are still chosen: both
    // conditions are needed.
    content->nameField()->clear();
    QVERIFY(!content->submitButton()->isEnabled());
    PageDialog::pop(screen);
    QTRY_VERIFY(shown->done);
}
