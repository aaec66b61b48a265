// The knowledge screens: the resource configuration holder, the resource select page and
// the link preview, against the loopback service.
#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/knowledge/link_preview_screen.h"
#include "app/presentation/knowledge/resource_config_cubit.h"
#include "app/presentation/knowledge/resource_config_page.h"
#include "app/presentation/knowledge/resource_voice_cubit.h"
#include "app/presentation/knowledge/resource_select_page.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "fakeservice/fake_service.h"
#include "tests/network/net_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>

#include <qcoro/qcorotimer.h>

using namespace app;
using fakeservice::Request;
using fakeservice::Response;
using namespace std::chrono_literals;

namespace {

// Routes are registered and requests looked up through this same prefix; a path written without it
// would match neither.
QString apiPath(const char *path) { return QStringLiteral("/api/v2") + QString::fromLatin1(path); }

// Awaits the task and then raises the flag. The flag is shared because this coroutine may still be
// running after its caller has returned. If the task throws, the assignment is skipped and the
// flag stays false.
QCoro::Task<> markFinished(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Runs a coroutine to its end from a plain test function: the wait keeps the event loop turning,
// so network answers and timers can resume the task. A task that throws or hangs shows up as a
// timeout here. QVERIFY returns from this helper alone, so the calling test goes on to its next
// line.
void finish(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    markFinished(std::move(task), done);
    QVERIFY(QTest::qWaitFor([&] { return *done; }));
}

// Reads the messages from the banners that are children of the current host; with no host the list
// is empty. A toast can appear a little after the action, so callers poll for an expected text
// first and check for an unwanted one afterwards.
QStringList toastTexts()
{
    QStringList texts;
    if (ToastOverlayHost *host = ToastOverlayHost::current()) {
        for (const ToastBanner *banner : host->findChildren<ToastBanner *>())
            texts.append(banner->message());
    }
    return texts;
}

// One record of a list answer as the service sends it. The status numbers are those spelled out in
// configTexts, for example 0 for "解析中" and 2 for "完成"; the type is the resource kind, 1 for a
// file.
QJsonObject source(int id, const QString &name, int status, int type = 1)
{
    return QJsonObject{{"id", id}, {"name", name}, {"status", status}, {"type", type}, {"sizeFormatted", "1.0 KB"}};
}

// Fills a file with the given number of bytes and returns its path. A failed write gives a warning
// and still returns the path, so the test fails later where it uses the file. The file lasts as
// long as the directory object passed in.
QString writeFile(const QTemporaryDir &dir, const QString &name, qsizetype bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(bytes, 'k')) != bytes)
        qWarning("could not write %s", qPrintable(path));
    return path;
}

// A recorder that writes a small file and reports the levels the test sends.
class FakeRecorder : public RecordServiceInterface {
public:
    bool grant = true;
    // Holds stopRecord open for this long, so that a test can act while a recording is still
    // stopping.
    std::chrono::milliseconds stopDelay{0};
    QString path;
    // Not owned. It points into the Recorders object that made this recorder, which therefore has
    // to outlive it.
    QStringList *written = nullptr;
    // One stream for the recorder's whole life: onAmplitude hands out this same object, so levels
    // emitted by the test reach whoever subscribed.
    std::shared_ptr<AmplitudeStream> levels = std::make_shared<AmplitudeStream>();

    QCoro::Task<bool> initialize() override { co_return grant; }
    QCoro::Task<bool> requestPermission() override { co_return grant; }
    // A fresh stream that nothing here emits on; these tests record to a file and need the levels
    // alone.
    std::shared_ptr<PcmStream> onData() override { return std::make_shared<PcmStream>(); }
    std::shared_ptr<AmplitudeStream> onAmplitude() override { return levels; }
    QCoro::Task<> startRecordToStream() override { co_return; }
    QCoro::Task<> startRecordToFile(QString file) override
    {
        path = file;
        // The path is noted before the file is opened, so that Recorders also removes a file whose
        // writing failed halfway.
        if (written)
            written->append(file);
        QFile out(file);
        // A file is really written because the upload that follows looks for it on disk. Failure
        // is thrown out of the coroutine to whoever awaits the start.
        if (!out.open(QIODevice::WriteOnly) || out.write("m4a") != 3)
            throw std::runtime_error("no file");
        co_return;
    }
    QCoro::Task<std::optional<QString>> stopRecord() override
    {
        if (stopDelay.count() > 0)
            co_await QCoro::sleepFor(stopDelay);
        // The path is empty until startRecordToFile has run, so stopping a recorder that was not
        // started gives no path.
        if (path.isEmpty())
            co_return std::nullopt;
        co_return path;
    }
    QCoro::Task<> dispose() override { co_return; }
};

// Makes the recorders for a ResourceVoiceCubit and keeps track of them and their files. Declare it
// before the cubit or page that uses it: the maker captures this object and each recorder points
// at its list, so it must be destroyed last.
struct Recorders {
    bool grant = true;
    std::chrono::milliseconds stopDelay{0};
    QList<FakeRecorder *> made;  // only the newest is alive for sure
    QStringList written;
    // Removes the recorded files. By then the cubit, declared later in the test, is already gone
    // and writes no more of them.
    ~Recorders()
    {
        for (const QString &file : std::as_const(written))
            QFile::remove(file);
    }
    ResourceVoiceCubit::RecorderMaker maker()
    {
        // The settings are read when a recorder is made, not when maker() is called. A test can
        // therefore change grant between two recordings and have the next recorder follow it.
        return [this] {
            auto recorder = std::make_unique<FakeRecorder>();
            recorder->grant = grant;
            recorder->stopDelay = stopDelay;
            recorder->written = &written;
            // The raw pointer is kept before ownership passes to the caller. It dangles once the
            // cubit drops that recorder, so use the last entry and count the rest.
            made.append(recorder.get());
            return recorder;
        };
    }
};

}  // namespace

// The tests share one loopback service, one signed-in user and one data directory, set up once in
// initTestCase. Routes, the request log and the window with its toast host are renewed by init for
// each test, so a test registers the routes it needs and may count requests from zero.
class KnowledgeTest : public QObject {
    Q_OBJECT

    fakeservice::FakeService m_service;
    // Holds the app's data for the whole run and also serves as a path that exists but is no file,
    // in configNothingUploaded.
    QTemporaryDir m_dir;
    // Root for the toasts and parent of the select page and of preview screens made with new. It
    // is replaced for each test.
    std::unique_ptr<QWidget> m_window;
    // Signed in as user 1001; list requests are expected to carry that id.
    std::shared_ptr<AuthCubit> m_auth;

    // Builds a repository with a client of its own on the loopback service. Another repository
    // type can be named as the template argument if it is built from an HttpClient in the same
    // way.
    template <typename Repo = MemoryRepositoryImpl>
    std::shared_ptr<MemoryRepository> memory()
    {
        return std::make_shared<Repo>(std::make_shared<HttpClient>(nettest::apiBase(m_service)));
    }

