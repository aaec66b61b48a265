/*
 * Runs the repository classes against a local FakeService filled with the sample data and checks
 * that the replies can be read. initTestCase must succeed first: it starts the service, logs in,
 * keeps the access token and installs an interceptor factory that sends the token with later
 * calls. The tests then share the service, the temporary folder and the token. One test makes a
 * long run of calls and gathers their failures into a single report; the other uploads a voice
 * file and fetches the address the list then gives for it.
 */
#include "app/core/network/http_transport.h"
#include "app/core/network/interceptor.h"
#include "app/data/repositories/folder_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/data/repositories/upload_repository.h"
#include "app/data/repositories/code_table_repository.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/samples.h"
#include "tests/network/net_support.h"
#include "tests/repos/repos_tests.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTest>

using namespace app;
using namespace nettest;
using fakeservice::FakeService;

namespace {

// Gives the login and the interceptors one shared token. The reference is returned so that
// initTestCase can assign to it; until then the token is empty.
QByteArray &bearer()
{
    static QByteArray token;
    return token;
}

class BearerInterceptor : public Interceptor {
public:
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override
    {
        // The token is read at each request and not when the interceptor is built, so a value
        // assigned later is still picked up.
        request.setHeader("Authorization", "Bearer " + bearer());
        co_return request;
    }
};

// Success gives an empty string, so a caller can keep just what is not empty. Otherwise the text
// starts with the operation's name, as in "getBehavior: threw" for a call that threw, or the name
// followed by the error's own text.
template <typename T>
QString verdict(const char *name, const Outcome<Result<T>> &out)
{
    if (!out.value)
        return QString::fromLatin1(name) + QStringLiteral(": threw");
    if (out.value->isFailure())
        return QString::fromLatin1(name) + QStringLiteral(": ") + out.value->error().toString();
    return QString();
}

// Starts the stream and waits for its end while the event loop runs. The result is true only when
// the end came within qWaitFor's default five seconds and the collected bytes hold at least one
// "data: " marker, so a stream that ends without events counts as false.
bool delivers(const ByteStream &stream)
{
    // The lambdas share ownership of both values. If a chunk or the end arrives after the wait has
    // given up and this function has returned, they still write to live memory.
    auto bytes = std::make_shared<QByteArray>();
    auto ended = std::make_shared<bool>(false);
    QObject::connect(stream.get(), &ResponseStream::chunk, [bytes](const QByteArray &d) { *bytes += d; });
    QObject::connect(stream.get(), &ResponseStream::done, [ended] { *ended = true; });
    // Both connections are made before the start, so nothing emitted during it is lost.
    stream->start();
    return QTest::qWaitFor([&] { return *ended; }) && bytes->contains("data: ");
}

}  // namespace

