/*
 * Checks the folder, memory, voice and picture upload repositories against a local fake service. A
 * test routes a path to a prepared answer, awaits the call with run() and compares the outcome as
 * well as the request that was logged, including the parts of multipart uploads. The repositories
 * differ in how they treat codes, absent data and unreadable files, and many cases exist to hold
 * those differences in place. One small local file, written once, serves the uploads, while init()
 * clears the service and makes a new client for each test function or data row.
 */
#include "app/data/repositories/folder_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/data/repositories/upload_repository.h"
#include "tests/network/net_support.h"
#include "tests/repos/repos_tests.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace app;
using namespace nettest;
using repostest::describe;
using fakeservice::FakeService;
using fakeservice::Request;
using fakeservice::Response;
using repostest::compact;

namespace {

// "name=value" per part, in wire order; a file part as "name:fileName".
QStringList partsOf(const std::optional<Request> &r)
{
    QStringList out;
    // No request gives an empty list, which matches none of the expected part lists.
    if (!r)
        return out;
    // The file name tells the two kinds apart: a text field has none and shows its data, a file
    // shows its name instead of its content.
    for (const fakeservice::Part &p : r->parts)
        out << (p.fileName.isEmpty() ? QString::fromUtf8(p.name + '=' + p.data) : QString::fromUtf8(p.name + ':' + p.fileName));
    return out;
}

}  // namespace

class LibraryRepositoryTest : public QObject {
    Q_OBJECT
private:
    FakeService service;
    QTemporaryDir dir;
    QString file;  // a small local file to upload
    // Shared by the repositories of one test, so a request can go on after its repository is
    // destroyed.
    std::shared_ptr<HttpClient> client;

