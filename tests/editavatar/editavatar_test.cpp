// The full avatar editor over the loopback service: its state holder's load, change
// detection and saves, the picture upload, the document picker, and the screen.
#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/core/services/device/image_picker_backend.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/folder_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/data/repositories/upload_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/edit_avatar/avatar_upload_cubit.h"
#include "app/presentation/edit_avatar/edit_avatar_cubit.h"
#include "app/presentation/edit_avatar/edit_avatar_resource_cubit.h"
#include "app/presentation/edit_avatar/edit_avatar_resource_view.h"
#include "app/presentation/edit_avatar/edit_avatar_screen.h"
#include "app/presentation/edit_avatar/edit_avatar_widgets.h"
#include "app/routes/app_routes.h"
#include "app/ui/kit/loading_dialog.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/support/focus_walk.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>

#include <memory>

using namespace app;
using namespace app::edit_avatar;
using app::ui::ProgressDialog;
using fakeservice::Request;
using fakeservice::Response;

namespace {

// Asks the service locator for a repository and shares its ownership, in the form the holders'
// constructors take.
template <typename T>
std::shared_ptr<T> newRepo()
{
    return std::shared_ptr<T>(serviceLocator().make<T>());
}

// Tests that check what was stored read it through a second editor, so the values come from the
// service and not from the first editor's state.
std::unique_ptr<EditAvatarCubit> newEditor()
{
    return std::make_unique<EditAvatarCubit>(newRepo<PersonalityUserAvatarRepository>(), newRepo<CodeTableRepository>(),
                                             newRepo<ResourceRepository>(), newRepo<MemoryRepository>());
}

std::unique_ptr<EditAvatarResourceCubit> newPicker()
{
    return std::make_unique<EditAvatarResourceCubit>(newRepo<FolderRepository>(), newRepo<MemoryRepository>(), nullptr);
}

// A code table entry with its value alone set, which is what the domain parsing is tested against.
CodeTableRespVO category(const char *value)
{
    CodeTableRespVO c;
    c.value = QString::fromLatin1(value);
    return c;
}

// The name goes through fromUtf8 because the tests pass Chinese text; fromLatin1 would turn each
// of its bytes into a separate character. The ids are plain ASCII.
AvatarBoundVoiceVO boundVoice(const char *id, const char *name)
{
    AvatarBoundVoiceVO v;
    v.voiceId = QString::fromLatin1(id);
    v.voiceName = QString::fromUtf8(name);
    return v;
}

// A document with nothing but its id. The selection keeps ids as text, so toggling doc(102) adds
// "102".
ContentSourceRespVO doc(qint64 id)
{
    ContentSourceRespVO d;
    d.id = id;
    return d;
}

// Hands out the bytes it holds, or nothing (a cancelled picker) when empty.
class ScriptedPicker : public ImagePickerBackend {
public:
    QByteArray next;
    QCoro::Task<std::optional<QByteArray>> pickImageContents() override
    {
        // An empty optional is what the upload holder takes for a cancelled pick, so a test
        // cancels by clearing next.
        if (next.isEmpty())
            co_return std::nullopt;
        // The bytes are not used up: further picks return the same picture until the test changes
        // next.
        co_return next;
    }
    // The remaining sources answer at once with nothing; the tests here pick from the gallery.
    QCoro::Task<QStringList> pickMultiImage(int, int, int) override { co_return QStringList{}; }
    QCoro::Task<std::optional<QString>> takePhoto(int, std::optional<int>, std::optional<int>) override { co_return std::nullopt; }
};

}  // namespace

// The slots run in the order they are declared and share one service. A route that a test replaces
// stays replaced for the later ones, so the place of a test in this class matters: those that slow
// down or break an answer stand after the tests that need the earlier answer.
class EditAvatarTest : public QObject {
    Q_OBJECT
private:
    fakeservice::FakeService service;
    QTemporaryDir dir;
    // Shared with the global picker backend while the tests run, so setting next here changes what
    // the upload holder receives.
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();

