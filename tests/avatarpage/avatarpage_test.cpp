// The avatar page's holders over the loopback service: the base editor's load, edits and
// saves, the side bar's selection and detail, and the permission values.
#include "app/core/auth/auth_cubit.h"
#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/di/service_locator.h"
#include "app/presentation/avatar_page/avatar_page.h"
#include "app/presentation/history/history_views.h"
#include "app/presentation/knowledge/resource_config_page.h"
#include "app/presentation/login/login_screen.h"
#include "app/routes/app_router.h"
#include "app/presentation/avatar_page/avatar_sidebar_cubit.h"
#include "app/presentation/avatar_page/base_edit_avatar_cubit.h"
#include "app/presentation/avatar_page/edit_avatar_page.h"
#include "app/presentation/avatar_page/role_permission.h"
#include "app/presentation/avatar_page/role_permission_view.h"
#include "app/ui/kit/loading_dialog.h"
#include "app/ui/kit/side_scroll_row.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"

#include <QApplication>
#include <QDateTime>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QWheelEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include "tests/support/focus_walk.h"

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace app;
using base_editor::EditAvatarCubit;
using base_editor::EditAvatarState;
using fakeservice::Request;
using fakeservice::Response;

namespace {

// Wraps what the locator's make returns in a shared_ptr, so the holder it is handed to keeps the
// repository alive and the test needs no owner of its own.
template <typename T>
std::shared_ptr<T> newRepo()
{
    return std::shared_ptr<T>(serviceLocator().make<T>());
}

// Only builds the editor. Nothing is fetched until loadInitialData gets an avatar code, so a test
// can also look at the state before a load.
std::unique_ptr<EditAvatarCubit> newEditor()
{
    return EditAvatarCubit::initial(newRepo<PersonalityUserAvatarRepository>(), newRepo<CodeTableRepository>(),
                                    newRepo<ResourceRepository>(), newRepo<MemoryRepository>());
}

std::unique_ptr<AvatarSidebarCubit> newSidebar()
{
    return std::make_unique<AvatarSidebarCubit>(newRepo<PlatformAvatarRepository>(), newRepo<PersonalityUserAvatarRepository>());
}

// Fills in the value alone, which is enough for parseDomainSelection: the texts in domainParsing
// are matched against these values.
CodeTableRespVO category(const char *value)
{
    CodeTableRespVO c;
    c.value = QString::fromLatin1(value);
    return c;
}

// One entry of the avatar list answer. QJsonObject copies both texts, so the pointers need to live
// only for the call; sidebarAvatarRowScrolls passes one from a temporary. The name is read as
// UTF-8 because the callers pass Chinese literals.
QJsonObject brief(const char *code, const char *name)
{
    return QJsonObject{{"avatarCode", code}, {"name", QString::fromUtf8(name)}, {"isPublic", 0}};
}

// Sets the avatar code the side bar finds in storage at its next load. An empty code removes the
// key instead of storing an empty text, which gives the "nothing chosen yet" case.
void storeSelected(const QString &code)
{
    bool done = false;
    // The lambda captures nothing on purpose. The closure is a temporary that is gone after this
    // statement while the coroutine may still be suspended, so captures would dangle; parameters
    // are copied into the coroutine's frame.
    [](QString value, bool *flag) -> QCoro::Task<> {
        const QString key = StorageKeys::selectedAvatarId;
        std::shared_ptr<KVStorage> storage = co_await StorageFactory::create();
        if (value.isEmpty())
            co_await storage->remove(key);
        else
            co_await storage->setString(key, value);
        *flag = true;
    }(code, &done);
    // Turns the event loop until the write has finished. Without the wait, a load started right
    // after this call could still read the previous code.
    QTRY_VERIFY(done);
}

}  // namespace

// The slots share one service and one signed-in app, and Qt Test runs them in the order they are
// declared. A route set in one slot stays for those after it, so a slot that depends on the avatar
// list registers its own answer first. The delays are members too and are put back to 0 by the
// slots that raise them.
class AvatarPageTest : public QObject {
    Q_OBJECT
private:
    // Answers the app's calls and keeps a log of them; many checks below count or read that log.
    fakeservice::FakeService service;
    QTemporaryDir dir;
    // Read anew for each save request, so a slot can slow down one save and let the next through
    // at once.
    int updateDelayMs = 0;
    int updateRefusals = 0;  // saves answered "服务繁忙" before the next ones go through
    // Applies to the code SLOWDETAIL alone; details of other codes are answered without delay.
    int detailDelayMs = 0;

    // Shared by the route in initTestCase and the log lookup in updateBodies, so both mean the
    // same endpoint.
    QString updatePath() const { return fakeservice::samples::api("/personality/user-avatar/update-v2"); }

    // Bodies of the saves logged since the service started, oldest first, earlier slots' saves
    // included. Callers therefore note the size before a save and index from there, instead of
    // expecting the list to start empty.
    QList<QJsonObject> updateBodies() const
    {
        QList<QJsonObject> out;
        for (const Request &r : service.requests("POST", updatePath()))
            out << r.json().toObject();
        return out;
    }