    void answer(const QByteArray &method, const char *path, const Response &response)
    {
        service.route(method, QStringLiteral("/api/v2") + QString::fromLatin1(path), response);
    }
    std::optional<Request> last(const QByteArray &method, const char *path) const
    {
        return service.lastRequest(method, QStringLiteral("/api/v2") + QString::fromLatin1(path));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        file = QDir(dir.path()).filePath("notes.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is closed when f goes out of scope at the end of this function, before any test
        // reads it.
        f.write(QByteArray(256 * 1024, 'x'));
    }

    void init()
    {
        service.clearRoutes();
        service.clearLog();
        client = std::make_shared<HttpClient>(apiBase(service));
    }

    void memoryOperations()
    {
        MemoryRepositoryImpl memory(client);
        answer("DELETE", "/memory/delete", Response::envelope(QJsonValue::Null));
        // This id is 2^53 + 1, which a double cannot hold. It arrives unchanged only if it stays
        // an integer all the way.
        QCOMPARE(run(memory.deleteContentSource(9007199254740993)).value->data(), true);
        QCOMPARE(service.requests().constLast().query.queryItemValue("id"), QStringLiteral("9007199254740993"));

        // Sent as raw text to keep the form 42.0. A whole number written with a decimal point is
        // accepted as 42.
        answer("POST", "/memory/create", Response::text(R"({"code":0,"data":42.0})", 200, "application/json"));
        QCOMPARE(run(memory.createContentSource(3, "笔记", "文本笔记", std::nullopt, 1001, "TEXT")).value->data(), 42);
        // The argument passed as nullopt is absent from the body, not null.
        QCOMPARE(compact(last("POST", "/memory/create")->json().toObject()),
                 QStringLiteral(R"({"content":"笔记","name":"文本笔记","subType":"TEXT","type":3,"userId":1001})"));
        // The same number as a text is refused.
        answer("POST", "/memory/create", Response::envelope("42"));
        QVERIFY(describe(run(memory.createContentSource(2, "u", "u"))).startsWith(QStringLiteral("fail -1 数据解析失败: ")));

        answer("POST", "/memory/get_all", Response::envelope(QJsonObject{{"memories", QJsonArray{}}, {"code", 0}}));
        QVERIFY(run(memory.getAllMemories({})).value->isSuccess());
        // An empty request still sends a body, namely an empty object.
        QCOMPARE(compact(last("POST", "/memory/get_all")->json().toObject()), QStringLiteral("{}"));

        answer("POST", "/memory/page/by-parent", Response::envelope(QJsonObject{{"current", 1}}));
        auto page = run(memory.getContentSourcesByParentIdPage(1, 20, 1001, QStringLiteral("AV1")));
        // Absent records stay unset and do not become an empty list, so a caller has to check
        // before reading them.
        QVERIFY(!page.value->data().records);
        QCOMPARE(compact(last("POST", "/memory/page/by-parent")->json().toObject()),
                 QStringLiteral(R"({"avatarCode":"AV1","pageNo":1,"pageSize":20,"userId":1001})"));
        // One field of the wrong kind in one record fails the whole page.
        answer("POST", "/memory/page/by-parent", Response::envelope(QJsonObject{{"records", QJsonArray{QJsonObject{{"name", 5}}}}}));
        QVERIFY(describe(run(memory.getContentSourcesByParentIdPage(1, 20, 1001))).startsWith(QStringLiteral("fail -1 数据解析失败: ")));

        answer("POST", "/memory/resource-files/page", Response::envelope(QJsonObject{{"total", 3.0}, {"records", QJsonArray{}}}));
        auto files = run(memory.getResourceFilesPage("", 1, 20, 2));
        // An empty list that was sent is present with size 0, in contrast to the absent one above.
        QCOMPARE(files.value->data().records->size(), 0);
        QCOMPARE(compact(last("POST", "/memory/resource-files/page")->json().toObject()),
                 QStringLiteral(R"({"avatarCode":"","currentPage":1,"pageSize":20,"type":2})"));

        answer("GET", "/ai/session/session-files", Response::envelope(QJsonObject{{"records", QJsonArray{QJsonObject{{"id", 401}}}}}));
        // The service sends the id as the number 401 and the record holds the text "401".
        QCOMPARE(run(memory.getSessionFiles(2, 20)).value->data().records->first().id, std::optional<QString>("401"));
        QCOMPARE(service.requests().constLast().query.toString(), QStringLiteral("currentPage=2&pageSize=20"));

        answer("GET", "/memory/avatar-binding/avatar/*/document-ids", Response::envelope(QJsonArray{}));
        QCOMPARE(run(memory.getAvatarBoundDocumentIds("a/b")).value->data(), QStringList());
        // The slash in the code is escaped as %2F and so stays within its path segment, with more
        // path after it.
        QCOMPARE(service.requests().constLast().rawPath, QByteArray("/api/v2/memory/avatar-binding/avatar/a%2Fb/document-ids"));
        // A single number among the texts fails the whole answer; the ids that could be read are
        // not returned.
        answer("GET", "/memory/avatar-binding/avatar/*/document-ids", Response::envelope(QJsonArray{"1", 2}));
        QVERIFY(run(memory.getAvatarBoundDocumentIds("a")).value->isFailure());
    }

    // Text fields first in the given order, one field per list element, the file last.
    void memoryUploads()
    {
        MemoryRepositoryImpl memory(client);
        const QJsonArray stored{QJsonObject{{"id", 201}, {"name", "notes.txt"}, {"url", "https://cdn/notes.txt"}}};
        answer("POST", "/memory/upload", Response::envelope(stored));

        QList<QPair<qint64, qint64>> reports;
        // Folder 0 is a value like any other and is sent as folderId=0, while the two nullopt
        // arguments leave no part behind.
        auto out = run(memory.uploadFileWithProgress(file, 0, std::nullopt, std::nullopt,
                                                     [&reports](qint64 sent, qint64 total) { reports.append({sent, total}); }));
        QCOMPARE(out.value->data().first().url, std::optional<QString>("https://cdn/notes.txt"));
        QCOMPARE(partsOf(last("POST", "/memory/upload")), (QStringList{"folderId=0", "file:notes.txt"}));
        QVERIFY(!reports.isEmpty());
        // The last report must say that everything was sent, with both counts equal.
        QCOMPARE(reports.constLast().first, reports.constLast().second);

        // The single code and the list go out under different names, and both are sent when both
        // are given. The empty function at the end means no progress reports.
        run(memory.uploadFileWithProgress(file, 0, QStringLiteral("a"), QStringList{"a", "b"}, {}));
        QCOMPARE(partsOf(last("POST", "/memory/upload")),
                 (QStringList{"folderId=0", "avatarCode=a", "avatarCodes=a", "avatarCodes=b", "file:notes.txt"}));
        run(memory.uploadFile(file, 12, QStringList{"x"}));
        QCOMPARE(partsOf(last("POST", "/memory/upload")), (QStringList{"folderId=12", "avatarCodes=x", "file:notes.txt"}));

        // The progress upload: a rejected record is not prefixed; a transport failure is thrown.
        answer("POST", "/memory/upload", Response::envelope(QJsonArray{1}));
        QVERIFY(describe(run(memory.uploadFileWithProgress(file, 0, std::nullopt, std::nullopt, {}))).startsWith(QStringLiteral("fail -1 ")));
        // Separate from the check above, because a prefix test for "fail -1 " would also accept
        // the text that uploadFile() gives for the same answer.
        QVERIFY(!describe(run(memory.uploadFileWithProgress(file, 0, std::nullopt, std::nullopt, {}))).contains(QStringLiteral("数据解析失败")));
        QVERIFY(describe(run(memory.uploadFile(file, 0))).startsWith(QStringLiteral("fail -1 数据解析失败: ")));
        answer("POST", "/memory/upload", Response::json(QJsonObject{{"message", "x"}}, 502));
        // The 502 leaves the outcome with an error and no value. uploadFile() below turns the same
        // answer into a failure with code -1, so callers of the two must handle errors
        // differently.
        auto thrown = run(memory.uploadFileWithProgress(file, 0, std::nullopt, std::nullopt, {}));
        QVERIFY(!thrown.value && thrown.error);
        QCOMPARE(thrown.appError().kind(), AppException::Kind::Api);
        QCOMPARE(describe(run(memory.uploadFile(file, 0))).left(8), QStringLiteral("fail -1 "));

        // A file that cannot be read is thrown before anything is sent.
        const int before = service.requests().size();
        // Both ways of uploading throw here, so the outcome has an error and no value in either
        // round.
        for (bool progress : {false, true}) {
            const QString missing = QDir(dir.path()).filePath("missing.txt");
            auto gone = progress ? run(memory.uploadFileWithProgress(missing, 0, std::nullopt, std::nullopt, {}))
                                 : run(memory.uploadFile(missing, 0));
            QVERIFY(!gone.value && gone.error);
        }
        QCOMPARE(service.requests().size(), before);
    }

    void folderAnswers_data()
    {
        // In the expected texts "<text>" at the end stands for some message whose wording is not
        // fixed.
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty list") << Response::json(QJsonObject{{"code", 0}, {"data", QJsonArray{}}}) << "ok 0";
        // Only top-level folders are counted, so one folder with one subfolder gives 1. The code
        // 0.0 counts as 0.
        QTest::newRow("nested") << Response::json(QJsonObject{{"code", 0.0}, {"data", QJsonArray{QJsonObject{{"subFolders", QJsonArray{QJsonObject{}}}}}}})
                                << "ok 1";
        // A missing list is a failure although the code says success, and the code 0 is kept in
        // it.
        QTest::newRow("code 0 without data") << Response::json(QJsonObject{{"code", 0}}) << "fail 0 Get folder tree failed";
        QTest::newRow("service code and msg") << Response::json(QJsonObject{{"code", 500}, {"msg", "x"}}) << "fail 500 x";
        // The text in "message" is not used: only "msg" replaces the default.
        QTest::newRow("service code only") << Response::json(QJsonObject{{"code", 500}, {"message", "m"}}) << "fail 500 Get folder tree failed";
        // An absent code is not taken as success. It gives -1 even though a list came with it.
        QTest::newRow("no code") << Response::json(QJsonObject{{"msg", "x"}, {"data", QJsonArray{}}}) << "fail -1 x";
        // The kind of msg is checked also when code and data are good.
        QTest::newRow("msg of wrong kind") << Response::json(QJsonObject{{"code", 0}, {"msg", 1}, {"data", QJsonArray{}}}) << "fail -1 <text>";
        QTest::newRow("data not a list") << Response::json(QJsonObject{{"code", 0}, {"data", QJsonObject{}}}) << "fail -1 <text>";
        QTest::newRow("HTTP error") << Response::json(QJsonObject{}, 500) << "fail -1 <text>";
    }

    void folderAnswers()
    {
        QFETCH(Response, response);
        QFETCH(QString, expected);
        FolderRepositoryImpl folders(client);
        answer("GET", "/folder/tree", response);
        auto out = run(folders.getFolderTree());
        QString got = describe(out);
        if (got == QLatin1String("ok"))
            got += QLatin1Char(' ') + QString::number(out.value->data().size());
        // "<text>" has 6 characters. From "fail -1 <text>" remains "fail -1 " with 8, so the
        // result must start with these and be longer than 8.
        if (expected.endsWith(QLatin1String("<text>")))
            QVERIFY2(got.startsWith(expected.chopped(6)) && got.size() > expected.size() - 6, qPrintable(got));
        else
            QCOMPARE(got, expected);
    }

    void folderRequests()
    {
        FolderRepositoryImpl folders(client);
        answer("GET", "/folder/tree", Response::envelope(QJsonArray{}));
        run(folders.getFolderTree());
        QCOMPARE(service.requests().constLast().rawPath, QByteArray("/api/v2/folder/tree"));
        // Without an avatar code the query is left out altogether, not sent with an empty value.
        QVERIFY(service.requests().constLast().query.isEmpty());
        run(folders.getFolderTree(QStringLiteral("A&B")));
        // An unescaped "&" would end the value after "A". The full decoding turns the escaped sign
        // back for the comparison.
        QCOMPARE(service.requests().constLast().query.queryItemValue("avatarCode", QUrl::FullyDecoded), QStringLiteral("A&B"));

        answer("GET", "/folder/tree-vo", Response::json(QJsonObject{{"code", 1}}));
        QCOMPARE(describe(run(folders.getFolderTreeVO())), QStringLiteral("fail 1 Get folder tree VO failed"));

        answer("POST", "/folder/create", Response::text(R"({"code":0,"data":12.0})", 200, "application/json"));
        QCOMPARE(run(folders.createFolder({.avatarCode = "a", .name = "n"})).value->data(), 12);
        // Fields of the folder that were not set are sent as null, unlike those of /memory/create,
        // which are left out.
        QCOMPARE(compact(last("POST", "/folder/create")->json().toObject()),
                 QStringLiteral(R"({"avatarCode":"a","name":"n","parentId":null,"status":null,"userId":null})"));
        answer("POST", "/folder/create", Response::envelope("12"));
        // The id must be a number: the text "12" gives a failure with code -1.
        QCOMPARE(run(folders.createFolder({})).value->error().code, -1);
        answer("POST", "/folder/create", Response::json(QJsonObject{{"code", 0}}));
        // Success without the new folder's id is reported as a failure that keeps code 0.
        QCOMPARE(describe(run(folders.createFolder({}))), QStringLiteral("fail 0 Create folder failed"));
    }

    void voiceAnswers_data()
    {
        QTest::addColumn<QByteArray>("operation");
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const char *op, const Response &r, const char *expected) {
            QTest::newRow(name) << QByteArray(op) << r << QString::fromUtf8(expected);
        };
        // The voice lists hand the service's envelope on to the caller. Code 401 is therefore an
        // "ok" result, shown as code, number of entries and msg: "ok 401 null x".
        row("list: code not tested", "list", Response::json(QJsonObject{{"code", 401}, {"msg", "x"}}), "ok 401 null x");
        row("list: voices", "list", Response::envelope(QJsonArray{QJsonObject{{"id", "v1"}}}), "ok 0 1 success");
        // A numeric id is refused here, while the session files above accept one as text.
        row("list: numeric voice id", "list", Response::envelope(QJsonArray{QJsonObject{{"id", 1}}}), "fail 500 <text>");
        row("list: HTTP status kept", "list", Response::json(QJsonObject{}, 403), "fail 403 <text>");
        row("bound: no voice", "bound", Response::json(QJsonObject{{"code", 0}, {"data", QJsonValue()}}), "ok 0 null null");
        // An upload needs only code 0; absent data is no failure.
        row("upload: ok", "upload", Response::json(QJsonObject{{"code", 0}}), "ok");
        row("upload: code without msg", "upload", Response::json(QJsonObject{{"code", 1001}}), "fail 1001 上传失败");
        // Without a code the upload fails with -1 and uses the msg. A body that is not an object
        // gives 500 instead.
        row("upload: msg without code", "upload", Response::json(QJsonObject{{"msg", "bad"}}), "fail -1 bad");
        row("upload: body not an object", "upload", Response::json(QJsonArray{}), "fail 500 <text>");
        row("delete: ok", "delete", Response::envelope(true), "ok");
        row("delete: text body", "delete", Response::text("\"nope\"", 200, "application/json"), "fail -1 删除失败");
        // A code of 1.5 is not cut to 1 but makes the answer unreadable, with 500 as the result.
        row("delete: fractional code", "delete", Response::json(QJsonObject{{"code", 1.5}}), "fail 500 <text>");
        row("mcp: tools", "mcp", Response::envelope(QJsonArray{QJsonObject{{"id", 1}, {"mcpCode", "w"}}}), "ok 0 1 success");
    }