    static QString api(const char *path) { return fakeservice::samples::api(path); }
    // The bodies of the avatar saves in the order the service logged them. A test notes the size
    // before a save, and that number is then the index of the next body: with two saves logged,
    // the new one is at index 2.
    QList<QJsonObject> updateBodies() const
    {
        QList<QJsonObject> out;
        for (const Request &r : service.requests("POST", api("/personality/user-avatar/update-v2")))
            out << r.json().toObject();
        return out;
    }
    // The same for the picker's folder pages; the last entry is the latest page asked for.
    QList<QJsonObject> pageBodies() const
    {
        QList<QJsonObject> out;
        for (const Request &r : service.requests("POST", api("/memory/page/by-parent")))
            out << r.json().toObject();
        return out;
    }
    // Returns an editor whose first load has ended. With an unknown code the wait would run out,
    // so the failure test drives its editor by hand.
    std::unique_ptr<EditAvatarCubit> loaded(const QString &code)
    {
        auto editor = newEditor();
        editor->loadInitialData(code);
        // The Qt Test macros leave the enclosing function with a bare return, which does not
        // compile in a function that returns a value. The lambda gives them a void function to
        // leave. After a failure this function still goes on and returns the editor, with the test
        // marked as failed.
        [&] { QTRY_VERIFY(editor->state().isDataInitialized); }();
        return editor;
    }
    // Saves and waits for the answer; the body that went out.
    QJsonObject saved(EditAvatarCubit &editor)
    {
        // Becomes the index of the body this save sends.
        const int before = int(updateBodies().size());
        editor.saveAvatar();
        [&] { QTRY_VERIFY(!editor.state().isLoading); }();
        // Passes the holder's error as the message, so a refused save reports its reason.
        [&] { QVERIFY2(editor.state().isSaved, qPrintable(editor.state().error.value_or(QString()))); }();
        // Takes the saved mark away, so that a second call on the same editor cannot pass on the
        // success of the first.
        editor.clearSaveStatus();
        // value() gives an empty object when no request went out, so the caller's comparison fails
        // instead of reading past the end of the list.
        return updateBodies().value(before);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        fakeservice::samples::registerAll(service);
        bool done = false;
        chatpagetest::startSignedIn(service, dir.path(), &done);
        // Signing in ends later, through the event loop. It is awaited here so that the first test
        // already starts from a signed-in app.
        QTRY_VERIFY(done);
        // Replaces the device's picture picker, which would otherwise need a person to answer it.
        ImagePickerBackend::setCurrent(picker);
        // An avatar published with a number the editors do not know, and one whose voice
        // answer carries a failing code.
        service.route("GET", api("/personality/user-avatar/get/AVPUB3"), [](const Request &) {
            // The space in "life, travel" matters: changeDetection compares this text with the one
            // the editor builds, which has none. The number 3 is there for the same test, as a
            // value that reads as private without being 0.
            return Response::envelope(QJsonObject{{"avatarCode", "AVPUB3"}, {"name", QStringLiteral("三号")},
                                                  {"detail", QStringLiteral("说明")}, {"domain", "life, travel"},
                                                  {"isPublic", 3}});
        });
        // The envelope itself carries code 1, so this avatar loads while its voice stays unset.
        // The refusals test relies on that to reach the voice check.
        service.route("GET", api("/voice/personal/avatar-bound-voice/AVPUB3"),
                      Response::envelope(QJsonObject{{"code", 1}}, 1, QStringLiteral("未绑定")));
    }

    // Drops the backend's share of the picker, so that the global no longer refers to this test's
    // object once the run is over.
    void cleanupTestCase() { ImagePickerBackend::setCurrent(nullptr); }

    void loadAsksForToolsAfterTheFive()
    {
        // Cleared so that the positions below count from the first request of this load.
        service.clearLog();
        auto editor = loaded(QStringLiteral("AV1001"));
        const QList<Request> log = service.requests();
        // -1 stands for not seen. If the tools were never asked for, tools stays at -1 and the
        // check after the loop fails.
        int tools = -1, lastOfFive = -1;
        for (int i = 0; i < log.size(); ++i) {
            const QString path = log[i].path;
            if (path.contains(QLatin1String("/user-avatar-mcp/query")))
                tools = i;
            else if (path.contains(QLatin1String("/user-avatar/get/")) || path.contains(QLatin1String("/behavior/get/"))
                     || path.contains(QLatin1String("/code-table/")) || path.contains(QLatin1String("/document-ids"))
                     || path.contains(QLatin1String("/avatar-bound-voice/")))
                lastOfFive = i;
        }
        // Five requests fill positions 0 to 4, so the last of them is at 4 or later, and the tools
        // request must come after it.
        QVERIFY(tools > lastOfFive && lastOfFive >= 4);

        const EditAvatarState &s = editor->state();
        QCOMPARE(s.name, QStringLiteral("小镜的分身"));
        QCOMPARE(s.title, QStringLiteral("生活助手"));  // from `role`
        QCOMPARE(s.description, QStringLiteral("陪你规划每一天的小帮手。"));  // from `detail`
        // A single domain is kept because the code table offers it; domainParsing covers the
        // values it does not offer.
        QCOMPARE(s.domains, QStringList{"life"});
        QCOMPARE(s.boundDocumentIds, (QStringList{"101", "301"}));
        QCOMPARE(s.boundVoice->voiceName, QStringLiteral("我的声音"));
        QCOMPARE(s.selectedMcpTools.size(), 1);
        QCOMPARE(s.currentRequest->mcpCodeList, QStringList{"weather"});
        // The sample's length is not a number: 1000.
        QCOMPARE(s.responseLength, 1000);
        QCOMPARE(s.permission, RolePermission::shareable);
        QVERIFY(!s.hasChanges);
        QVERIFY(s.isValid());
    }