    // An empty list, and uploads answered after `delayMs`.
    void serveSlowUploads(int delayMs)
    {
        m_service.route("POST", apiPath("/memory/page/by-parent"), Response::envelope(QJsonObject{}));
        Response slow = Response::envelope(QJsonArray{QJsonObject{{"id", 1}}});
        // The delay belongs to each answer, so uploads sent one after another each take at least
        // this long.
        slow.delayMs = delayMs;
        m_service.route("POST", apiPath("/memory/upload"), slow);
    }

    // A cubit with the avatar code that the request checks expect, "AV1". Signed out means a null
    // AuthCubit, not one holding a signed-out state.
    std::unique_ptr<ResourceConfigPageCubit> configCubit(bool signedIn = true)
    {
        auto cubit = std::make_unique<ResourceConfigPageCubit>(memory(), signedIn ? m_auth : nullptr);
        cubit->setAvatarCode(QStringLiteral("AV1"));
        return cubit;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        // The data directory and the in-memory secret store are set before the first AuthCubit is
        // built, so that the storage used by the tests is the temporary one.
        StoragePaths::setDataDir(m_dir.path());
        StorageFactory::setSecretStore(std::make_shared<MemorySecretStore>());
        StorageFactory::reset();
        m_auth = std::make_shared<AuthCubit>();
        UserInfo me;
        // The id is kept as text here and is expected as the number 1001 in the request body.
        me.userId = QStringLiteral("1001");
        m_auth->emit(AuthState::authenticated(QStringLiteral("t"), me));
    }

    void init()
    {
        // Tests count requests and take the first or last one, so nothing logged by an earlier
        // test may remain.
        m_service.clearRoutes();
        m_service.clearLog();
        m_window = std::make_unique<QWidget>();
        auto *host = new ToastOverlayHost(new QWidget, m_window.get());
        host->setTimings({1ms, 1h});
        host->resize(900, 800);
        m_window->resize(900, 800);
        // The window must exist before it is made the root, and cleanup undoes the two in the
        // opposite order.
        PlatformUtils::setRootWidget(m_window.get());
        m_window->show();
    }

    // Also runs after a failed test. The opener and the share offer are static and capture locals
    // of the test by reference, so they are emptied before another test could call them. The root
    // widget is cleared before the window is destroyed, so that it does not point at a dead
    // widget.
    void cleanup()
    {
        LinkPreviewScreen::setUrlOpener({});
        LinkPreviewScreen::setShareOffer({});
        PlatformUtils::setRootWidget(nullptr);
        m_window.reset();
    }

    // ---- resource configuration ----

    void configTexts()
    {
        // The unit changes exactly at each power of 1024: 1023 is still bytes and 1024 is "1.0
        // KB". Units above bytes show one decimal.
        const QList<std::pair<qint64, QString>> sizes{
            {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}};
        for (const auto &[bytes, text] : sizes)
            QCOMPARE(formatFileSize(bytes), text);
        // 3 and 4 both read as failed; a number outside the known ones and a missing status give
        // an empty text.
        const QList<std::pair<std::optional<qint64>, QString>> statuses{
            {0, "解析中"}, {1, "学习中"}, {2, "完成"}, {3, "失败"}, {4, "失败"}, {5, ""}, {std::nullopt, ""}};
        for (const auto &[status, text] : statuses)
            QCOMPARE(resourceStatusText(status), text);

        // A null subType leaves the item's field unset, which is a different case from an empty
        // text.
        struct IconCase {
            const char *name;
            qint64 type;
            const char *subType;
            const char *icon;
        };
        // The rows fix which property wins. Type 3 beats the file name and a LINK subtype beats
        // the extension, so "a.pdf" can show three different icons. Otherwise the extension
        // decides in either letter case, and a name without one falls back to the subtype, then to
        // the default icon.
        const IconCase icons[] = {
            {"a.pdf", 3, nullptr, "resource_txt_icon"},       // a text resource, whatever its name
            {"a.pdf", 1, "LINK", "import_url"},
            {"REPORT.PDF", 1, nullptr, "resource_pdf_icon"},
            {"a.docx", 1, nullptr, "resource_word_icon"},
            {"a.xls", 1, nullptr, "resource_excel_icon"},
            {"a.text", 1, nullptr, "resource_txt_icon"},
            {"a.webp", 1, nullptr, "resource_pic_icon"},
            {"a.mkv", 1, nullptr, "resource_vedio_icon"},
            {"a.m4a", 1, nullptr, "resource_voice_icon"},
            {"noext", 1, "picture", "resource_pic_icon"},
            {"noext", 1, "VIDEO", "resource_vedio_icon"},
            {"noext", 1, "audio", "resource_voice_icon"},
            {"noext", 1, "document", "resource_default_icon"},
            {"noext", 1, nullptr, "resource_default_icon"},
        };
        for (const IconCase &c : icons) {
            UploadItem item;
            item.name = QString::fromUtf8(c.name);
            item.type = c.type;
            if (c.subType)
                item.subType = QString::fromUtf8(c.subType);
            QVERIFY2(item.iconPath().contains(QLatin1String(c.icon)), c.name);
        }
        // A date that cannot be parsed is shown as it came.
        UploadItem unreadable;
        unreadable.date = QStringLiteral("昨天下午");
        QCOMPARE(unreadable.formattedDate(), QStringLiteral("昨天下午"));
        // A record with no fields at all must still convert; its size then reads "0".
        UploadItem record = UploadItem::fromResource(ContentSourceRespVO{});
        QCOMPARE(record.size, QStringLiteral("0"));
    }