    void voiceAnswers()
    {
        QFETCH(QByteArray, operation);
        QFETCH(Response, response);
        QFETCH(QString, expected);
        ResourceRepositoryImpl voices(client);
        // Generic, since voices and tools come in envelopes of different types. -9 marks an absent
        // code and "null" an absent list or msg, so they differ from values that were sent.
        auto envelope = [](const auto &r) {
            const QString count = r.data ? QString::number(r.data->size()) : QStringLiteral("null");
            return QStringLiteral(" %1 %2 %3").arg(r.code.value_or(-9)).arg(count, r.msg.value_or(QStringLiteral("null")));
        };
        QString got;
        if (operation == "list") {
            answer("GET", "/voice/personal/list", response);
            auto out = run(voices.getPersonalVoiceList());
            got = describe(out);
            if (got == QLatin1String("ok")) got += envelope(out.value->data());
        } else if (operation == "bound") {
            answer("GET", "/voice/personal/avatar-bound-voice/*", response);
            auto out = run(voices.getAvatarBoundVoice("a"));
            got = describe(out);
            // This envelope holds a single voice and not a list, so its presence is shown instead
            // of a count.
            if (got == QLatin1String("ok"))
                got += QStringLiteral(" %1 %2 %3").arg(out.value->data().code.value_or(-9)).arg(out.value->data().data ? "voice" : "null",
                                                                                         out.value->data().msg.value_or("null"));
        } else if (operation == "upload") {
            answer("POST", "/voice/personal/upload", response);
            got = describe(run(voices.uploadPersonalVoice(file)));
            // Holds for failing rows too: the file is the only part, and it is sent before the
            // answer is judged.
            QCOMPARE(partsOf(last("POST", "/voice/personal/upload")), QStringList{"file:notes.txt"});
        } else if (operation == "delete") {
            answer("DELETE", "/voice/personal/delete/*", response);
            got = describe(run(voices.deletePersonalVoice("v1")));
            QCOMPARE(service.requests().constLast().rawPath, QByteArray("/api/v2/voice/personal/delete/v1"));
        } else {
            answer("GET", "/user-avatar-mcp/query", response);
            auto out = run(voices.getUserAvatarMcp("abc"));
            got = describe(out);
            if (got == QLatin1String("ok")) got += envelope(out.value->data());
            QCOMPARE(service.requests().constLast().query.queryItemValue("avatarCode"), QStringLiteral("abc"));
        }
        // The same marker rule as in folderAnswers().
        if (expected.endsWith(QLatin1String("<text>")))
            QVERIFY2(got.startsWith(expected.chopped(6)) && got.size() > expected.size() - 6, qPrintable(got));
        else
            QCOMPARE(got, expected);
    }