    // Qt Test calls the slot with the _data suffix first and then runs domainParsing once for each
    // row.
    void domainParsing_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("offered single") << QStringLiteral("life") << QStringList{"life"};
        // Without a comma the text must be a value of the table, or nothing is selected. With a
        // comma the table is not consulted, as "x" in the next row shows.
        QTest::newRow("unknown single") << QStringLiteral("nope") << QStringList{};
        QTest::newRow("comma keeps all, trimmed") << QStringLiteral(" x , life") << QStringList{"x", "life"};
        // Splitting "a,,b" gives three parts, and the empty middle one stays in the list.
        QTest::newRow("comma keeps empty parts") << QStringLiteral("a,,b") << QStringList{"a", "", "b"};
    }

    void domainParsing()
    {
        QFETCH(QString, domain);
        QFETCH(QStringList, expected);
        const QList<CodeTableRespVO> table{category("life"), category("travel")};
        QCOMPARE(EditAvatarState::parseDomainSelection(domain, table), expected);
    }

    void changeDetection()
    {
        auto editor = loaded(QStringLiteral("AV1001"));
        // The same documents in the same order: no change; in another order: a change.
        editor->updateBoundDocumentIds({QStringLiteral("101"), QStringLiteral("301")});
        // The comparison is with the request as loaded, not with a flag set by the edit, so
        // setting equal values leaves the editor unchanged.
        QVERIFY(!editor->state().hasChanges);
        editor->updateBoundDocumentIds({QStringLiteral("301"), QStringLiteral("101")});
        // The order of the documents is part of the request: 301, 101 differs from the loaded 101,
        // 301.
        QVERIFY(editor->state().hasChanges);
        editor->updateBoundDocumentIds({QStringLiteral("101"), QStringLiteral("301")});
        QVERIFY(!editor->state().hasChanges);
        // Typing back the loaded text undoes the change.
        editor->updateName(QStringLiteral("x"));
        QVERIFY(editor->state().hasChanges);
        editor->updateName(QStringLiteral("小镜的分身"));
        QVERIFY(!editor->state().hasChanges);
        // A voice without an id keeps the old id: the shown name changes, the request not.
        AvatarBoundVoiceVO unnamed;
        unnamed.voiceName = QStringLiteral("无编号");
        editor->updateBoundVoice(unnamed);
        QVERIFY(!editor->state().hasChanges);
        QCOMPARE(editor->state().boundVoice->voiceName, QStringLiteral("无编号"));
        // An empty address is no new picture, so it does not count as an edit.
        editor->syncUploadedAvatarUrl(QString());
        QVERIFY(!editor->state().hasChanges);

        // isPublic 3 reads as private; choosing private writes 0, which is a change. A comma
        // list selects values the table does not offer, and toggling rebuilds it bare.
        auto odd = loaded(QStringLiteral("AVPUB3"));
        QCOMPARE(odd->state().permission, RolePermission::private_);
        QCOMPARE(odd->state().domains, (QStringList{"life", "travel"}));
        // The voice answer for this avatar carries code 1. The load still succeeds, with no voice
        // bound.
        QVERIFY(!odd->state().boundVoice);
        odd->updatePermission(RolePermission::private_);
        QVERIFY(odd->state().hasChanges);
        // The loaded request holds 3 and the edit writes 0. The permission shown is private both
        // times, yet the requests differ.
        QCOMPARE(odd->state().currentRequest->isPublic, 0);
        odd->updatePermission(RolePermission::private_);
        auto again = loaded(QStringLiteral("AVPUB3"));
        // Added and then removed, "health" leaves the selection as loaded, but the text is joined
        // anew: "life, travel" becomes "life,travel", which differs from the loaded text by one
        // space.
        again->toggleDomain(QStringLiteral("health"));
        again->toggleDomain(QStringLiteral("health"));
        QCOMPARE(again->state().currentRequest->domain, QStringLiteral("life,travel"));
        QVERIFY(again->state().hasChanges);

        // Nothing counts before a load.
        auto fresh = newEditor();
        // The name is taken into the state, but without a load there is no original to compare it
        // with.
        fresh->updateName(QStringLiteral("x"));
        QVERIFY(!fresh->state().hasChanges);
        QCOMPARE(fresh->state().name, QStringLiteral("x"));
    }

    void refusals()
    {
        auto editor = loaded(QStringLiteral("AV1001"));
        // Compared again at the end, to show that none of the refused saves reached the service.
        const int before = int(updateBodies().size());
        // The checks are met one after another: first that something changed, then the name, then
        // the description, and the voice in the second editor below. The edits between the saves
        // get past one check so that the next one answers.
        editor->saveAvatar();
        QCOMPARE(editor->state().error, QStringLiteral("没有检测到任何更改"));
        // Three spaces differ from the loaded name and so pass the change check, but a name of
        // blanks counts as empty.
        editor->updateName(QStringLiteral("   "));
        editor->saveAvatar();
        QCOMPARE(editor->state().error, QStringLiteral("分身名称不能为空"));
        editor->updateName(QStringLiteral("名"));
        editor->updateDescription(QString());
        editor->saveAvatar();
        QCOMPARE(editor->state().error, QStringLiteral("分身描述不能为空"));
        // A failing voice code: no voice, so saving is refused until one is chosen.
        auto voiceless = loaded(QStringLiteral("AVPUB3"));
        // Without this edit the save would stop at the change check and not reach the missing
        // voice.
        voiceless->updateName(QStringLiteral("新名字"));
        voiceless->saveAvatar();
        QCOMPARE(voiceless->state().error, QStringLiteral("请选择分身音色"));
        QCOMPARE(int(updateBodies().size()), before);
        // Edits keep the error until a save starts.
        voiceless->updateGreeting(QStringLiteral("hi"));
        QCOMPARE(voiceless->state().error, QStringLiteral("请选择分身音色"));
    }

    void saveSendsOnlyWhatDiffers()
    {
        // Tests that store values use avatars of their own. AV1001 is left as the samples give it,
        // because several tests compare it with fixed texts.
        auto editor = loaded(QStringLiteral("AV2001"));
        editor->updateGreeting(QStringLiteral("早上好"));
        // The loaded documents again: sent along once something else is saved.
        editor->updateBoundDocumentIds({QStringLiteral("101"), QStringLiteral("301")});
        editor->updateResponseLength(1000);
        editor->updateGender(QStringLiteral("0"));
        QJsonObject body = saved(*editor);
        // QJsonObject returns its keys sorted, so the expected names are listed alphabetically and
        // not in the order of the edits.
        QCOMPARE(QStringList(body.keys()),
                 (QStringList{"avatarCode", "documentIds", "gender", "greeting", "responseSettings"}));
        QCOMPARE(body.value("avatarCode").toString(), QStringLiteral("AV2001"));
        QCOMPARE(body.value("documentIds").toArray(), (QJsonArray{"101", "301"}));
        // The length travels nested, as responseSettings holding length 1000, not as a field of
        // its own.
        QCOMPARE(body.value("responseSettings").toObject().value("length").toInt(), 1000);
        // A successful save makes the sent values the new original, which is why the next body
        // carries just the permission beside the avatar code.
        QVERIFY(!editor->state().hasChanges);

        // After the save only the next edit goes.
        editor->updatePermission(RolePermission::public_);
        body = saved(*editor);
        QCOMPARE(QStringList(body.keys()), (QStringList{"avatarCode", "isPublic"}));
        QCOMPARE(body.value("isPublic").toInt(), 2);
    }

    void savedFieldsReadBack()
    {
        auto editor = loaded(QStringLiteral("AV2002"));
        editor->updateDescription(QStringLiteral("新的描述"));
        editor->updateTitle(QStringLiteral("新的头衔"));
        editor->updateResponseLength(2048);
        editor->updateBoundDocumentIds({QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("101")});
        editor->updateBoundVoice(boundVoice("voice-v2", "朗读腔"));
        // The address is merely stored and read back as text, so no picture needs to exist there.
        editor->syncUploadedAvatarUrl(QStringLiteral("http://pictures.invalid/a.jpg"));
        const QJsonObject body = saved(*editor);
        // The description goes out as detail and the title as role, the same fields the load reads
        // them from.
        QCOMPARE(body.value("detail").toString(), QStringLiteral("新的描述"));
        QCOMPARE(body.value("role").toString(), QStringLiteral("新的头衔"));
        QVERIFY(!body.contains("briefIntroduction"));

        // A new editor loads from the service, so these values have made the whole way out and
        // back.
        auto reloaded = loaded(QStringLiteral("AV2002"));
        const EditAvatarState &s = reloaded->state();
        QCOMPARE(s.description, QStringLiteral("新的描述"));
        QCOMPARE(s.title, QStringLiteral("新的头衔"));
        QCOMPARE(s.responseLength, 2048);
        QCOMPARE(s.boundDocumentIds.size(), 3);
        QCOMPARE(s.boundVoice->voiceName, QStringLiteral("朗读腔"));
        QCOMPARE(s.avatarUrl, QStringLiteral("http://pictures.invalid/a.jpg"));
        QVERIFY(!s.hasChanges);
    }

    void saveSurvivesCloseAndTellsTheBus()
    {
        // Declared before the context and the subscription. Locals are destroyed in reverse order,
        // so the list the callback writes to outlives both.
        QStringList named;
        QObject context;
        auto subscription = EventBus::instance()->on<EditAvatarUpdatedEvent>(
            &context, [&](const EditAvatarUpdatedEvent &e) { named << e.avatarCode; });
        auto editor = loaded(QStringLiteral("AV2003"));
        editor->updateGreeting(QStringLiteral("关了也要存"));
        editor->saveAvatar();
        // Closed and destroyed while the save is still under way. The request must not depend on
        // the holder that started it, and the event must still go out.
        editor->close();
        editor.reset();
        QTRY_VERIFY(named.contains(QStringLiteral("AV2003")));
        auto reloaded = newEditor();
        // QTRY_VERIFY evaluates the lambda again and again, and it starts another load whenever
        // none is running. The test therefore does not depend on whether the event or the stored
        // greeting comes first.
        QTRY_VERIFY(
            [&] {
                if (!reloaded->state().isLoading)
                    reloaded->loadInitialData(QStringLiteral("AV2003"));
                return reloaded->state().greeting == QStringLiteral("关了也要存");
            }());
        // A load never started: nothing to tell.
        named.clear();
        // This temporary editor is closed and then destroyed at the end of the statement, without
        // having loaded an avatar.
        newEditor()->close();
        // An event that must not come can only be waited out; the pause runs the event loop so
        // that a late one would be delivered.
        QTest::qWait(50);
        QVERIFY(named.isEmpty());
    }

    void loadFailure()
    {
        auto editor = newEditor();
        editor->loadInitialData(QStringLiteral("NOPE"));
        editor->loadInitialData(QStringLiteral("AV1001"));  // ignored while loading
        QTRY_VERIFY(editor->state().error.has_value());
        // Only the fixed opening is compared, since the failure's own text follows it.
        QVERIFY(editor->state().error->startsWith(QStringLiteral("数据加载失败: ")));
        QVERIFY(!editor->state().isDataInitialized);
        // The second call came while the first load was running, so it did not replace the code
        // either.
        QCOMPARE(editor->currentAvatarCode(), QStringLiteral("NOPE"));
        QCOMPARE(McpState{}.toString(), QStringLiteral("McpState{mcpList: 0, isLoading: false, isRefreshing: false, error: null}"));
    }

    // Last of the editor's tests: the save is slowed down from here on.
    void editDuringSaveGoesWithTheNext()
    {
        // The answer waits 300 ms, which leaves time to type during a save. This handler returns
        // the body it got and stores nothing, so AV1001 keeps its sample values for the screen
        // tests that follow.
        service.route("POST", api("/personality/user-avatar/update-v2"), [](const Request &request) {
            Response r = Response::envelope(request.json().toObject());
            r.delayMs = 300;
            return r;
        });
        auto editor = loaded(QStringLiteral("AV1001"));
        editor->updateGreeting(QStringLiteral("A"));
        const int before = int(updateBodies().size());
        editor->saveAvatar();
        QVERIFY(editor->state().isLoading);
        // Typed while "A" is on its way; the holder accepts edits during a save.
        editor->updateGreeting(QStringLiteral("B"));
        QTRY_VERIFY(editor->state().isSaved);
        QVERIFY(editor->state().hasChanges);
        // The original becomes what was sent, "A", and not what the state holds by then. That
        // leaves "B" as an unsaved change instead of losing it.
        QCOMPARE(editor->state().originalRequest->greeting, QStringLiteral("A"));
        editor->clearSaveStatus();
        // Only the greeting differs from the new original, so it goes out beside the avatar code
        // and nothing else does.
        const QJsonObject second = saved(*editor);
        QCOMPARE(updateBodies().value(before).value("greeting").toString(), QStringLiteral("A"));
        QCOMPARE(QStringList(second.keys()), (QStringList{"avatarCode", "greeting"}));
        QCOMPARE(second.value("greeting").toString(), QStringLiteral("B"));
    }

    void uploadWithProgress()
    {
        AvatarUploadCubit upload(newRepo<UploadRepository>());
        QList<double> progress;
        connect(&upload, &StateHolder::changed, this, [&] { progress << upload.state().uploadProgress; });
        // 300 KB, so that the upload takes several steps and publishes at least three progress
        // values.
        picker->next = QByteArray(300 * 1024, 'j');
        upload.pickImage(PictureSource::gallery);
        QTRY_VERIFY(upload.state().isUploaded());
        QCOMPARE(upload.state().uploadProgress, 1.0);
        QVERIFY(progress.size() >= 3);
        // Sorted allows repeats, which occur because the signal also fires for changes other than
        // progress.
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
        const Request sent = *service.lastRequest("POST", api("/personality/user-avatar/upload"));
        QCOMPARE(sent.parts.size(), 1);
        QCOMPARE(sent.parts.first().data.size(), 300 * 1024);
        // Copied before the failing attempts below, which must leave this address in place.
        const QString first = *upload.state().uploadedImageUrl;

        // A cancelled pick keeps the picture and says so.
        picker->next.clear();
        upload.pickImage(PictureSource::gallery);
        QTRY_COMPARE(upload.state().error, QStringLiteral("未选择图片"));
        QCOMPARE(upload.state().uploadedImageUrl, first);

        // A failed upload after a success keeps the old address.
        service.route("POST", api("/personality/user-avatar/upload"), Response::text("broken", 500));
        // There are bytes this time, so the pick succeeds and the failure comes from the upload,
        // whose route now answers 500.
        picker->next = QByteArray("tiny");
        upload.pickImage(PictureSource::gallery);
        QTRY_COMPARE(upload.state().error, QStringLiteral("图片上传失败，请重试"));
        QCOMPARE(upload.state().uploadProgress, 0.0);
        QCOMPARE(upload.state().uploadedImageUrl, first);

        // A new holder has no picture. The refusal is set within the call, so it is compared
        // without waiting.
        AvatarUploadCubit empty(newRepo<UploadRepository>());
        empty.uploadAvatar();
        QCOMPARE(empty.state().error, QStringLiteral("请先选择要上传的图片"));
    }

    void pickerCountsAndPages()
    {
        // The bound count shows before anything loads.
        EditAvatarResourceView view({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, newPicker().release(), false);
        // The number is that of the ids passed in. No document has been loaded at this point.
        QCOMPARE(view.doneButton()->text(), QStringLiteral("完成(3)"));
        // Every stop is named, and the grid answers the keyboard.
        EditAvatarResourceState shown = view.cubit()->state();
        shown.folders = {systemFolder()};
        shown.selectedFolder = systemFolder();
        shown.contents = {doc(1), doc(5)};
        // Puts a ready state into the holder, so the view can be checked without asking the
        // service.
        view.cubit()->emit(shown);
        view.resize(720, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Joined into one text, so a failure prints which stops have no name.
        QCOMPARE(testing_support::unnamedTabStops(&view).join(u';'), QString());
        // Three stays right although two documents show: the count is of selected ids, wherever
        // they lie, and 1 is among them.
        QCOMPARE(view.selectionLabel()->text(), QStringLiteral("已选择 3 个项目"));
        view.grid()->setFocus();
        // Right moves from the first document to the second, id 5, and Space toggles it. Since 5
        // was not among 1, 2 and 3, it is appended and the count becomes 4.
        QTest::keyClick(view.grid(), Qt::Key_Right);
        QTest::keyClick(view.grid(), Qt::Key_Space);
        QCOMPARE(view.cubit()->state().selectedContents.last(), QStringLiteral("5"));
        QCOMPARE(view.doneButton()->text(), QStringLiteral("完成(4)"));
        std::optional<QStringList> answered;
        connect(&view, &EditAvatarResourceView::finished, this, [&](std::optional<QStringList> ids) { answered = ids; });
        view.doneButton()->click();
        QCOMPARE(answered->size(), 4);

        // A failed load is the kit's error view; its "重试" loads again.
        EditAvatarResourceState failed;
        failed.hasError = true;
        failed.error = QStringLiteral("加载资源失败");
        // Replaces the whole state, so the folders and contents emitted before are gone, and
        // documents seen after the retry must come from the new load.
        view.cubit()->emit(failed);
        QCOMPARE(view.stateText(), QStringLiteral("加载资源失败"));
        auto *retry = view.findChild<QAbstractButton *>(QStringLiteral("retryButton"));
        QVERIFY(retry && retry->isVisible());
        retry->click();
        QTRY_VERIFY(!view.cubit()->state().contents.isEmpty());
        QCOMPARE(view.stateText(), QString());

        auto cubit = newPicker();
        cubit->initializeData();
        QTRY_VERIFY(!cubit->state().isLoading && cubit->state().selectedFolder);
        QCOMPARE(cubit->state().folders.first(), systemFolder());
        // The system folder comes first, followed by three more. The picker tests reach those by
        // position: 1 is folder 10, 2 is folder 11 and 3 is folder 20.
        QCOMPARE(cubit->state().folders.size(), 4);
        QVERIFY(cubit->state().folders.at(1).hasChildren);
        QCOMPARE(cubit->state().contents.size(), 2);
        QVERIFY(!cubit->state().hasMore);

        cubit->selectFolder(cubit->state().folders.at(1));  // 45 documents
        // Pages hold 20 documents, so 45 arrive as 20, 20 and 5. The third page completes the
        // folder, and hasMore turns false.
        QTRY_COMPARE(cubit->state().contents.size(), 20);
        QVERIFY(cubit->state().hasMore);
        cubit->loadMoreContents();
        QTRY_COMPARE(cubit->state().contents.size(), 40);
        cubit->loadMoreContents();
        QTRY_COMPARE(cubit->state().contents.size(), 45);
        QVERIFY(!cubit->state().hasMore);
        const QList<QJsonObject> bodies = pageBodies();
        // The page number counts from 1, so the two further loads asked for pages 2 and 3.
        QCOMPARE(bodies.last().value("pageNo").toInt(), 3);
        QCOMPARE(bodies.last().value("parentId").toInt(), 10);
        QCOMPARE(bodies.last().value("pageSize").toInt(), 20);
        QVERIFY(!bodies.last().contains("avatarCode") && !bodies.last().contains("userId"));

        // The same folder again loads nothing.
        const int asked = int(pageBodies().size());
        cubit->selectFolder(cubit->state().folders.at(1));
        // Time for an unwanted request to reach the log before the count is compared.
        QTest::qWait(50);
        QCOMPARE(int(pageBodies().size()), asked);

        // The page request sends the parent as a number, and "abc" is none. The error is set
        // within the call and no loading is left running.
        cubit->selectFolder({QStringLiteral("abc"), QStringLiteral("坏"), false});
        QCOMPARE(cubit->state().error, QStringLiteral("文件夹ID格式错误"));
        QVERIFY(cubit->state().hasError && !cubit->state().isLoading);
    }

    void pickerSelectionAcrossFolders()
    {
        auto cubit = newPicker();
        // Given before the data loads, so that the loading has to keep it.
        cubit->setInitialSelectedDocumentIds({QStringLiteral("101")});
        cubit->initializeData();
        QTRY_VERIFY(cubit->state().selectedFolder && !cubit->state().isLoading);
        cubit->toggleContentSelection(doc(102));
        QCOMPARE(cubit->state().selectedContents, (QStringList{"101", "102"}));
        cubit->selectFolder(cubit->state().folders.at(2));  // 3 documents
        QTRY_COMPARE(cubit->state().contents.size(), 3);
        QCOMPARE(cubit->state().selectedContents.size(), 2);  // kept across folders
        cubit->toggleContentSelection(cubit->state().contents.at(1));
        // The selection held 101, 102 and 11002. Selecting all replaces it with the open folder's
        // documents, so the two from the other folder are dropped.
        cubit->selectAll();
        QCOMPARE(cubit->state().selectedContents, (QStringList{"11001", "11002", "11003"}));
        cubit->invertSelection();
        QVERIFY(cubit->state().selectedContents.isEmpty());
        cubit->toggleContentSelection(cubit->state().contents.at(2));
        // With 11003 alone selected, inverting gives the other two documents of the folder, in the
        // order they are listed.
        cubit->invertSelection();
        QCOMPARE(cubit->state().selectedContents, (QStringList{"11001", "11002"}));
    }

    // Last of the picker's tests: the folder pages are slowed down from here on.
    void pickerDropsALatePage()
    {
        // Folder 11 answers with one document after 300 ms, other folders at once with none. The
        // answer to an earlier choice can thus arrive after that to a later one.
        service.route("POST", api("/memory/page/by-parent"), [](const Request &request) {
            const int parent = request.json().toObject().value("parentId").toInt();
            Response r = Response::envelope(QJsonObject{{"records", parent == 11 ? QJsonArray{QJsonObject{{"id", 7}}} : QJsonArray{}}});
            r.delayMs = parent == 11 ? 300 : 0;
            return r;
        });
        auto cubit = newPicker();
        cubit->initializeData();
        QTRY_VERIFY(cubit->state().selectedFolder && !cubit->state().isLoading);
        cubit->selectFolder(cubit->state().folders.at(2));
        // Chosen before folder 11 has answered. Folder 20 is empty and answers first, so a
        // document showing up afterwards would be folder 11's late page.
        cubit->selectFolder(cubit->state().folders.at(3));
        QTRY_VERIFY(!cubit->state().isLoading);
        // Longer than the 300 ms of folder 11, so its page has arrived by the time the contents
        // are checked.
        QTest::qWait(500);
        QCOMPARE(cubit->state().selectedFolder->id, QStringLiteral("20"));
        QVERIFY(cubit->state().contents.isEmpty());

        // A refresh while a folder opens: its page 1 ends the loading, and shows once.
        cubit->selectFolder(cubit->state().folders.at(2));
        QVERIFY(cubit->state().isLoading);
        // Two requests for page 1 of folder 11 are now under way. Were both answers added, the
        // single document would show twice.
        cubit->refreshContents();
        QTRY_VERIFY(!cubit->state().isLoading);
        // Outlasts the slower of the two answers before the document is counted.
        QTest::qWait(400);
        QCOMPARE(cubit->state().contents.size(), 1);
        QVERIFY(!cubit->state().isLoading);
    }

    void screenShowsTheState()
    {
        // The editor and the upload holder are declared before the screen that gets pointers to
        // them, so they are destroyed after it.
        auto editor = newEditor();
        AvatarUploadCubit upload(newRepo<UploadRepository>());
        EditAvatarScreen screen(QString(), editor.get(), &upload);
        screen.resize(480, 900);
        // Empty: "男生" chosen, 1000, nothing configured, grey save.
        QVERIFY(screen.genderOptions().at(0)->isChecked());
        QCOMPARE(screen.lengthLabel()->text(), QStringLiteral("1000 字符"));
        QCOMPARE(screen.documentsRow()->value(), QStringLiteral("未配置"));
        QCOMPARE(screen.voiceRow()->value(), QStringLiteral("未配置"));
        QCOMPARE(screen.permissionRow()->value(), QStringLiteral("私有"));
        QVERIFY(!screen.saveButton()->isEnabled());
        // Runs the event loop, so that a load put off until after construction would show.
        QTest::qWait(20);
        QVERIFY(!editor->state().isLoading);  // no code, no load
        screen.resize(480, 2400);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(testing_support::unnamedTabStops(&screen).join(u';'), QString());

        // The slider covers 100 to 4096: 50 shows as 100, 5000 as 4096, and 2000 as it is.
        const struct {
            int length;
            int shown;
        } ends[] = {{50, 100}, {5000, 4096}, {2000, 2000}};
        for (const auto &end : ends) {
            EditAvatarState s = editor->state();
            s.responseLength = end.length;
            editor->emit(s);
            QCOMPARE(screen.lengthSlider()->value(), end.shown);
            QCOMPARE(screen.lengthLabel()->text(), QString::number(end.shown) + QStringLiteral(" 字符"));
            // The slider's value changes when a state is shown. Were that taken for a user's edit,
            // opening an avatar with length 50 would overwrite it with 100.
            QCOMPARE(editor->state().responseLength, end.length);  // showing it is no edit
        }
        // Typing reaches the holder; the save pill stays grey without a load.
        QTest::keyClicks(screen.nameField(), QStringLiteral("Neo"));
        QCOMPARE(editor->state().name, QStringLiteral("Neo"));
        QVERIFY(!screen.saveButton()->isEnabled());
    }

    void routeOwnsBothHolders()
    {
        QStringList named;
        QObject context;
        auto subscription = EventBus::instance()->on<EditAvatarUpdatedEvent>(
            &context, [&](const EditAvatarUpdatedEvent &e) { named << e.avatarCode; });
        // Starts on another page so that the editor is pushed on top of it and has something to
        // return to when popped.
        AppRouter router(appRoutes(), {}, QStringLiteral("/link_preview"));
        router.start();
        QVERIFY(router.push(QStringLiteral("/edit_avatar?avatarCode=AV2004")));
        auto *screen = qobject_cast<EditAvatarScreen *>(router.currentPage());
        QVERIFY(screen);
        // The route's scope owns the holders. A QPointer does not keep them alive and turns null
        // when they are destroyed.
        QPointer<EditAvatarCubit> editor = router.currentScope()->holder<EditAvatarCubit>();
        QPointer<AvatarUploadCubit> upload = router.currentScope()->holder<AvatarUploadCubit>();
        QVERIFY(editor && upload);
        QCOMPARE(screen->editor(), editor.data());
        QTRY_VERIFY(editor->state().isDataInitialized);
        QCOMPARE(screen->nameField()->text(), QStringLiteral("沐沐"));
        // Leaving the page closes the editor, and closing after a load is what sends the event,
        // even without a save.
        QVERIFY(router.pop());
        QTRY_VERIFY(named.contains(QStringLiteral("AV2004")));
    }

    void screenAnnouncesEachErrorOnce()
    {
        auto editor = std::make_unique<EditAvatarCubit>(newRepo<PersonalityUserAvatarRepository>(), newRepo<CodeTableRepository>(),
                                                        newRepo<ResourceRepository>(), newRepo<MemoryRepository>());
        AvatarUploadCubit upload(newRepo<UploadRepository>());
        EditAvatarScreen screen(QStringLiteral("AV1001"), editor.get(), &upload);
        screen.resize(480, 900);
        // The screen starts this load itself from the code it was given; the test does not call
        // loadInitialData.
        QTRY_VERIFY(editor->state().isDataInitialized);
        QCOMPARE(screen.nameField()->text(), QStringLiteral("小镜的分身"));
        QCOMPARE(screen.voiceRow()->value(), QStringLiteral("我的声音"));
        QCOMPARE(screen.documentsRow()->value(), QStringLiteral("已配置(2)"));
        QVERIFY(!screen.saveButton()->isEnabled());
        QVERIFY(screen.genderOptions().at(1)->isChecked());
        QVERIFY(!screen.genderOptions().at(0)->isChecked());
        // The first option stands for gender "0". The click goes through the holder's state and
        // comes back as the checked button and the enabled save.
        screen.genderOptions().at(0)->click();
        QCOMPARE(editor->state().gender, QStringLiteral("0"));
        QVERIFY(screen.genderOptions().at(0)->isChecked());
        QVERIFY(screen.saveButton()->isEnabled());

        screen.nameField()->selectAll();
        QTest::keyClick(screen.nameField(), Qt::Key_Delete);
        // The emptied name is refused within the call, so the message is there at once.
        editor->saveAvatar();
        QCOMPARE(screen.snackHistory(), QStringList{"分身名称不能为空"});
        QTest::keyClicks(screen.nameField(), QStringLiteral("Mira"));
        QCOMPARE(editor->state().name, QStringLiteral("Mira"));
        // Typing publishes further states that still carry the old error, because edits do not
        // clear it. The screen must not show the message again for them.
        QCOMPARE(screen.snackHistory(), QStringList{"分身名称不能为空"});
        // Each typed letter goes to the state and comes back to the field. A cursor still at 4,
        // after "Mira", shows that this does not move it.
        QCOMPARE(screen.nameField()->cursorPosition(), 4);
    }

    // Tab reads the form as it shows: the 分身领域 chips, made once their list arrives, come right
    // after the gender and before 头衔, not after 使用权限 at the end.
    void tabReachesTheChipsWhereTheyShow()
    {
        auto editor = newEditor();
        AvatarUploadCubit upload(newRepo<UploadRepository>());
        EditAvatarScreen screen(QStringLiteral("AV1001"), editor.get(), &upload);
        screen.resize(480, 900);
        screen.show();
        screen.activateWindow();
        // Key focus moves within the active window, so the walk waits for the window to become
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QTRY_VERIFY(editor->state().isDataInitialized && !screen.domainPills().isEmpty());
        QList<QWidget *> expected(screen.domainPills().cbegin(), screen.domainPills().cend());
        expected << screen.titleField();
        // The last gender option is the stop just before the chips, so the first Tab must land on
        // the first chip.
        screen.genderOptions().last()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> walked;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // The key goes to whichever widget has the focus at that moment, so each step starts
            // where the previous one ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget();
        }
        QCOMPARE(walked, expected);
    }

    void screenSavesWithProgress()
    {
        auto editor = newEditor();
        AvatarUploadCubit upload(newRepo<UploadRepository>());
        EditAvatarScreen screen(QStringLiteral("AV2004"), editor.get(), &upload);
        screen.resize(480, 900);
        screen.show();
        QTRY_VERIFY(editor->state().isDataInitialized);
        // Moves the cursor behind the loaded title, so the typed text is added at its end and can
        // be checked as a suffix.
        QTest::keyClick(screen.titleField(), Qt::Key_End);
        QTest::keyClicks(screen.titleField(), QStringLiteral(" plus"));
        QVERIFY(screen.saveButton()->isEnabled());
        const int before = int(updateBodies().size());
        screen.saveButton()->click();
        // The click marks the state as loading before it returns, which turns the save button off
        // and so prevents a second save by click.
        QVERIFY(editor->state().isLoading);
        QVERIFY(!screen.saveButton()->isEnabled());
        auto *dialog = screen.findChild<ProgressDialog *>();
        QVERIFY(dialog);
        QTRY_COMPARE(screen.snackHistory().count(QStringLiteral("✓ 分身信息保存成功！")), 1);
        // The success message has already been counted; clearing the mark publishes another state,
        // and the last check makes sure that it adds no second message.
        QTRY_VERIFY(!editor->state().isSaved);  // cleared shortly after
        QVERIFY(updateBodies().value(before).value("role").toString().endsWith(QStringLiteral(" plus")));
        QVERIFY(!screen.saveButton()->isEnabled());
        // The dialog may be deleted or just hidden by then, and either will do.
        QTRY_VERIFY(!screen.findChild<ProgressDialog *>() || screen.findChild<ProgressDialog *>()->isHidden());
        QCOMPARE(screen.snackHistory().count(QStringLiteral("✓ 分身信息保存成功！")), 1);
    }

    void screenAnnouncesEachUploadOnce()
    {
        auto editor = newEditor();
        AvatarUploadCubit upload(newRepo<UploadRepository>());
        EditAvatarScreen screen(QStringLiteral("AV1001"), editor.get(), &upload);
        // The loaded request must be in place first, as the new address counts as a change by
        // comparison with it.
        QTRY_VERIFY(editor->state().isDataInitialized);
        // An earlier test left this route answering 500, so it is given a working answer again.
        service.route("POST", api("/personality/user-avatar/upload"), [](const Request &) {
            return Response::envelope(QJsonObject{{"cosUrl", "http://pictures.invalid/new.jpg"}});
        });
        const auto successes = [&] { return screen.snackHistory().count(QStringLiteral("头像上传成功！")); };
        picker->next = QByteArray("one");
        upload.pickImage(PictureSource::gallery);
        QTRY_COMPARE(successes(), 1);
        QCOMPARE(editor->state().avatarUrl, QStringLiteral("http://pictures.invalid/new.jpg"));
        QVERIFY(editor->state().hasChanges);
        QVERIFY(screen.uploadSuccessLabel()->isVisibleTo(&screen));

        picker->next.clear();  // cancelled: no message
        upload.pickImage(PictureSource::gallery);
        QTRY_COMPARE(upload.state().error, QStringLiteral("未选择图片"));
        QVERIFY(screen.uploadErrorLabel()->isVisibleTo(&screen));
        // A cancelled pick keeps the earlier picture, so the error shows beside the success label
        // and does not replace it.
        QVERIFY(screen.uploadSuccessLabel()->isVisibleTo(&screen));
        picker->next = QByteArray("two");
        upload.pickImage(PictureSource::gallery);
        // The service returns the same address as for the first picture, yet the second upload is
        // announced too: the message belongs to the upload, not to a changed address.
        QTRY_COMPARE(successes(), 2);
        // Lets a repeated message appear, if there were one, before the final count.
        QTest::qWait(50);
        QCOMPARE(successes(), 2);
    }
};

// Supplies the main function that creates the application object and runs the slots. The generated
// moc source is included below it because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(EditAvatarTest)
#include "editavatar_test.moc"