    // The list request names the kind, the avatar and the user; signed out it has no
    // user id; an answer for a kind no longer selected is dropped.
    void configLists()
    {
        // The answer for files (kind 1) is held back 400 ms while the one for text comes at once.
        // The request sent first is thus answered last, which is the order that could overwrite
        // the newer list.
        m_service.route("POST", apiPath("/memory/page/by-parent"), [](const Request &r) {
            const int kind = r.json().toObject().value("dataSourceType").toInt();
            Response answer = Response::envelope(QJsonObject{
                {"records", QJsonArray{source(kind * 10, QStringLiteral("kind%1").arg(kind), 1, kind)}}});
            answer.delayMs = kind == 1 ? 400 : 0;
            return answer;
        });
        auto cubit = configCubit();
        auto late = cubit->loadMyUploads(ResourceType::file);
        cubit->selectType(ResourceType::text);
        // Both requests have to be at the service before the bodies are read; first() is then the
        // file request, sent before the switch to text.
        QTRY_COMPARE(m_service.requests("POST", apiPath("/memory/page/by-parent")).size(), 2);
        QJsonObject body = m_service.requests("POST", apiPath("/memory/page/by-parent")).first().json().toObject();
        QCOMPARE(body.value("userId").toInteger(), 1001);
        QCOMPARE(body.value("avatarCode").toString(), QString("AV1"));
        QCOMPARE(body.value("pageNo").toInt(), 1);
        QCOMPARE(body.value("pageSize").toInt(), 20);
        QVERIFY(!body.contains("parentId"));
        // The late file answer has arrived by now, and the list must still hold the single text
        // record, "kind3".
        finish(std::move(late));
        QCOMPARE(cubit->state().uploadList.size(), 1);
        QCOMPARE(cubit->state().uploadList.first().name, QStringLiteral("kind3"));

        // The same kind again neither clears nor reloads.
        cubit->selectType(ResourceType::text);
        QCOMPARE(cubit->state().uploadList.size(), 1);

        // With nobody signed in the key is left out of the body altogether, not sent as null or 0.
        auto signedOut = configCubit(false);
        finish(signedOut->loadMyUploads(ResourceType::file));
        body = m_service.lastRequest("POST", apiPath("/memory/page/by-parent"))->json().toObject();
        QVERIFY(!body.contains("userId"));
        QCOMPARE(body.value("dataSourceType").toInt(), 1);
    }