    // Gives an editor whose load has ended, so edits made on it are compared with real loaded
    // values and not with an empty state.
    std::unique_ptr<EditAvatarCubit> loadedEditor(const QString &code)
    {
        auto editor = newEditor();
        editor->loadInitialData(code);
        // QTRY_VERIFY leaves its function with a bare return when it fails, which does not compile
        // in a function that returns a value. The void lambda takes that return; after a timeout
        // the failure is recorded and the editor is still handed back.
        [&] { QTRY_VERIFY(editor->state().isDataInitialized); }();
        return editor;
    }

private Q_SLOTS:
    // The side bar's timed loads (200 and 300 ms) of the last test end before the program
    // does, so their frames are not left suspended at exit.
    void cleanupTestCase() { QTest::qWait(1500); }

    // Order matters here: the service has to listen before the app signs in against it, and the
    // sample routes go in before the two routes below that take their place.
    void initTestCase()
    {
        QVERIFY(service.start());
        fakeservice::samples::registerAll(service);
        bool done = false;
        chatpagetest::startSignedIn(service, dir.path(), &done);
        // Signing in ends later than the call returns. The flag has to be set before the status
        // check, which would otherwise look at an unfinished sign-in.
        QTRY_VERIFY(done);
        QCOMPARE(serviceLocator().get<AuthCubit>()->state().status, AuthStatus::authenticated);
        // A save that takes its time, so edits can come while it runs.
        service.route("POST", updatePath(), [this](const Request &request) {
            // A refusal carries code 500 and no data; otherwise the request's own body comes back
            // as the answer. With updateRefusals at 1, the first save is refused and the second is
            // echoed.
            Response r = updateRefusals > 0 ? Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙"))
                                            : Response::envelope(request.json().toObject());
            // Counts down per request and stops at 0, so ordinary saves do not push it negative.
            updateRefusals = std::max(0, updateRefusals - 1);
            // Refused answers wait as well, which lets a slot see the loading state of a save that
            // is about to fail.
            r.delayMs = updateDelayMs;
            return r;
        });
        // Answers for whatever code ends the path and uses it as the name too, so a test can tell
        // from the detail which request it belongs to.
        service.route("GET", fakeservice::samples::api("/platform/avatar/detail/*"), [this](const Request &request) {
            const QString code = fakeservice::samples::lastSegment(request);
            Response r = Response::envelope(QJsonObject{{"avatarCode", code}, {"name", code}});
            r.delayMs = code == QLatin1String("SLOWDETAIL") ? detailDelayMs : 0;
            return r;
        });
    }

    // Covers both directions of the mapping, the text form and the sheet's height.
    void permissionValues()
    {
        const struct {
            // Optional because the value may be absent. Absent and out-of-range values (5, -1)
            // fall back to private, the most closed choice, so an unknown number does not open an
            // avatar to others.
            std::optional<qint64> isPublic;
            RolePermission expected;
        } cases[] = {{0, RolePermission::private_}, {1, RolePermission::shareable}, {2, RolePermission::public_},
                     {5, RolePermission::private_},  {-1, RolePermission::private_}, {std::nullopt, RolePermission::private_}};
        for (const auto &c : cases)
            QCOMPARE(RolePermissionMapper::getRolePermissionByIsPublic(c.isPublic), c.expected);
        // The round trip holds for 0 to 2 only: 5 maps to private and would come back as 0.
        for (qint64 n : {0, 1, 2})
            QCOMPARE(RolePermissionMapper::getIsPublicValue(RolePermissionMapper::getRolePermissionByIsPublic(n)), n);
        // The enumerators end in an underscore because public and private are C++ keywords; the
        // text form leaves it out.
        QCOMPARE(rolePermissionText(RolePermission::public_), QStringLiteral("RolePermission.public"));
        // 270 is 90% of 300, but 90% of 1000 would be 900. The second check, 390, shows that this
        // share does not carry over to large inputs.
        QCOMPARE(permissionSheetHeight(300), 270);
        QCOMPARE(permissionSheetHeight(1000), 390);
    }