// The sample set behind scripts/run answers every operation with data its reader accepts.
class SamplesTest : public QObject {
    Q_OBJECT
private:
    FakeService service;
    // Holds the files to upload; it is removed together with this object.
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check in initTestCase makes Qt Test skip the test functions, so none of them
        // runs without the service or the token.
        QVERIFY(service.start());
        fakeservice::samples::registerAll(service);
        // The login goes out before the factory is installed, as there is no token to send yet.
        HttpClient plain(apiBase(service));
        auto login = run(plain.post(QStringLiteral("/auth/user/login"),
                                    {.data = QJsonValue(QJsonObject{{"phone", fakeservice::samples::account::kPhone},
                                                                    {"smsCode", fakeservice::samples::account::kSmsCode}})}));
        QVERIFY(login.value);
        // The token sits at data.accessToken of the reply body. The conversions give empty values
        // instead of failing, so a reply of another shape ends as an empty token, which the next
        // check catches.
        bearer() = login.value->data.toObject().value("data").toObject().value("accessToken").toString().toUtf8();
        QVERIFY(!bearer().isEmpty());
        // The tests build their own clients after this point. Each call of the factory makes a new
        // interceptor, but they all read the same token.
        HttpClient::setAuthInterceptorFactory([] { return std::make_shared<BearerInterceptor>(); });
    }

    // The factory is static state of HttpClient and would outlast this object, so an empty one is
    // put in its place for tests that run later in the same process.
    void cleanupTestCase() { HttpClient::setAuthInterceptorFactory({}); }

    void everyOperationAnswers()
    {
        const QString file = QDir(dir.path()).filePath("photo.png");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("png");
        // Closing writes the three bytes out before the path is handed to the uploads below.
        f.close();

        auto client = std::make_shared<HttpClient>(apiBase(service));
        QStringList failures;
        // Failures are collected instead of ending the test, so one run names each checked
        // operation whose sample does not fit.
        auto check = [&failures](const QString &v) { if (!v.isEmpty()) failures << v; };

        PersonalityUserAvatarRepositoryImpl avatars(client);
        check(verdict("listUserAvatars", run(avatars.listUserAvatars())));
        check(verdict("getUserAvatar", run(avatars.getUserAvatar("AV2001"))));
        check(verdict("getBehavior", run(avatars.getBehavior("AV2001"))));
        check(verdict("updateUserAvatarV2", run(avatars.updateUserAvatarV2({.avatarCode = "AV1001", .name = "新名字"}))));
        check(verdict("getPopularUserAvatars", run(avatars.getPopularUserAvatars({}))));
        check(verdict("pageUserAvatarConversations", run(avatars.pageUserAvatarConversations({}))));
        check(verdict("deleteUserAvatarConversation", run(avatars.deleteUserAvatarConversation(3))));
        check(verdict("pinUserAvatarConversation", run(avatars.pinUserAvatarConversation({.avatarCode = "AV2001", .isPinned = true}))));
        check(verdict("clearUnreadCount", run(avatars.clearUnreadCount(1))));
        check(verdict("getTotalUnreadCount", run(avatars.getTotalUnreadCount())));
        check(verdict("createSoulForgeAvatar", run(avatars.createSoulForgeAvatar({.avatarName = "新分身", .type = "update"}))));
        check(verdict("queryByOrderNo", run(avatars.queryByOrderNo("PO20260001"))));
        auto chat = run(avatars.chatStream({.message = "你好", .currentStep = 1}));
        check(verdict("chatStream", chat));
        // A stream that opens with success can still send nothing, so its events are read as well.
        // The order of the conditions matters: data() is reached only once there is a value and it
        // is a success. A failure here ends the test before the collected list is reported.
        QVERIFY(chat.value && chat.value->isSuccess() && delivers(chat.value->data()));
        auto step = run(avatars.generateSoulForgeStepStream(2, {.currentStep = 2}));
        check(verdict("generateSoulForgeStepStream", step));
        QVERIFY(step.value && step.value->isSuccess() && delivers(step.value->data()));

        PlatformAvatarRepositoryImpl platform(client);
        check(verdict("findPageByParam", run(platform.findPageByParam(1, std::nullopt, QStringLiteral("travel")))));
        check(verdict("getAvatarDetail", run(platform.getAvatarDetail("AV2002"))));
        check(verdict("getFavoriteList", run(platform.getFavoriteList())));
        check(verdict("addFavorite", run(platform.addFavorite({"AV2002"}))));
        check(verdict("removeFavorite", run(platform.removeFavorite({"AV2002"}))));
        check(verdict("getAvatarChargeInfo", run(platform.getAvatarChargeInfo("AV2002"))));
        check(verdict("setAvatarCharge", run(platform.setAvatarCharge({.avatarCode = "AV1001", .isChargeable = 1, .pointsPerQuestion = 5}))));
        check(verdict("validateInviteCode", run(platform.validateInviteCode("MIRELO2026"))));
        check(verdict("uploadMaterial", run(platform.uploadMaterial(file))));
        check(verdict("updateAvatarDiy", run(platform.updateAvatarDiy({.avatarCode = "AV1001"}))));

        MemoryRepositoryImpl memory(client);
        check(verdict("getContentSourcesByParentIdPage", run(memory.getContentSourcesByParentIdPage(1, 20, 1001, std::nullopt, 10))));
        check(verdict("createContentSource", run(memory.createContentSource(3, "笔记", "文本笔记", 10, 1001, "TEXT"))));
        check(verdict("deleteContentSource", run(memory.deleteContentSource(101))));
        check(verdict("uploadFile", run(memory.uploadFile(file, 10))));
        check(verdict("uploadFileWithProgress", run(memory.uploadFileWithProgress(file, 0, "AV1001", QStringList{"AV1001"}, {}))));
        check(verdict("getResourceFilesPage", run(memory.getResourceFilesPage("AV1001", 1, 20, 2))));
        check(verdict("getSessionFiles", run(memory.getSessionFiles(1, 20))));
        check(verdict("getAvatarBoundDocumentIds", run(memory.getAvatarBoundDocumentIds("AV1001"))));
        check(verdict("getAllMemories", run(memory.getAllMemories({"AV1001"}))));

        FolderRepositoryImpl folders(client);
        check(verdict("getFolderTree", run(folders.getFolderTree())));
        check(verdict("getFolderTreeVO", run(folders.getFolderTreeVO())));
        check(verdict("createFolder", run(folders.createFolder({.avatarCode = "AV1001", .name = "新文件夹"}))));

        ResourceRepositoryImpl voices(client);
        auto list = run(voices.getPersonalVoiceList());
        check(verdict("getPersonalVoiceList", list));
        QCOMPARE(list.value->data().code, std::optional<qint64>(0));
        check(verdict("getAvatarBoundVoice", run(voices.getAvatarBoundVoice("AV1001"))));
        check(verdict("uploadPersonalVoice", run(voices.uploadPersonalVoice(file))));
        check(verdict("deletePersonalVoice", run(voices.deletePersonalVoice("v2"))));
        check(verdict("getUserAvatarMcp", run(voices.getUserAvatarMcp("AV1001"))));

        UploadRepositoryImpl uploads(client);
        check(verdict("uploadAvatar", run(uploads.uploadAvatar(file))));

        CodeTableRepositoryImpl tables(client);
        auto categories = run(tables.getV2CodeTablesByCode("other"));
        check(verdict("getV2CodeTablesByCode", categories));

        // Joined with line feeds, so the message gives the failed operations one below the other.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // A recorded sample must show up in the list and play: the list names it with an
    // address that serves the uploaded bytes.
    void uploadedVoiceJoinsTheListAndPlaysBack()
    {
        const QString file = QDir(dir.path()).filePath("voice.m4a");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray audio("\0\0\0\x18" "ftypM4A recorded sample");
        QVERIFY(f.write(audio) == audio.size() && f.flush());
        f.close();
        ResourceRepositoryImpl voices(std::make_shared<HttpClient>(apiBase(service)));
        // The other test also uploads and deletes voices on the same service, so the count is
        // compared with a fresh reading and not with a fixed number.
        const auto before = run(voices.getPersonalVoiceList());
        QVERIFY(before.value && before.value->isSuccess());
        QVERIFY(run(voices.uploadPersonalVoice(file)).value->isSuccess());
        const auto after = run(voices.getPersonalVoiceList());
        QVERIFY(after.value && after.value->isSuccess());
        const QList<PersonalVoiceConfigDO> rows = after.value->data().data.value_or(QList<PersonalVoiceConfigDO>());
        QCOMPARE(rows.size(), before.value->data().data->size() + 1);
        // Only the last row is looked at, so the test relies on a new voice being added at the end
        // of the list.
        const std::optional<QString> url = rows.last().url;
        QVERIFY(url && url->startsWith(QLatin1String("http://")));
        QNetworkAccessManager network;
        // Declared after the manager, the pointer deletes the reply before the manager itself is
        // destroyed.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(*url))));
        QTRY_VERIFY(reply->isFinished());
        // isFinished is also true for a request that failed. The status tells the two apart:
        // without an HTTP answer the attribute is invalid and reads as 0.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->readAll(), audio);
    }
};

// Created without a parent, so its lifetime is the caller's to manage.
QObject *makeSamplesTest() { return new SamplesTest; }

#include "samples_test.moc"