    void pictureUpload()
    {
        UploadRepositoryImpl uploads(client);
        // The code 7 and its msg do not matter here, as the data has a usable cosUrl.
        answer("POST", "/personality/user-avatar/upload", Response::envelope(QJsonObject{{"cosUrl", "u"}}, 7, "ignored"));
        QList<double> fractions;
        auto out = run(uploads.uploadAvatar(file, [&fractions](double f) { fractions << f; }));
        QVERIFY(out.value->isSuccess());
        // Compares the whole entity, so the fields that were not sent must have their default
        // values.
        QCOMPARE(out.value->data(), (UploadAvatarEntity{.cosUrl = "u"}));
        QVERIFY(!fractions.isEmpty());
        // Progress is a fraction, not a pair of byte counts as in the memory upload, and it ends
        // at exactly 1.0.
        QCOMPARE(fractions.constLast(), 1.0);
        for (double f : fractions)
            QVERIFY(f >= 0 && f <= 1);
        QCOMPARE(partsOf(last("POST", "/personality/user-avatar/upload")), QStringList{"file:notes.txt"});

        // One fixed error for every failure below; the service's code 500 and msg "x" do not reach
        // the caller.
        const ErrorData failed{-1, QStringLiteral("图片上传失败，请重试"), {}};
        answer("POST", "/personality/user-avatar/upload", Response::json(QJsonObject{{"code", 500}, {"msg", "x"}}));
        QCOMPARE(run(uploads.uploadAvatar(file)).value->error(), failed);
        // The data is an object but has no cosUrl, and its fileSize is a text.
        answer("POST", "/personality/user-avatar/upload", Response::envelope(QJsonObject{{"fileSize", "1024"}}));
        QCOMPARE(run(uploads.uploadAvatar(file)).value->error(), failed);
        answer("POST", "/personality/user-avatar/upload", Response::json(QJsonObject{}, 500));
        QCOMPARE(run(uploads.uploadAvatar(file)).value->error(), failed);

        const int before = service.requests().size();
        // A missing file gives the same failure value and is not thrown, unlike in the memory
        // uploads. The unchanged count shows that nothing was sent.
        QCOMPARE(run(uploads.uploadAvatar(QDir(dir.path()).filePath("missing.png"))).value->error(), failed);
        QCOMPARE(service.requests().size(), before);
    }

    // Requests without the repository's token run to their end after dispose().
    void disposeLeavesUntiedRequests()
    {
        Response slow = Response::envelope(QJsonArray{});
        // The delay keeps the answer back for 200 ms, so that dispose() and the destruction below
        // come while the request is open.
        slow.delayMs = 200;
        answer("GET", "/folder/tree", slow);
        auto folders = std::make_unique<FolderRepositoryImpl>(client);
        auto out = std::make_shared<Outcome<Result<QList<FolderRespVO>>>>();
        // Starts the call without waiting for it, and the shared outcome is filled in when the
        // answer comes.
        collect(folders->getFolderTree(), out);
        folders->dispose();
        // The repository is gone before the answer arrives, so the running call must not depend on
        // the object from here on.
        folders.reset();
        QTRY_VERIFY(out->done);
        QVERIFY(out->value->isSuccess());
    }
};

// Gives the runner an object of a class declared only in this source. It has no parent, so the
// caller decides how long it lives.
QObject *makeLibraryRepositoryTest() { return new LibraryRepositoryTest; }

#include "library_repository_test.moc"