    // Qt Test pairs this with domainParsing by the _data suffix and runs that slot once for each
    // row.
    void domainParsing_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QString() << QStringList{};
        // Cut at the commas this gives " travel ", " ", "nope" and "life". Trimming turns the
        // first into a known value, the blank and the unknown part drop out, and travel stays
        // ahead of life.
        QTest::newRow("spaces, blanks, unknown") << QStringLiteral(" travel , ,nope,life") << QStringList{"travel", "life"};
        QTest::newRow("duplicates kept") << QStringLiteral("life,life") << QStringList{"life", "life"};
        QTest::newRow("only commas") << QStringLiteral(",,") << QStringList{};
    }

    void domainParsing()
    {
        QFETCH(QString, domain);
        QFETCH(QStringList, expected);
        // Listed as life, travel, the reverse of the second row's text, so that row also proves
        // that the result follows the text's order and not the categories'.
        const QList<CodeTableRespVO> categories{category("life"), category("travel")};
        QCOMPARE(EditAvatarState::parseDomainSelection(domain, categories), expected);
    }

    // Follows one editor through load, edits and two saves. A save sends the difference between
    // the loaded request and the current one, plus the avatar's code.
    void editorLoadsAndSendsOnlyChanges()
    {
        auto editor = loadedEditor(QStringLiteral("AV1001"));
        const EditAvatarState &s = editor->state();
        QCOMPARE(s.name, QStringLiteral("小镜的分身"));
        QCOMPARE(s.domains, QStringList{"life"});
        QCOMPARE(s.greeting, QStringLiteral("你好呀！"));
        QVERIFY(!s.availableDomains.isEmpty());
        // Right after a load the two requests are equal. The original is the baseline that later
        // edits are measured against.
        QCOMPARE(s.originalRequest, s.currentRequest);
        QVERIFY(!s.hasChanges);

        // The loaded selection is life. Adding education gives both, and toggling life then takes
        // it out, so the request's domain is education alone.
        editor->toggleDomain(QStringLiteral("education"));
        editor->toggleDomain(QStringLiteral("life"));
        editor->updateDescription(QStringLiteral("新的描述"));
        // Read from the state instead of assumed, so the change below is a real one whatever
        // permission the sample avatar has.
        const RolePermission loaded = editor->state().permission;
        editor->updatePermission(loaded == RolePermission::public_ ? RolePermission::private_ : RolePermission::public_);
        editor->updatePermission(loaded);  // undone: no isPublic
        QVERIFY(editor->state().hasChanges);
        const int before = updateBodies().size();
        editor->saveAvatar();
        QTRY_VERIFY(editor->state().isSaved);
        const QJsonObject body = updateBodies().value(before);
        // QJsonObject returns its keys sorted, so this is the full set in alphabetical order. The
        // description travels as "detail", and the restored permission is absent.
        QCOMPARE(QStringList(body.keys()), (QStringList{"avatarCode", "detail", "domain"}));
        QCOMPARE(body.value("domain").toString(), QStringLiteral("education"));
        QCOMPARE(body.value("detail").toString(), QStringLiteral("新的描述"));
        // The save moved the baseline to the sent values, so nothing counts as changed any more.
        QVERIFY(!editor->state().hasChanges);
        // The saved flag stays up until it is cleared. Left alone, it would make a later wait on
        // isSaved pass before that save is answered.
        editor->clearSaveStatus();
        QVERIFY(!editor->state().isSaved);

        // A saved introduction goes out on the bus, so its profile and world cards follow.
        std::optional<AvatarInfoSavedEvent::Values> heard;
        QString heardCode;
        QObject listener;
        EventBus::instance()->follow<AvatarInfoSavedEvent>(&listener, [&](const AvatarInfoSavedEvent &e) {
            heardCode = e.avatarCode;
            heard = e.values;
        });
        editor->updateBriefIntroduction(QStringLiteral("一句新的介绍"));
        editor->saveAvatar();
        QTRY_VERIFY(heard);
        QCOMPARE(heardCode, QStringLiteral("AV1001"));
        QCOMPARE(heard->briefIntroduction, std::optional<QString>(QStringLiteral("一句新的介绍")));
        // The event fills in just the fields this save changed. The name stays unset, so a
        // listener can tell "not changed" from a new value.
        QVERIFY(!heard->name);
    }

    // Sends A, types B while A is under way, then sends B. The answer to A must neither undo B nor
    // mark it as saved.
    void editDuringSaveGoesWithTheNext()
    {
        auto editor = loadedEditor(QStringLiteral("AV1001"));
        // Holds the answer back for 400 ms; the edit to B follows without a turn of the event loop
        // and so falls inside the running save.
        updateDelayMs = 400;
        editor->updateGreeting(QStringLiteral("A"));
        const int before = updateBodies().size();
        editor->saveAvatar();
        // Checked with no wait: saveAvatar raises the loading flag before it returns.
        QVERIFY(editor->state().isLoading);
        editor->updateGreeting(QStringLiteral("B"));
        QTRY_VERIFY(editor->state().isSaved);
        updateDelayMs = 0;
        QVERIFY(editor->state().hasChanges);
        // The baseline becomes what was sent, A, and not the field's present text. Taking B here
        // would clear hasChanges and the second edit would not be sent.
        QCOMPARE(editor->state().originalRequest->greeting, QStringLiteral("A"));
        // Without this the next wait would see the first save's flag and end before the second
        // request is made.
        editor->clearSaveStatus();
        editor->saveAvatar();
        QTRY_VERIFY(editor->state().isSaved);
        const QList<QJsonObject> bodies = updateBodies();
        QCOMPARE(bodies.size(), before + 2);
        QCOMPARE(bodies[before].value("greeting").toString(), QStringLiteral("A"));
        QCOMPARE(bodies[before + 1].value("greeting").toString(), QStringLiteral("B"));
        // Beside the code, the second body holds the greeting alone, since that is the one field
        // that differs from the new baseline.
        QCOMPARE(QStringList(bodies[before + 1].keys()), (QStringList{"avatarCode", "greeting"}));
    }

    // Leaving the editor must not lose a save that has just been started.
    void saveSurvivesTheHoldersClose()
    {
        auto editor = loadedEditor(QStringLiteral("AV2004"));
        editor->selectVoice(QStringLiteral("v-9"));
        const int before = updateBodies().size();
        editor->saveAvatar();
        editor->close();
        // The slot has not waited since saveAvatar, so the request has to reach the service after
        // its editor is gone. The save may not depend on the editor's lifetime.
        editor.reset();
        QTRY_COMPARE(updateBodies().size(), before + 1);
        QCOMPARE(updateBodies().last().value("voiceId").toString(), QStringLiteral("v-9"));
    }

    // Each refusal is decided before any request, so the error can be read straight after
    // saveAvatar without waiting.
    void validationTexts()
    {
        auto empty = newEditor();
        // An empty code starts no load, as the loading flag shows. The name is then empty too, and
        // that complaint comes ahead of the one about missing changes, although this editor has no
        // edits either.
        empty->loadInitialData(QString());
        QVERIFY(!empty->state().isLoading);
        empty->saveAvatar();
        QCOMPARE(empty->state().error, QStringLiteral("分身名称不能为空"));

        auto editor = loadedEditor(QStringLiteral("AV1001"));
        editor->saveAvatar();
        QCOMPARE(editor->state().error, QStringLiteral("没有检测到任何更改"));
        // Three spaces count as an empty description. The refused text remains in the state as a
        // change, so the user can go on from it.
        editor->updateDescription(QStringLiteral("   "));
        editor->saveAvatar();
        QCOMPARE(editor->state().error, QStringLiteral("分身描述不能为空"));
        QVERIFY(editor->state().hasChanges);
    }

    // A failed load leaves the editor usable: the same one can load another avatar afterwards.
    void loadFailureAndCloseEvent()
    {
        auto editor = newEditor();
        editor->loadInitialData(QStringLiteral("NOPE"));
        QTRY_VERIFY(editor->state().error.has_value());
        QVERIFY(editor->state().error->startsWith(QStringLiteral("数据加载失败: ")));
        QVERIFY(!editor->state().isDataInitialized);
        editor->loadInitialData(QStringLiteral("AV1001"));
        QTRY_VERIFY(editor->state().isDataInitialized);

        QStringList named;
        QObject context;
        auto subscription = EventBus::instance()->on<EditAvatarUpdatedEvent>(
            &context, [&](const EditAvatarUpdatedEvent &e) { named << e.avatarCode; });
        editor->close();
        // The event sent on closing names the first code the editor was given, NOPE, even though
        // AV1001 was loaded after it.
        QTRY_VERIFY(named.contains(QStringLiteral("NOPE")));
        QVERIFY(!named.contains(QStringLiteral("AV1001")));
    }

    // The stored code decides the selection; with none stored the first avatar in the list is
    // taken.
    void sidebarSelectsStoredOrFirst()
    {
        service.route("GET", fakeservice::samples::api("/personality/user-avatar/list"), [](const Request &) {
            return Response::envelope(QJsonArray{brief("AV1001", "小镜的分身"), brief("AV2004", "沐沐")});
        });
        // Clears what an earlier run or slot may have stored, so the fallback to the first avatar
        // is what gets tested.
        storeSelected(QString());
        auto first = newSidebar();
        first->loadUserAvatars();
        QTRY_COMPARE(first->state().selectedAvatarCode, QStringLiteral("AV1001"));
        QTRY_VERIFY(first->state().memberInfo.has_value());
        QCOMPARE(first->state().memberInfo->memberLabel, QStringLiteral("尊贵的年会员"));
        QCOMPARE(first->state().userAvatars.size(), 2);

        storeSelected(QStringLiteral("AV2004"));
        auto stored = newSidebar();
        // Chosen before the load, to show that neither loading nor switching avatars resets the
        // menu.
        stored->selectMenuItem(SidebarMenuItem::history);
        stored->loadUserAvatars();
        QTRY_COMPARE(stored->state().selectedAvatarCode, QStringLiteral("AV2004"));
        // The code is set before its detail has arrived, so the detail needs its own wait, and its
        // code is compared to make sure it is the right one.
        QTRY_VERIFY(stored->state().avatarDetail && stored->state().avatarDetail->avatarCode == QStringLiteral("AV2004"));

        // The same avatar again loads nothing; another keeps the menu entry.
        const int details = service.requests().size();
        stored->selectAvatar(stored->state().userAvatars[1]);
        QCOMPARE(stored->state().isSwitchingAvatar, false);
        stored->selectAvatar(stored->state().userAvatars[0]);
        QTRY_VERIFY(stored->state().avatarDetail && stored->state().avatarDetail->avatarCode == QStringLiteral("AV1001"));
        // Two selections, one request: the avatar already selected is skipped and the other one
        // asks for its detail.
        QCOMPARE(service.requests().size(), details + 1);
        QCOMPARE(stored->state().selectedMenuItem, SidebarMenuItem::history);
        // These come from the side bar's own timed loads, some hundred milliseconds after the
        // selection, hence the waits.
        QTRY_COMPARE(stored->state().searchHistory, (QStringList{"搜索历史1", "搜索历史2"}));
        QTRY_VERIFY(stored->state().summaryStats.has_value());
    }

    // Answers may arrive in another order than the selections; the detail in view has to belong to
    // the latest selection.
    void sidebarDropsLateDetailAndEmptyList()
    {
        detailDelayMs = 500;
        auto sidebar = newSidebar();
        UserAvatarBriefResponse slow, fast;
        slow.avatarCode = QStringLiteral("SLOWDETAIL");
        fast.avatarCode = QStringLiteral("AV2004");
        sidebar->selectAvatar(slow);
        QTRY_COMPARE(sidebar->state().selectedAvatarCode, QStringLiteral("SLOWDETAIL"));
        // Selected while the slow detail is still held back, so two requests are open at once and
        // the newer one is answered first.
        sidebar->selectAvatar(fast);
        QTRY_VERIFY(sidebar->state().avatarDetail && sidebar->state().avatarDetail->avatarCode == QStringLiteral("AV2004"));
        QTRY_VERIFY(!sidebar->state().isLoading);
        // Wait past the slow answer: it must not replace the detail in view.
        bool slowDone = false;
        // The slow answer is due 500 ms after its request. This timer starts later than that
        // request and runs for 700 ms, so the answer has come in by the time of the check.
        QTimer::singleShot(700, [&] { slowDone = true; });
        QTRY_VERIFY(slowDone);
        QVERIFY(sidebar->state().avatarDetail);
        QCOMPARE(sidebar->state().avatarDetail->avatarCode, QStringLiteral("AV2004"));
        detailDelayMs = 0;

        service.route("GET", fakeservice::samples::api("/personality/user-avatar/list"),
                      [](const Request &) { return Response::envelope(QJsonArray{}); });
        storeSelected(QString());
        auto empty = newSidebar();
        empty->loadUserAvatars();
        QTRY_VERIFY(!empty->state().isLoading);
        QVERIFY(empty->state().userAvatars.isEmpty());
        QVERIFY(!empty->state().selectedAvatarCode);
        // An empty list is a valid result: loading ends with no selection and no error.
        QVERIFY(!empty->state().errorMessage);
    }

    // Drives the page through its widgets, to show that typed text, menu choices and the save
    // button reach the editor's state and the request.
    void editingPageEditsAndSaves()
    {
        QWidget window;
        window.resize(1000, 760);
        // Dialogs and snack bars find their parent window through this setting, so it is set
        // before the page can show any.
        PlatformUtils::setRootWidget(&window);
        window.show();
        auto *page = new EditAvatarPage(QStringLiteral("AV1001"), nullptr, true, &window);
        page->resize(602, 560);
        page->show();
        QTRY_VERIFY(page->cubit()->state().isDataInitialized);
        // The tiles are made separately from the form's data and may follow it.
        QTRY_VERIFY(!page->voiceTiles().isEmpty());
        QCOMPARE(page->greetingField()->text(), QStringLiteral("你好呀！"));
        QCOMPARE(page->descriptionField()->toPlainText(), page->cubit()->state().description);
        QVERIFY(!page->saveButton()->isVisible());

        // The menu marks the current permission; choosing one is an edit.
        QMenu *menu = page->buildPermissionMenu();
        QCOMPARE(menu->actions().size(), 3);
        // The third entry is the public permission, the one sent as isPublic 2 further down.
        menu->actions()[2]->trigger();
        QCOMPARE(page->cubit()->state().permission, RolePermission::public_);
        // The page hands out the menu without running it, so the caller deletes it.
        delete menu;
        QTest::keyClicks(page->greetingField(), QStringLiteral("!"));
        QCOMPARE(page->cubit()->state().greeting, QStringLiteral("你好呀！!"));
        QVERIFY(page->saveButton()->isVisible());
        // The button keeps 24 from the right and bottom edges and covers no part of the form.
        QScrollArea *scroll = page->findChild<QScrollArea *>();
        // The button and the scroll area's viewport can have different parents; both are brought
        // into the page's coordinates before they are compared.
        const auto inPage = [page](QWidget *w) { return QRect(w->mapTo(page, QPoint()), w->size()); };
        QTRY_VERIFY(!inPage(page->saveButton()).intersects(inPage(scroll->viewport())));
        // QRect::bottomRight is the last pixel inside the rectangle. On the 602 wide page it is
        // 577, which leaves 578 to 601, exactly 24 pixels, free; hence 25 in the sum.
        QCOMPARE(inPage(page->saveButton()).bottomRight(), QPoint(page->width() - 25, page->height() - 25));
        // Tab follows the screen: from 语音介绍 over the voice tiles (made later) to 保存 below them.
        window.activateWindow();
        // Focus moves between widgets only in an active window, so the Tab walk cannot start
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPlainTextEdit *brief = nullptr;
        for (QPlainTextEdit *field : page->findChildren<QPlainTextEdit *>())
            if (field->accessibleName() == QStringLiteral("语音介绍"))
                brief = field;
        QVERIFY(brief);
        QTRY_VERIFY(page->voiceTiles().first()->isVisible());
        brief->setFocus(Qt::TabFocusReason);
        QList<QWidget *> afterBrief;
        for (QPushButton *tile : page->voiceTiles())
            afterBrief << tile;
        afterBrief << page->saveButton();
        // Walks as many steps as there are expected widgets, starting from the focused field, and
        // compares the order in which they got the focus.
        QCOMPARE(testing_support::walkTabChain(int(afterBrief.size())), afterBrief);
        const int before = updateBodies().size();
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(updateBodies().size(), before + 1);
        // toInt gives 0 for a missing key, so 2 proves that the permission was really sent.
        QCOMPARE(updateBodies().last().value("isPublic").toInt(), 2);
        // The snack bar's confirmation clears the saved flag; the button goes.
        QTRY_VERIFY(!page->cubit()->state().isSaved && !page->cubit()->state().hasChanges);
        QVERIFY(!page->saveButton()->isVisible());
        delete page;
        // Cleared before the local window is destroyed, so the global setting does not keep a
        // dangling pointer. The page goes first, while its window is still the root.
        PlatformUtils::setRootWidget(nullptr);
    }

    // On the phone a save keeps the form in view; "重试" after "保存失败" closes the failed
    // dialog, and once the retry succeeds no dialog is left.
    void retriedSaveLeavesNoDialog()
    {
        QWidget window;
        window.resize(1000, 760);
        PlatformUtils::setRootWidget(&window);
        window.show();
        auto *page = new EditAvatarPage(QStringLiteral("AV1001"), nullptr, true, &window);
        page->usePhoneForm();
        page->resize(390, 700);
        page->show();
        QTRY_VERIFY(page->cubit()->state().isDataInitialized);
        QTest::keyClicks(page->greetingField(), QStringLiteral("~"));
        // Looks at visibility because a closed dialog may remain a child of the window for a while
        // before it is deleted.
        const auto shownDialogs = [&] {
            QList<ui::ProgressDialog *> shown;
            for (ui::ProgressDialog *d : window.findChildren<ui::ProgressDialog *>())
                if (d->isVisible())
                    shown << d;
            return shown;
        };
        // One refusal: the first save fails and the retry goes through.
        updateRefusals = 1;
        // Long enough for the waits below to catch the loading state of both the save and the
        // retry.
        updateDelayMs = 200;
        const int before = int(updateBodies().size());
        page->save();
        QTRY_VERIFY(page->cubit()->state().isLoading);
        QVERIFY(page->greetingField()->isVisible());
        QVERIFY(!page->spinner()->isVisible());
        QPushButton *retry = nullptr;
        // The right side runs only when exactly one dialog is visible. A progress dialog without
        // the retry button gives null, so the wait goes on until the failed one is up.
        QTRY_VERIFY(shownDialogs().size() == 1 && (retry = shownDialogs().first()->findChild<QPushButton *>(QStringLiteral("retryButton"))));
        // Turns null when the dialog is deleted, so the wait below accepts hiding and deletion
        // alike without touching freed memory.
        QPointer<ui::ProgressDialog> failed = shownDialogs().first();
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_VERIFY(!failed || !failed->isVisible());
        QTRY_VERIFY(page->cubit()->state().isLoading);
        // The retry shows its own progress. Two dialogs here would mean that the failed one had
        // stayed underneath.
        QCOMPARE(shownDialogs().size(), 1);
        QTRY_VERIFY(!page->cubit()->state().hasChanges);
        // The success dialog closes by itself after autoCloseDelayMs; the further 2000 ms are
        // slack for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(shownDialogs().isEmpty(), ui::ProgressDialog::autoCloseDelayMs + 2000);
        QCOMPARE(updateBodies().size(), before + 2);
        updateDelayMs = 0;
        delete page;
        PlatformUtils::setRootWidget(nullptr);
    }

    // A tap on a card reports and closes the sheet; the close button closes it without a report.
    void permissionSheetReportsEveryChoice()
    {
        QWidget window;
        window.resize(1000, 900);
        PlatformUtils::setRootWidget(&window);
        window.show();
        QList<RolePermission> chosen;
        auto report = [&](RolePermission p) { chosen << p; };
        RolePermissionView::show(RolePermission::shareable, report);
        RolePermissionView *sheet = nullptr;
        // Found and assigned inside the wait. The extra parentheses mark the assignment as
        // intended.
        QTRY_VERIFY((sheet = window.findChild<RolePermissionView *>()));
        QCOMPARE(sheet->cards().size(), 3);
        QVERIFY(sheet->cards()[1]->isChecked());
        QTest::mouseClick(sheet->cards()[1], Qt::LeftButton);  // the current one still reports
        QTRY_VERIFY(!window.findChild<RolePermissionView *>());
        QCOMPARE(chosen, QList<RolePermission>{RolePermission::shareable});

        RolePermissionView::show(RolePermission::private_, report);
        QTRY_VERIFY((sheet = window.findChild<RolePermissionView *>()));
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.findChild<RolePermissionView *>());
        // Still the single report from the first sheet, so closing added none.
        QCOMPARE(chosen.size(), 1);
        PlatformUtils::setRootWidget(nullptr);
    }

    // Three sources for the date: none at all, the expiry time, and the creation time as a
    // fallback.
    void expiryText()
    {
        QCOMPARE(memberExpiryText(std::nullopt), QStringLiteral("您的会员权益于过期"));
        AvatarDO detail;
        // The service's form is milliseconds since the epoch, as text. It is built from local
        // time, so the expected day does not depend on the machine's time zone.
        detail.expiryTime = QString::number(QDateTime(QDate(2027, 3, 5), QTime(12, 0)).toMSecsSinceEpoch());
        QCOMPARE(memberExpiryText(detail), QStringLiteral("您的会员权益于2027年3月5日过期"));
        detail.expiryTime.reset();
        // One year is added to the creation date when no expiry is given. 29 February 2025 does
        // not exist and the expected day rolls over to 1 March; QDate::addYears would stop at 28
        // February instead.
        detail.createTime = QString::number(QDateTime(QDate(2024, 2, 29), QTime(8, 0)).toMSecsSinceEpoch());
        QCOMPARE(memberExpiryText(detail), QStringLiteral("您的会员权益于2025年3月1日过期"));
    }

    // "+" opens the creation page over the avatar page: the dialog steps aside while the page
    // is on top and is there again when the user comes back; a new home closes it.
    void addButtonPushesOverTheDialog()
    {
        // Declared before the window so that it outlives the side bar, which holds a raw pointer
        // to it and lives inside that window.
        const std::unique_ptr<AvatarSidebarCubit> cubit = newSidebar();
        QWidget window;
        window.resize(1000, 760);
        const auto page = [](const RouteState &, RouteScope &) -> QWidget * { return new QWidget; };
        AppRouter router({{QStringLiteral("/home"), page}, {QStringLiteral("/create_empty_avatar"), page}}, {},
                         QStringLiteral("/home"));
        router.view()->setParent(&window);
        router.view()->resize(window.size());
        AppRouter::setRoot(&router);
        PlatformUtils::setRootWidget(&window);
        // Runs on an early return from a failed check too. Being declared after the router and the
        // window, it clears both global pointers before either object is destroyed.
        const auto restore = qScopeGuard([] {
            PlatformUtils::setRootWidget(nullptr);
            AppRouter::setRoot(nullptr);
        });
        router.start();
        window.show();
        // A guarded pointer, since the slot ends by checking that the side bar has been deleted.
        QPointer<AvatarSidebar> bar = new AvatarSidebar(cubit.get(), serviceLocator().get<AuthCubit>().get());
        PlatformUtils::showPage(bar, 824, 560);
        QTRY_VERIFY(bar && bar->isVisible());
        QTest::mouseClick(bar->addButton(), Qt::LeftButton);
        QCOMPARE(router.currentLocation(), QStringLiteral("/create_empty_avatar"));
        QVERIFY(bar);
        QPointer<PageDialog> dialog = PageDialog::of(bar);
        // Hidden but still alive: pushing a page must not destroy the dialog, or there would be
        // nothing to come back to.
        QVERIFY(dialog && !dialog->isVisible());
        router.pop();
        QTRY_VERIFY(dialog && dialog->isVisible());
        QVERIFY(bar->isVisible());

        QTest::mouseClick(bar->addButton(), Qt::LeftButton);
        QVERIFY(dialog && !dialog->isVisible());
        router.go(QStringLiteral("/home"));
        // Unlike the push, go replaces the whole stack, so here the dialog is deleted and takes
        // the side bar with it.
        QTRY_VERIFY(!dialog);
        QTRY_VERIFY(!bar);
    }

    // Eight avatars overflow the side bar's row: it scrolls sideways (wheel, drag, Tab)
    // instead of squeezing the dots over each other and cutting the add button.
    void sidebarAvatarRowScrolls()
    {
        QJsonArray list;
        // Gives the codes AV3000 to AV3007; the first and the seventh matter in the drag check
        // below.
        for (int i = 0; i < 8; ++i)
            list.append(brief(QStringLiteral("AV%1").arg(3000 + i).toUtf8().constData(), "分身"));
        // The list is captured by value because the route stays registered after this slot has
        // returned.
        service.route("GET", fakeservice::samples::api("/personality/user-avatar/list"),
                      [list](const Request &) { return Response::envelope(list); });
        storeSelected(QString());
        AvatarSidebarCubit cubit(newRepo<PlatformAvatarRepository>(), newRepo<PersonalityUserAvatarRepository>());
        QWidget window;
        // Declared after the window, so it is destroyed first and leaves its parent before the
        // window deletes its children.
        AvatarSidebar bar(&cubit, nullptr, &window);
        window.resize(AvatarSidebar::kWidth, 560);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The slot does not ask for a load; the side bar starts it, and the buttons appear once
        // the list is in.
        QTRY_COMPARE(bar.avatarButtons().size(), 8);
        ui::SideScrollRow *row = bar.avatarRow();
        QCOMPARE(row->height(), 40);
        QTRY_VERIFY(row->horizontalScrollBar()->maximum() > 0);
        // Full-size dots, 4 px apart, none over another.
        const QList<QPushButton *> dots = bar.avatarButtons();
        // The selected avatar's dot is the wider one, 40 against 30 for the rest.
        QCOMPARE(dots.first()->width(), 40);
        for (int i = 1; i < dots.size(); ++i) {
            QCOMPARE(dots[i]->width(), 30);
            // QRect::right is the last pixel inside, so 1 is added to reach the edge and 4 for the
            // gap. With the first dot at 0 and 40 wide, right is 39 and the second dot starts at
            // 44.
            QCOMPARE(dots[i]->x(), dots[i - 1]->geometry().right() + 1 + 4);
        }
        // True only when the whole widget lies within the visible part of the row; a cut button
        // counts as out of view.
        const auto inView = [row](QWidget *w) {
            const QRect shown(w->mapTo(row->viewport(), QPoint(0, 0)), w->size());
            return row->viewport()->rect().contains(shown);
        };
        QVERIFY(!inView(bar.addButton()));
        // The wheel moves the row.
        QWheelEvent wheel(QPointF(20, 20), row->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120 * 8), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(row->viewport(), &wheel);
        QCOMPARE(row->offset(), row->horizontalScrollBar()->maximum());
        QVERIFY(inView(bar.addButton()));
        // A drag back to the start, which selects nothing.
        QWidget *under = dots[6];
        // The press lands on a dot, which is where a drag could be mistaken for a click.
        QTest::mousePress(under, Qt::LeftButton, {}, QPoint(10, 10));
        // Moves right in steps of 30, as a hand would, so the row sees a drag growing past its
        // threshold instead of one jump.
        for (int dx = 10; dx <= 400; dx += 30)
            QTest::mouseMove(under, QPoint(10 + dx, 10));
        QTest::mouseRelease(under, Qt::LeftButton, {}, QPoint(400, 10));
        QCOMPARE(row->offset(), 0);
        // Gives a selection wrongly caused by the release time to take effect, so the check below
        // cannot pass too early.
        QTest::qWait(50);
        // AV3000 was selected by the load. Had the drag counted as a click on the seventh dot,
        // this would be AV3006.
        QCOMPARE(cubit.state().selectedAvatarCode, QStringLiteral("AV3000"));
        // Tab into the row's end brings the add button into view.
        bar.addButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(inView(bar.addButton()));
        // The menu rows: 36 px each, the chosen one checked.
        QCOMPARE(bar.entry(SidebarMenuItem::history)->height(), 36);
        QVERIFY(bar.entry(SidebarMenuItem::shapeAvatar)->isChecked());
    }

    // Goes through the whole dialog: menu entries swap the content, another avatar rebuilds it,
    // and the menu choice survives the switch.
    void dialogHostsThePagesPerAvatar()
    {
        // Puts a list of two back in place of the eight avatars the slot before has left
        // registered.
        service.route("GET", fakeservice::samples::api("/personality/user-avatar/list"), [](const Request &) {
            return Response::envelope(QJsonArray{brief("AV1001", "小镜的分身"), brief("AV2004", "沐沐")});
        });
        storeSelected(QString());
        QWidget window;
        window.resize(1000, 760);
        PlatformUtils::setRootWidget(&window);
        window.show();
        showAvatarPageDialog();
        AvatarPage *page = nullptr;
        QTRY_VERIFY((page = window.findChild<AvatarPage *>()));
        QCOMPARE(page->size(), QSize(824, 560));
        QTRY_VERIFY(qobject_cast<EditAvatarPage *>(page->content()));
        AvatarSidebar *bar = page->sidebar();
        QTRY_COMPARE(bar->avatarButtons().size(), 2);
        QCOMPARE(bar->width(), AvatarSidebar::kWidth);

        QTest::mouseClick(bar->entry(SidebarMenuItem::history), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<HistoryPage *>(page->content()));
        // Watches the old history page. Its type alone could not show a rebuild, because the page
        // that follows is a history page as well.
        QPointer<QWidget> first = page->content();
        QTest::mouseClick(bar->avatarButtons()[1], Qt::LeftButton);
        QTRY_COMPARE(page->cubit()->state().selectedAvatarCode, QStringLiteral("AV2004"));
        QTRY_VERIFY(!first);  // another avatar: the page is built anew
        QVERIFY(qobject_cast<HistoryPage *>(page->content()));
        QCOMPARE(page->cubit()->state().selectedMenuItem, SidebarMenuItem::history);
        QTest::mouseClick(bar->entry(SidebarMenuItem::resourceConfig), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ResourceConfigPage *>(page->content()));
        QTest::mouseClick(bar->entry(SidebarMenuItem::keyMemory), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<KeyMemoryPage *>(page->content()));
        // The side bar counts the memories the page lists (four in the samples).
        QLabel *counter = bar->entry(SidebarMenuItem::keyMemory)->findChild<QLabel *>();
        QVERIFY(counter);
        QTRY_COMPARE(counter->text(), QStringLiteral("4"));

        // A press outside the panel closes the dialog.
        PageDialog *dialog = PageDialog::of(page);
        QVERIFY(dialog);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_VERIFY(!window.findChild<AvatarPage *>());

        // Signed out, the add button opens the login.
        AvatarSidebarCubit cubit(newRepo<PlatformAvatarRepository>(), newRepo<PersonalityUserAvatarRepository>());
        // Passing no AuthCubit stands for the signed-out state. The side bar is destroyed before
        // the cubit declared above it.
        AvatarSidebar signedOut(&cubit, nullptr, &window);
        signedOut.show();
        QTest::mouseClick(signedOut.addButton(), Qt::LeftButton);
        LoginScreen *login = nullptr;
        QTRY_VERIFY((login = window.findChild<LoginScreen *>()));
        PageDialog::pop(login);
        // The login has to be gone before the root widget is cleared and the window that holds it
        // is destroyed.
        QTRY_VERIFY(!window.findChild<LoginScreen *>());
        PlatformUtils::setRootWidget(nullptr);
    }
};

// Makes a main that creates the QApplication the widgets need and runs the slots. The class is
// declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(AvatarPageTest)
#include "avatarpage_test.moc"