    // Two files, one refused: the parts, progress reaching 1, the refused one left marked.
    void configUploads()
    {
        m_service.route("POST", apiPath("/memory/page/by-parent"), Response::envelope(QJsonObject{{"records", QJsonArray{}}}));
        // The handler picks its answer by file name: a request with a part named "bad.txt" gets an
        // error envelope, any other an array with one id.
        m_service.route("POST", apiPath("/memory/upload"), [](const Request &r) {
            for (const fakeservice::Part &part : r.parts) {
                if (part.fileName == "bad.txt")
                    return Response::envelope(QJsonValue(), 500, QStringLiteral("refused"));
            }
            return Response::envelope(QJsonArray{QJsonObject{{"id", 1}}});
        });
        QTemporaryDir files;
        // 300 * 1024 bytes give the exact text "300.0 KB", and the same number is compared with
        // the size of the uploaded part below.
        const QString good = writeFile(files, "good.pdf", 300 * 1024);
        const QString bad = writeFile(files, "bad.txt", 10);
        auto cubit = configCubit();
        cubit->pickFilesFromPaths({good, bad});
        QCOMPARE(cubit->state().pendingFiles.size(), 2);
        // Ids end in the file's place within the pick, so files picked in one call differ in their
        // ids.
        QVERIFY(cubit->state().pendingFiles.at(0).id.endsWith(QLatin1String("_0")));
        QVERIFY(cubit->state().pendingFiles.at(1).id.endsWith(QLatin1String("_1")));
        QCOMPARE(cubit->state().pendingFiles.at(0).size, QStringLiteral("300.0 KB"));
        double goodProgress = 0;
        bool submittingSeen = false;
        // Progress and the submitting flag have to be sampled while the upload runs: the good file
        // leaves the pending list when done, and the flag is false again at the end. The highest
        // progress seen is kept.
        connect(cubit.get(), &StateHolder::changed, this, [&] {
            submittingSeen = submittingSeen || cubit->state().isSubmitting;
            for (const UploadItem &item : cubit->state().pendingFiles) {
                if (item.name == QLatin1String("good.pdf") && item.status == resource::UploadStatus::uploading)
                    goodProgress = std::max(goodProgress, item.progress);
            }
        });
        finish(cubit->uploadPendingFiles());
        QVERIFY(submittingSeen);
        QVERIFY(goodProgress > 0.99);
        // A sent file leaves the list; the refused one stays, marked failed, and is not counted in
        // the toast.
        QCOMPARE(cubit->state().pendingFiles.size(), 1);
        QCOMPARE(cubit->state().pendingFiles.first().name, QStringLiteral("bad.txt"));
        QCOMPARE(cubit->state().pendingFiles.first().status, resource::UploadStatus::failed);
        QVERIFY(!cubit->state().isSubmitting);
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("成功上传 1 个文件")));
        QVERIFY(m_service.lastRequest("POST", apiPath("/memory/page/by-parent")));

        // Files go up in the order picked, so the first request is the one for good.pdf.
        const auto upload = m_service.requests("POST", apiPath("/memory/upload")).first();
        QStringList names;
        for (const fakeservice::Part &part : upload.parts)
            names << QString::fromUtf8(part.name);
        // The form fields come before the file part, which closes the request.
        QCOMPARE(names.last(), QStringLiteral("file"));
        QVERIFY(names.contains("folderId") && names.contains("avatarCode") && names.contains("avatarCodes"));
        for (const fakeservice::Part &part : upload.parts) {
            if (part.name == "folderId")
                QCOMPARE(part.data, QByteArray("0"));
            if (part.name == "file")
                QCOMPARE(part.data.size(), 300 * 1024);
        }
    }

    // Nothing uploaded: the missing file is marked, no request, an error rather than "0 个".
    void configNothingUploaded()
    {
        // The answer has no "records" key, which the list loading must accept as an empty list.
        m_service.route("POST", apiPath("/memory/page/by-parent"), Response::envelope(QJsonObject{}));
        auto cubit = configCubit();
        // With nothing picked the call ends with a message and no upload request.
        finish(cubit->uploadPendingFiles());
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("请先选择文件")));
        // One path does not exist and the other is a directory. Both are taken into the list with
        // size 0 B and are marked failed when the upload is tried, before any request is made.
        cubit->pickFilesFromPaths({m_dir.filePath("gone.pdf"), m_dir.path()});
        QCOMPARE(cubit->state().pendingFiles.at(0).size, QStringLiteral("0 B"));
        QCOMPARE(cubit->state().pendingFiles.at(1).size, QStringLiteral("0 B"));
        finish(cubit->uploadPendingFiles());
        QVERIFY(m_service.requests("POST", apiPath("/memory/upload")).isEmpty());
        QCOMPARE(cubit->state().pendingFiles.size(), 2);
        for (const UploadItem &item : cubit->state().pendingFiles)
            QCOMPARE(item.status, resource::UploadStatus::failed);
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("没有文件上传成功")));
        // Checked after the error text has appeared, since before that the absence of a success
        // toast would prove nothing.
        QVERIFY(!toastTexts().contains(QStringLiteral("成功上传 0 个文件")));
    }

    // A waiting file removed while an earlier one goes up is neither sent nor counted.
    void configRemovedWhileUploading()
    {
        // At 150 ms for an upload, the second file can be removed while the first is still on its
        // way.
        serveSlowUploads(150);
        QTemporaryDir files;
        auto cubit = configCubit();
        cubit->pickFilesFromPaths({writeFile(files, "a.txt", 10), writeFile(files, "b.txt", 10), writeFile(files, "c.txt", 10)});
        // The id is copied because the pending list changes during the upload.
        const QString removed = cubit->state().pendingFiles.at(1).id;
        auto done = std::make_shared<bool>(false);
        // Started without finish(), so that the test can go on while the upload runs; the flag
        // tells when it has ended.
        markFinished(cubit->uploadPendingFiles(), done);
        // The removal must come after the upload loop has begun, or it would merely shorten the
        // list the loop starts from.
        QTRY_COMPARE(cubit->state().pendingFiles.first().status, resource::UploadStatus::uploading);
        cubit->removePendingFile(removed);
        QTRY_VERIFY(*done);
        QStringList sent;
        for (const Request &request : m_service.requests("POST", apiPath("/memory/upload"))) {
            for (const fakeservice::Part &part : request.parts) {
                if (part.name == "file")
                    sent << QString::fromUtf8(part.fileName);
            }
        }
        // The file names that reached the service show that b.txt was skipped and that the loop
        // still went on to c.txt.
        QCOMPARE(sent, (QStringList{"a.txt", "c.txt"}));
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("成功上传 2 个文件")));
        QVERIFY(cubit->state().pendingFiles.isEmpty());
    }

    // Only an http(s) address is imported as a link.
    void configLinkMustBeWebAddress()
    {
        m_service.route("POST", apiPath("/memory/page/by-parent"), Response::envelope(QJsonObject{}));
        m_service.route("POST", apiPath("/memory/create"), Response::envelope(42));
        auto cubit = configCubit();
        // One case for each way to fail: no scheme, a scheme other than http or https, no host
        // after the scheme, and a space within the host. A refused text stays in the field so that
        // the user can correct it.
        for (const char *text : {"not a url", "www.example.com", "ftp://example.com/a", "javascript:alert(1)",
                                 "http://", "https:///path", "http://exa mple.com"}) {
            cubit->updateLinkUrl(QString::fromLatin1(text));
            finish(cubit->submitLink());
            QVERIFY2(m_service.requests("POST", apiPath("/memory/create")).isEmpty(), text);
            QCOMPARE(cubit->state().linkUrl, QString::fromLatin1(text));
        }
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("请输入有效的链接地址")));
        QVERIFY(!toastTexts().contains(QStringLiteral("链接导入成功")));
        // The scheme may be in capitals and blanks around the address are tolerated. The check
        // does not alter the text: it is sent exactly as typed, blanks included.
        for (const char *text : {"https://example.com/a?b=1", " HTTP://Example.com "}) {
            cubit->updateLinkUrl(QString::fromLatin1(text));
            finish(cubit->submitLink());
            QCOMPARE(m_service.lastRequest("POST", apiPath("/memory/create"))->json().toObject().value("content").toString(),
                     QString::fromLatin1(text));
        }
        // The two good addresses make two requests; the seven refused ones added none.
        QCOMPARE(m_service.requests("POST", apiPath("/memory/create")).size(), 2);
    }

    void configTextLinkAndDelete()
    {
        m_service.route("POST", apiPath("/memory/page/by-parent"), Response::envelope(QJsonObject{
            {"records", QJsonArray{source(7, "a.pdf", 2), source(8, "b.pdf", 0)}}}));
        m_service.route("POST", apiPath("/memory/create"), Response::envelope(42));
        m_service.route("DELETE", apiPath("/memory/delete"), Response::envelope(true));
        auto cubit = configCubit();
        // Text made of blanks alone counts as empty and is refused before any request.
        cubit->updateTextContent(QStringLiteral("   "));
        finish(cubit->submitText());
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("请输入文本内容")));
        QVERIFY(m_service.requests("POST", apiPath("/memory/create")).isEmpty());

        // Blanks are looked at for that check alone; in a real note the leading ones are sent
        // unchanged.
        cubit->updateTextContent(QStringLiteral("  记住我喜欢猫"));
        finish(cubit->submitText());
        QJsonObject body = m_service.lastRequest("POST", apiPath("/memory/create"))->json().toObject();
        QCOMPARE(body.value("type").toInt(), 3);
        QCOMPARE(body.value("content").toString(), QStringLiteral("  记住我喜欢猫"));
        QCOMPARE(body.value("name").toString(), QStringLiteral("文本笔记"));
        QCOMPARE(body.value("subType").toString(), QStringLiteral("TEXT"));
        QCOMPARE(body.value("parentId").toInt(), 0);
        QCOMPARE(body.value("avatarCodes").toArray(), QJsonArray{"AV1"});
        // A successful import empties the field's state, which is why the body is read from the
        // service's log.
        QCOMPARE(cubit->state().textContent, QString());
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("文本导入成功")));

        cubit->updateLinkUrl(QStringLiteral("https://example.com/a"));
        finish(cubit->submitLink());
        body = m_service.lastRequest("POST", apiPath("/memory/create"))->json().toObject();
        // Links go out as type 2 and text as type 3. A link also serves as its own name and has no
        // subType.
        QCOMPARE(body.value("type").toInt(), 2);
        QCOMPARE(body.value("content").toString(), QStringLiteral("https://example.com/a"));
        QCOMPARE(body.value("name").toString(), QStringLiteral("https://example.com/a"));
        QVERIFY(!body.contains("subType"));
        QCOMPARE(cubit->state().linkUrl, QString());

        finish(cubit->loadMyUploads(ResourceType::file));
        QCOMPARE(cubit->state().uploadList.size(), 2);
        // Ids that are zero, not a number or empty are stopped with a message before any request.
        for (const char *id : {"0", "abc", ""})
            finish(cubit->deleteUploadItem(QString::fromLatin1(id)));
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("无效的资源ID")));
        QVERIFY(m_service.requests("DELETE", apiPath("/memory/delete")).isEmpty());
        finish(cubit->deleteUploadItem(QStringLiteral("7")));
        QCOMPARE(m_service.lastRequest("DELETE", apiPath("/memory/delete"))->query.queryItemValue("id"), QString("7"));
        // The route still answers with both records, so a list of one shows that the deleted row
        // was taken out of the state directly and not by loading again.
        QCOMPARE(cubit->state().uploadList.size(), 1);
        QCOMPARE(cubit->state().uploadList.first().id, QStringLiteral("8"));
    }

    void configVoice()
    {
        m_service.route("POST", apiPath("/memory/page/by-parent"), Response::envelope(QJsonObject{}));
        m_service.route("POST", apiPath("/memory/upload"), Response::envelope(QJsonArray{QJsonObject{{"id", 1}}}));
        auto cubit = configCubit();
        // The inner optional tells "not answered" from true and false. It is shared so that the
        // coroutine can still write to it if the wait in finish() has given up.
        auto answer = std::make_shared<std::optional<bool>>();
        // Runs submitVoice and returns its answer; a call that does not finish counts as false.
        // The inner coroutine is a lambda without captures that takes all it needs as parameters:
        // these are copied into the coroutine, while captures would be gone with the temporary
        // lambda.
        auto run = [&](QString path) {
            answer->reset();
            finish([](ResourceConfigPageCubit *c, QString p, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
                *out = co_await c->submitVoice(p);
            }(cubit.get(), path, answer));
            return answer->value_or(false);
        };
        // An empty path and a path with no file behind it both give false.
        QVERIFY(!run(QString()));
        QVERIFY(!run(m_dir.filePath("none.m4a")));
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("录音文件不存在")));
        QTemporaryDir files;
        QVERIFY(run(writeFile(files, "voice_record_1.m4a", 100)));
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("语音导入成功")));
        QVERIFY(!cubit->state().isSubmitting);
    }

    // ---- voice recorder ----

    void voiceRecorder()
    {
        // Minutes are not carried into hours: 65 seconds give 01:05 and 3600 give 60:00.
        for (const auto &[seconds, text] : QList<std::pair<int, QString>>{{0, "00:00"}, {65, "01:05"}, {3600, "60:00"}})
            QCOMPARE(formatRecordDuration(seconds), text);

        Recorders recorders;
        // A refusal leaves a message and no recording. A new try after access has been granted
        // makes a second recorder and clears the message.
        recorders.grant = false;
        ResourceVoiceCubit voice(recorders.maker());
        finish(voice.startRecording());
        QCOMPARE(voice.state().errorMessage, std::optional<QString>("无法访问麦克风，请检查系统权限"));
        QVERIFY(!voice.state().isRecording);
        recorders.grant = true;
        finish(voice.startRecording());  // each tap asks again
        QCOMPARE(recorders.made.size(), 2);
        QVERIFY(voice.state().isRecording);
        QVERIFY(!voice.state().errorMessage);
        // Kept to compare with the path after the stop, which must be the same, and with that of
        // the next recording, which must differ.
        const QString first = voice.recordedPath();
        QVERIFY(QFileInfo(first).fileName().startsWith(QLatin1String("voice_record_")));
        QVERIFY(first.endsWith(QLatin1String(".m4a")));
        QCOMPARE(voice.state().recordDuration, 0);

        // Sixty silent levels are enough for the bars to settle at their lowest height, 0.08, to
        // within a millionth.
        for (int i = 0; i < 60; ++i)
            Q_EMIT recorders.made.last()->levels->amplitude(RecordAmplitude{0, 1});
        for (double bar : voice.state().waveSamples)
            QVERIFY(std::abs(bar - 0.08) < 1e-6);
        // A single loud level lifts all the bars above 0.1, so a new level acts on the whole row
        // and not on one bar alone.
        Q_EMIT recorders.made.last()->levels->amplitude(RecordAmplitude{1, 1});
        for (double bar : voice.state().waveSamples)
            QVERIFY(bar > 0.1);

        finish(voice.stopRecording());
        QVERIFY(voice.state().isRecorded && !voice.state().isRecording);
        QCOMPARE(voice.recordedPath(), first);
        // No level moves the bars after the stop.
        const QList<double> stopped = voice.state().waveSamples;
        // The stopped recorder is still held by the cubit, so its stream can be used here; the
        // bars must not react to it any more.
        Q_EMIT recorders.made.last()->levels->amplitude(RecordAmplitude{1, 1});
        QCOMPARE(voice.state().waveSamples, stopped);

        // Lets a few milliseconds pass, as the next recording has to get a file name different
        // from the first.
        QTest::qWait(3);
        // This begins a new recording at once; reset() further down goes back to the initial state
        // without recording.
        finish(voice.resetRecording());
        QVERIFY(voice.state().isRecording);
        QVERIFY(voice.recordedPath() != first);
        voice.reset();
        QCOMPARE(voice.state(), ResourceVoiceState{});
    }

    // ---- resource configuration page ----

    void configPageDropsAndGrid()
    {
        m_service.route("POST", apiPath("/memory/page/by-parent"), Response::envelope(QJsonObject{}));
        Recorders recorders;
        // The page takes over both cubits. The recorders are declared before it and so are still
        // there when the page is destroyed.
        ResourceConfigPage page(QStringLiteral("AV1"), configCubit(),
                                std::make_unique<ResourceVoiceCubit>(recorders.maker()));
        page.resize(900, 640);
        page.show();
        QTemporaryDir files;
        QList<QUrl> urls;
        for (int i = 0; i < 7; ++i)
            urls << QUrl::fromLocalFile(writeFile(files, QStringLiteral("f%1.txt").arg(i), 10));
        urls << QUrl(QStringLiteral("https://example.com/remote.pdf"));  // not local: left out
        // Sends a drop of all the urls and tells whether the widget took it. The accepted flag is
        // cleared first, so a true result can only come from the widget. The call goes through
        // QObject because event() is protected in QWidget.
        auto drop = [&](QWidget *target) {
            QMimeData mime;
            mime.setUrls(urls);
            QDropEvent event(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            event.setAccepted(false);
            // Straight to the widget: the application routes drops only during a real drag.
            static_cast<QObject *>(target)->event(&event);
            return event.isAccepted();
        };
        QVERIFY(drop(page.importBox()));
        // Seven of the eight urls are local files and are queued; the remote one does not make the
        // box refuse the rest.
        QCOMPARE(page.cubit()->state().pendingFiles.size(), 7);
        // One cell more than there are files.
        QCOMPARE(page.pendingGrid()->cellCount(), 8);
        // Eight cells do not fit in one row at this width: the grid asks for more than 120 in
        // height, and cell 7 lies lower than cell 5.
        QVERIFY(page.pendingGrid()->heightForWidth(page.pendingScroll()->viewport()->width()) > 120);
        QVERIFY(page.pendingGrid()->cellRect(7).top() > page.pendingGrid()->cellRect(5).top());
        // The keyboard reaches the cells: Right, then Delete removes the second file.
        QTest::keyClick(page.pendingGrid(), Qt::Key_Right);
        QTest::keyClick(page.pendingGrid(), Qt::Key_Delete);
        QCOMPARE(page.cubit()->state().pendingFiles.size(), 6);
        // With f1 gone, f2 has moved up to index 1, so it was the selected file that went and not
        // the first or last.
        QCOMPARE(page.cubit()->state().pendingFiles.at(1).name, QStringLiteral("f2.txt"));

        // The other kinds refuse a drop, and switching between them leaves the six waiting files
        // alone.
        for (ResourceType kind : {ResourceType::text, ResourceType::url, ResourceType::voice}) {
            finish(page.chooseKind(kind));
            QVERIFY(!drop(page.importBox()));
            QCOMPARE(page.cubit()->state().pendingFiles.size(), 6);
        }
    }

    // Another kind while recording stops the recording first; the import button stops
    // and uploads; a successful text import empties the field.
    void configPageKindsAndImport()
    {
        m_service.route("POST", apiPath("/memory/page/by-parent"), Response::envelope(QJsonObject{}));
        m_service.route("POST", apiPath("/memory/upload"), Response::envelope(QJsonArray{QJsonObject{{"id", 1}}}));
        m_service.route("POST", apiPath("/memory/create"), Response::envelope(5));
        Recorders recorders;
        ResourceConfigPage page(QStringLiteral("AV1"), configCubit(),
                                std::make_unique<ResourceVoiceCubit>(recorders.maker()));
        page.show();
        // The voice kind is chosen first, then recording starts, as a user would do it.
        finish(page.chooseKind(ResourceType::voice));
        finish(page.voice()->startRecording());
        QVERIFY(page.voice()->state().isRecording);
        // The switch is complete once the recording has stopped. The recording is kept as
        // recorded, not thrown away.
        finish(page.chooseKind(ResourceType::text));
        QCOMPARE(page.cubit()->state().selectedType, ResourceType::text);
        QVERIFY(!page.voice()->state().isRecording);
        QVERIFY(page.voice()->state().isRecorded);
        QVERIFY(page.kindButtons().at(1)->isChecked());

        // Setting the text in the field reaches the cubit through the page, with no call on the
        // cubit itself.
        page.textField()->setPlainText(QStringLiteral("笔记"));
        QCOMPARE(page.cubit()->state().textContent, QStringLiteral("笔记"));
        // Import acts on the kind selected at that moment, here text. Success clears the cubit's
        // text and the visible field follows.
        finish(page.startImport());
        QCOMPARE(page.textField()->toPlainText(), QString());

        finish(page.chooseKind(ResourceType::voice));
        // Replaces the earlier recording with a new one that is still running when import is
        // pressed.
        finish(page.voice()->resetRecording());
        QVERIFY(page.voice()->state().isRecording);
        finish(page.startImport());
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("语音导入成功")));
        // After the upload the voice state is back at its start. The single upload request below
        // shows that the replaced recording was not sent as well.
        QCOMPARE(page.voice()->state(), ResourceVoiceState{});
        QCOMPARE(m_service.requests("POST", apiPath("/memory/upload")).size(), 1);
    }

    // Two presses on "开始导入" while the recording is still stopping send it once.
    void configPageImportsRecordingOnce()
    {
        serveSlowUploads(400);
        Recorders recorders;
        // The stop takes 100 ms, which leaves a gap between the first press and the upload in
        // which a second press can fall.
        recorders.stopDelay = 100ms;
        ResourceConfigPage page(QStringLiteral("AV1"), configCubit(),
                                std::make_unique<ResourceVoiceCubit>(recorders.maker()));
        page.show();
        finish(page.chooseKind(ResourceType::voice));
        finish(page.voice()->startRecording());
        auto first = std::make_shared<bool>(false);
        // The first import is left running while the test goes on.
        markFinished(page.startImport(), first);
        // The button has to be busy as soon as the call returns, while the recorder is still
        // stopping; this state is what a second press meets.
        QVERIFY(page.importButton()->isBusy());
        // The second call ends without sending anything; the count of one upload below covers both
        // presses.
        finish(page.startImport());
        QTRY_VERIFY(*first);
        QCOMPARE(m_service.requests("POST", apiPath("/memory/upload")).size(), 1);
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("语音导入成功")));
        QCOMPARE(page.voice()->state(), ResourceVoiceState{});
        QVERIFY(!page.importButton()->isBusy());
    }

    // The link box takes a press anywhere in it: typing then goes to the address.
    void configLinkBoxIsTheField()
    {
        m_service.route("POST", apiPath("/memory/page/by-parent"), Response::envelope(QJsonObject{}));
        ResourceConfigPage page(QStringLiteral("AV1"), configCubit());
        page.resize(900, 640);
        page.show();
        // Keyboard focus is given only in an active window, so the focus checks have to wait for
        // that.
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        finish(page.chooseKind(ResourceType::url));
        ImportBox *box = page.importBox();
        // Two places well away from the middle of the box: 12 pixels above its bottom edge and 4
        // pixels inside its right edge.
        for (const QPoint at : {QPoint(box->width() / 2, box->height() - 12), QPoint(box->width() - 4, box->height() / 2)}) {
            // Focus is moved away before each click, so the second round cannot pass on focus left
            // over from the first.
            page.kindButtons().first()->setFocus();
            QVERIFY(!page.linkField()->hasFocus());
            // The click goes to whichever child lies at that point, as a real press would, or to
            // the box itself when there is none. The point is then mapped into that widget's
            // coordinates.
            QWidget *target = box->childAt(at) ? box->childAt(at) : box;
            QVERIFY(target != page.linkField());
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(box, at));
            QTRY_VERIFY(page.linkField()->hasFocus());
        }
        // Typed into whatever holds the focus, not into linkField() directly, to show that the
        // keys really end up in the address.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("https://a.example"));
        QCOMPARE(page.cubit()->state().linkUrl, QStringLiteral("https://a.example"));
    }

    // ---- resource select ----

    void selectPaging()
    {
        // Both numbers come from the service and either may be missing.
        struct Case {
            std::optional<qint64> current;
            std::optional<qint64> total;
            bool more;
        };
        // A page holds 20, so more remains while current * 20 < total: 2 * 20 = 40 is below 45 but
        // not below 40. A missing current page still allows more; a missing total means there is
        // none.
        const Case cases[] = {{1, 45, true}, {2, 45, true}, {3, 45, false}, {1, 40, true},
                              {2, 40, false}, {std::nullopt, 45, true}, {1, std::nullopt, false}, {std::nullopt, std::nullopt, false}};
        for (const Case &c : cases)
            QCOMPARE(resourceSelectHasMore(c.current, c.total), c.more);
        QVERIFY(resourceIconForName("REPORT.PDF").contains("resource_pdf_icon"));
        QVERIFY(resourceIconForName("a.Mp3").contains("resource_voice_icon"));
        // A bare "pdf" has no dot and so no extension, and gets the default icon.
        QVERIFY(resourceIconForName("pdf").contains("resource_default_icon"));
    }

    // Ticks by id in tick order, the filter, a refresh keeping ticks, confirm once.
    void selectPage()
    {
        // Serves 45 files in pages of 20: page 1 has 1 to 20, page 2 has 21 to 40, and page 3
        // stops at 45 with five records.
        m_service.route("POST", apiPath("/memory/resource-files/page"), [](const Request &r) {
            const int page = r.json().toObject().value("currentPage").toInt();
            QJsonArray records;
            for (int i = (page - 1) * 20 + 1; i <= std::min(45, page * 20); ++i)
                records.append(QJsonObject{{"id", i}, {"name", QStringLiteral("File%1.pdf").arg(i)}, {"createTime", "1700000000000"}});
            return Response::envelope(QJsonObject{{"current", page}, {"total", 45}, {"records", records}});
        });
        QList<ResourceSelection> handed;
        int calls = 0;
        // The callback captures handed and calls by reference, so the page is deleted at the end
        // of the test. Left to the window, it would outlive those locals.
        auto *page = new ResourceSelectPage(
            std::make_unique<ResourceSelectCubit>(memory(), ResourceSelectType::avatarResource),
            [&](QList<ResourceSelection> chosen) {
                handed = chosen;
                ++calls;
            },
            m_window.get());
        page->resize(824, 560);
        page->QWidget::show();
        finish(page->cubit()->loadData());
        // This cubit was given no avatar code, and the request then carries an empty text for it.
        QCOMPARE(m_service.lastRequest("POST", apiPath("/memory/resource-files/page"))->json().toObject().value("avatarCode"),
                 QJsonValue(""));
        QCOMPARE(page->model()->rowCount(), 20);
        QVERIFY(!page->confirmButton()->isEnabled());
        QCOMPARE(page->confirmButton()->text(), QStringLiteral("添加"));
        // The filter reads loaded rows only: with a search text, further pages still come.
        page->searchField()->setText(QStringLiteral("file4"));
        // The footer that loads more stays visible under a filter; if it were hidden, matches on
        // later pages could not be reached.
        QVERIFY(page->list()->refresher()->footerIndicator()->isVisible());
        page->searchField()->clear();
        // The two further pages bring the rows to 20 + 20 + 5 = 45, and no more are expected.
        finish(page->cubit()->loadMore());
        finish(page->cubit()->loadMore());
        QCOMPARE(page->model()->rowCount(), 45);
        QVERIFY(!page->cubit()->state().hasMore);

        // Ticking "5" twice takes it out again, which leaves "30" and "2" in that order.
        page->cubit()->toggle("30");
        page->cubit()->toggle("2");
        page->cubit()->toggle("5");
        page->cubit()->toggle("5");
        QCOMPARE(page->confirmButton()->text(), QStringLiteral("添加(2)"));
        QVERIFY(page->confirmButton()->isEnabled());

        page->searchField()->setText(QStringLiteral("file3"));
        QCOMPARE(page->model()->rowCount(), 11);  // 3, 30..39
        // A filter with no match empties the rows but not the loaded list; clearing it brings back
        // all 45 without a request.
        page->searchField()->setText(QStringLiteral("nothing"));
        QCOMPARE(page->model()->rowCount(), 0);
        page->searchField()->clear();
        QCOMPARE(page->model()->rowCount(), 45);

        // A refresh brings page 1 alone: "2" shows ticked still; "30" is not loaded, so
        // it is neither counted nor handed on until it is loaded again.
        finish(page->cubit()->loadData());
        QCOMPARE(page->model()->rowCount(), 20);
        // Row 1 holds the file with id 2, as ids start at 1 and rows at 0.
        QVERIFY(page->model()->index(1).data(ResourceSelectModel::TickedRole).toBool());
        QCOMPARE(page->confirmButton()->text(), QStringLiteral("添加(1)"));
        // Page 2 holds 21 to 40, so "30" is loaded again and counts once more without a new tick.
        finish(page->cubit()->loadMore());
        QCOMPARE(page->confirmButton()->text(), QStringLiteral("添加(2)"));

        // The second call stands for a double press; the chosen list is handed over a single time.
        page->confirm();
        page->confirm();
        QCOMPARE(calls, 1);
        QCOMPARE(handed.size(), 2);
        // The order is that of the ticks, 30 before 2, and not that of the rows.
        QCOMPARE(std::get<ResourceFileRespVO>(handed[0]).id, std::optional<qint64>(30));
        QCOMPARE(std::get<ResourceFileRespVO>(handed[1]).id, std::optional<qint64>(2));
        delete page;
    }

    void selectRecentFailureKeepsList()
    {
        // A total of 30 against a first page of 20 leaves more to load, so loadMore really sends a
        // request.
        m_service.route("GET", apiPath("/ai/session/session-files"),
                        Response::envelope(QJsonObject{{"current", 1}, {"total", 30},
                                                       {"records", QJsonArray{QJsonObject{{"id", "f1"}, {"fileName", "a.docx"}}}}}));
        ResourceSelectCubit cubit(memory(), ResourceSelectType::recentFile);
        finish(cubit.loadData());
        QCOMPARE(cubit.state().items.size(), 1);
        // From here on the same path answers with an error, so it is the second page that fails.
        m_service.route("GET", apiPath("/ai/session/session-files"), Response::envelope(QJsonValue(), 500, "坏了"));
        finish(cubit.loadMore());
        // The failure sets the error and ends the loading state, but the rows already shown stay.
        QCOMPARE(cubit.state().items.size(), 1);
        QCOMPARE(cubit.state().error, std::optional<QString>("坏了"));
        QVERIFY(!cubit.state().isLoading);
    }

    // Records without an id are rows of their own, ticked by row; ids still show once.
    void selectRowsWithoutAnId()
    {
        // Two records have no id and two share the id "f1". The repeated one is dropped while the
        // two without an id both stay, which makes three rows.
        const QJsonArray records{QJsonObject{{"fileName", "a.docx"}}, QJsonObject{{"id", "f1"}, {"fileName", "b.docx"}},
                                 QJsonObject{{"fileName", "c.docx"}}, QJsonObject{{"id", "f1"}, {"fileName", "b.docx"}}};
        m_service.route("GET", apiPath("/ai/session/session-files"),
                        Response::envelope(QJsonObject{{"current", 1}, {"total", 4}, {"records", records}}));
        ResourceSelectCubit cubit(memory(), ResourceSelectType::recentFile);
        finish(cubit.loadData());
        QStringList names;
        for (const ResourceSelection &item : cubit.state().items)
            names.append(resourceSelectionName(item));
        QCOMPARE(names, (QStringList{"a.docx", "b.docx", "c.docx"}));
        // keyAt gives the key to tick by, for rows with an id and without. The third row is ticked
        // before the second, so it also comes first among the selected items.
        cubit.toggle(cubit.state().keyAt(2));
        cubit.toggle(cubit.state().keyAt(1));
        QCOMPARE(cubit.state().selectedItems().size(), 2);
        QCOMPARE(resourceSelectionName(cubit.state().selectedItems().first()), QStringLiteral("c.docx"));
        QVERIFY(!cubit.isSelected(cubit.state().keyAt(0)));
        // After a refresh a row may hold another record: its tick goes, the id's stays.
        finish(cubit.loadData());
        // "c.docx" was ticked by its row and loses the tick on loading, even though the same
        // record came back; "f1" is kept by its id.
        QCOMPARE(cubit.state().selectedIds, QStringList{"f1"});
    }

    // ---- link preview ----

    void previewPercent()
    {
        // A state without any progress reads 0.0%.
        LinkPreviewState s;
        QCOMPARE(linkPercentText(s), QStringLiteral("0.0%"));
        // 1536 / 2048 = 0.75, shown with one decimal.
        s.downloadProgress = DownloadProgress{1536, 2048};
        QCOMPARE(linkPercentText(s), QStringLiteral("75.0%"));
        s.downloadProgress = DownloadProgress{700, 700};  // no length: the count stands for the total
        QCOMPARE(linkPercentText(s), QStringLiteral("100.0%"));
        // A total of 0 is answered with 0.0% instead of being divided by.
        s.downloadProgress = DownloadProgress{5, 0};
        QCOMPARE(linkPercentText(s), QStringLiteral("0.0%"));
    }

    void previewDownloads()
    {
        m_service.route("GET", "/files/report.pdf",
                        Response::text(QByteArray(2048, 'p'), 200, "application/pdf"));
        m_service.route("GET", "/files/missing.pdf", Response::text("no", 404));
        QTemporaryDir documents;
        int offers = 0;
        // Counts the offers in place of the usual share step. It refers to a local, so the screen
        // is deleted before the test ends and cleanup removes the hook.
        LinkPreviewScreen::setShareOffer([&](LinkPreviewScreen *) { ++offers; });
        const QString url = m_service.baseUrl().toString() + "/files/report.pdf";
        auto *screen = new LinkPreviewScreen(
            url, std::make_unique<LinkPreviewCubit>(std::make_shared<DownloadService>(documents.path())), m_window.get());
        screen->resize(480, 800);
        screen->show();
        // The file's details are fetched after the screen opens, and the labels are read once they
        // have arrived.
        QTRY_VERIFY(screen->cubit()->state().metadata.has_value());
        QCOMPARE(screen->nameLabel()->text(), QStringLiteral("report.pdf"));
        QVERIFY(screen->metaLabel()->text().endsWith(QStringLiteral(" • PDF")));
        // Sharing is offered for a finished download, so the button stays hidden until there is
        // one.
        QVERIFY(!screen->shareButton()->isVisible());

        finish(screen->cubit()->downloadFile(url));
        QCOMPARE(screen->cubit()->state().downloadStatus, std::optional(DownloadStatus::completed));
        QCOMPARE(offers, 1);
        QVERIFY(screen->shareButton()->isVisible());
        // Copied, since the next download replaces the result in the state.
        const QString saved = screen->cubit()->state().downloadResult->filePath;
        QCOMPARE(QFileInfo(saved).size(), 2048);
        // Again: a second file beside the first, offered once more.
        finish(screen->cubit()->downloadFile(url));
        QVERIFY(screen->cubit()->state().downloadResult->filePath != saved);
        // The second download must not overwrite or remove the first file.
        QVERIFY(QFileInfo::exists(saved));
        QCOMPARE(offers, 2);

        const QString missing = m_service.baseUrl().toString() + "/files/missing.pdf";
        // A 404 counts as a failed download even though it has a body. No offer is made, the share
        // button of the earlier success goes away, and the download button can be pressed again.
        finish(screen->cubit()->downloadFile(missing));
        QCOMPARE(screen->cubit()->state().downloadStatus, std::optional(DownloadStatus::failed));
        QCOMPARE(offers, 2);
        QVERIFY(!screen->shareButton()->isVisible());
        QVERIFY(screen->downloadButton()->isEnabled());
        delete screen;
    }

    void previewCancel()
    {
        Response slow = Response::text(QByteArray(), 200, "application/zip");
        // 4 MiB in pieces of 4096 bytes are 1024 pieces; at 20 ms each the whole takes about 20
        // seconds, so the download is certain to be under way when it is cancelled.
        slow.fillBytes = 4 * 1024 * 1024;
        slow.fillPieceBytes = 4096;
        slow.fillDelayMs = 20;
        m_service.route("GET", "/files/big.zip", slow);
        QTemporaryDir documents;
        const QString url = m_service.baseUrl().toString() + "/files/big.zip";
        auto *screen = new LinkPreviewScreen(
            url, std::make_unique<LinkPreviewCubit>(std::make_shared<DownloadService>(documents.path())), m_window.get());
        screen->show();
        QTRY_VERIFY(screen->cubit()->state().metadata.has_value());
        // Kept running in a variable so that the test can look at the screen and cancel before
        // awaiting the end.
        auto running = screen->cubit()->downloadFile(url);
        // Waits until bytes have come in, so that the cancel interrupts a real transfer and not
        // the connection attempt.
        QTRY_VERIFY(screen->cubit()->state().downloadProgress && screen->cubit()->state().downloadProgress->received > 0);
        QVERIFY(screen->progressSection()->isVisible());
        QVERIFY(!screen->downloadButton()->isEnabled());
        QCOMPARE(screen->downloadButton()->text(), QStringLiteral("下载中..."));
        // A small spinner shows beside the label while it runs.
        QVERIFY(screen->downloadButton()->isBusy());
        const auto *spinner = screen->downloadButton()->findChild<ui::CircularProgress *>();
        QVERIFY(spinner && spinner->isVisible());
        QVERIFY(spinner->width() < screen->downloadButton()->height());
        screen->cubit()->cancelDownload();
        // The download task ends by itself after the cancel; the status and the folder are read
        // once it has.
        finish(std::move(running));
        QVERIFY(!screen->downloadButton()->isBusy());
        QCOMPARE(screen->cubit()->state().downloadStatus, std::optional(DownloadStatus::cancelled));
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("下载已取消")));
        // The partly written file is gone too, so nothing is left in the folder.
        QVERIFY(QDir(documents.path()).entryList(QDir::Files).isEmpty());
        delete screen;
    }

    void previewOpensOnlyWebLinks()
    {
        // The opener records the address and reports success, so no browser is started during the
        // test.
        QList<QUrl> opened;
        LinkPreviewScreen::setUrlOpener([&](const QUrl &url) {
            opened << url;
            return true;
        });
        for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "https://"}) {
            LinkPreviewScreen screen(QString::fromLatin1(link),
                                     std::make_unique<LinkPreviewCubit>(std::make_shared<DownloadService>(m_dir.path())));
            QVERIFY2(!screen.openInBrowser(), link);
        }
        QVERIFY(opened.isEmpty());
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("无法打开链接")));
        // The scheme is compared without regard to letter case, so capitals still open.
        LinkPreviewScreen web(QStringLiteral("HTTPS://example.com/a.pdf"),
                              std::make_unique<LinkPreviewCubit>(std::make_shared<DownloadService>(m_dir.path())));
        QVERIFY(web.openInBrowser());
        QCOMPARE(opened.size(), 1);
    }
};

// Provides main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(KnowledgeTest)
#include "knowledge_test.moc"
