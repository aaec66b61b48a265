// A folder of the knowledge library over the loopback service: paging, selection and
// deletion; the upload queue and its dialog; the text and link sheets; the add menu; the
// contents page in both modes; the voice-note meter.
#include "app/core/services/device/clipboard_backend.h"
#include "app/core/services/device/file_picker_backend.h"
#include "app/core/services/wechat/wx_service.h"
#include "app/ui/kit/snack_bar.h"
#include "app/data/repositories/memory_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/folder_contents/folder_contents_views.h"
#include "app/presentation/folder_contents/voice_record_sheet.h"
#include "app/presentation/voice/add_voice_sheet.h"
#include "app/presentation/voice/voice_widgets.h"
#include "app/presentation/voice/recorder_panel.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/state_handler_widget.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace app;
using fakeservice::Request;
using fakeservice::Response;
using fakeservice::samples::api;

namespace {

// The locator builds the repository and the shared_ptr takes it over, so the holder under test can
// share it. Called only from test functions, after initTestCase has signed in.
std::shared_ptr<MemoryRepository> memory() { return std::shared_ptr<MemoryRepository>(serviceLocator().make<MemoryRepository>()); }

// Turns a coroutine into a blocking step. QTRY_VERIFY keeps the event loop turning while it polls,
// so the timers and loopback replies the task waits for can be delivered.
template <typename Task>
void await(QObject *context, Task task)
{
    bool done = false;
    // The context bounds the callback: if that object is destroyed first, the flag is not set.
    QCoro::connect(std::move(task), context, [&done] { done = true; });
    QTRY_VERIFY(done);
}

// Stands in for the system's file dialog. It ignores the file type, the flag and the extension
// list, so any limit a test sees on the selection comes from the code that called the picker.
class FakePicker : public FilePickerBackend {
public:
    // The files the next pick returns; an empty list plays the user cancelling.
    QStringList paths;
    QCoro::Task<std::optional<FilePickerResult>> pickFiles(FileType, bool, QStringList) override
    {
        FilePickerResult result;
        // The name is what follows the last slash: "/tmp/x/f0.txt" gives "f0.txt". The third field
        // is a fixed 1, whatever the file holds.
        for (const QString &p : paths)
            result.files.append({p.section(QLatin1Char('/'), -1), p, 1});
        // Cancelling is reported as no result at all, not as a result with an empty file list.
        co_return paths.isEmpty() ? std::nullopt : std::optional<FilePickerResult>(result);
    }
};

// Keeps the text in memory, so a paste reads what the test put there and the desktop's own
// clipboard is left alone.
class FakeClipboard : public ClipboardBackend {
public:
    QString content;
    void setText(const QString &text) override { content = text; }
    QString text() override { return content; }
};

// A messaging client that opens the mini program and answers it with `errCode`.
class ScriptedSdk : public WeChatSdk {
public:
    // Read when the mini program is launched, so a test can change it between two imports on the
    // same client.
    int errCode = 0;
    QString path;
    QCoro::Task<bool> registerApp(QString) override { co_return true; }
    QCoro::Task<bool> isWeChatInstalled() override { co_return true; }
    QCoro::Task<bool> shareWebPage(WeChatWebPage) override { co_return true; }
    QCoro::Task<std::optional<bool>> launchMiniProgram(QString, QString launched, MiniProgramType) override
    {
        // Kept for the test to check what the page asked the mini program to open.
        path = launched;
        WeChatResponse answer;
        answer.kind = WeChatResponse::Kind::miniProgram;
        answer.errCode = errCode;
        // The answer comes as a signal 10 ms later, after the launch itself has returned true, so
        // the caller has to go on listening once the launch succeeds. With this as the timer's
        // context, a client destroyed meanwhile sends nothing.
        QTimer::singleShot(10, this, [this, answer] { Q_EMIT response(answer); });
        co_return true;
    }
};

// Builds a row with just the fields the icon rules are tested on. A type or source that is left
// out stays unset, which is not the same as an empty string.
ContentSourceRespVO resource(std::optional<qint64> id, const QString &name, std::optional<QString> type = std::nullopt,
                             std::optional<QString> source = std::nullopt)
{
    ContentSourceRespVO r;
    r.id = id;
    r.name = name;
    r.typeName = type;
    r.dataSourceType = source;
    return r;
}

}  // namespace

// One fake service and one signed-in session serve all the tests, which Qt Test runs in the order
// they are declared. A test that replaces a route therefore registers the samples again at its
// end, or the tests after it would get its answers.
class FolderContentsTest : public QObject {
    Q_OBJECT

    fakeservice::FakeService service;
    // Handed to the signed-in app at start-up; kept apart from the directory below, which holds
    // the files the tests upload.
    QTemporaryDir dir;
    QTemporaryDir files;

    // The requests logged since the last clearLog, oldest first. Tests use constLast for the
    // request just made and first for the start of a run.
    QList<Request> since(const QByteArray &method, const QString &path) const { return service.requests(method, path); }
    // Ids in the order the service received them, read from the query, so a test can check both
    // which deletes were sent and where they stopped.
    QList<qint64> deletedIds() const
    {
        QList<qint64> ids;
        for (const Request &r : service.requests("DELETE", api("/memory/delete")))
            ids << r.query.queryItemValue("id").toLongLong();
        return ids;
    }
    // Writes a real four-byte file and returns its full path, since an upload needs something on
    // disk to read. The same name overwrites the earlier file; a failure gives an empty string.
    QString file(const QString &name)
    {
        QFile f(files.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write("data") != 4)
            return QString();
        return f.fileName();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(files.isValid());
        // Must come after the checks on the directories, because it is given the first one's path.
        // The tests below rely on the sample folders and the account it sets up.
        QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path()));
    }

    // Qt Test calls this before each test function and before each data row, so counts and "first
    // request" checks start from an empty log.
    void init() { service.clearLog(); }

    void pagesAndRefresh()
    {
        // Folder 50 holds 25 resources in the samples. With pages of 20 the first load gives 20
        // rows, and the second adds the last 5.
        EditResourceCubit cubit(memory(), 1001, 50, QString());
        await(this, cubit.loadResources());
        QCOMPARE(cubit.state().resources.size(), 20);
        QVERIFY(cubit.state().hasMore);
        QCOMPARE(cubit.state().currentPage, 1);
        const QJsonObject body = since("POST", api("/memory/page/by-parent")).constLast().json().toObject();
        QCOMPARE(body.value("parentId").toInteger(), 50);
        QCOMPARE(body.value("avatarCode"), QJsonValue(QString()));  // an empty code is still sent
        QCOMPARE(body.value("pageSize").toInteger(), 20);
        await(this, cubit.loadMoreResources());
        QCOMPARE(cubit.state().resources.size(), 25);
        // The second page brought 5 rows where 20 were asked for, so the list knows it has reached
        // the end.
        QVERIFY(!cubit.state().hasMore);
        QCOMPARE(cubit.state().currentPage, 2);
        // Past the last page nothing is asked; a refresh still runs.
        const int asked = int(since("POST", api("/memory/page/by-parent")).size());
        await(this, cubit.loadMoreResources());
        // The count is compared rather than the rows, because a needless request that came back
        // empty would leave the list unchanged and go unnoticed.
        QCOMPARE(int(since("POST", api("/memory/page/by-parent")).size()), asked);
        await(this, cubit.refreshResources());
        // A refresh replaces the 25 rows with the first page instead of adding to them.
        QCOMPARE(cubit.state().resources.size(), 20);
        QCOMPARE(cubit.state().currentPage, 1);
        cubit.close();
    }

    void refreshDuringNextPage()
    {
        // The first page answers slowly: a refresh started meanwhile wins, with no doubled rows.
        int calls = 0;
        service.route("POST", api("/memory/page/by-parent"), [&calls](const Request &request) {
            QJsonArray records;
            for (int i = 0; i < 20; ++i)
                records.append(QJsonObject{{"id", 900 + i}, {"name", QStringLiteral("资源 %1").arg(i)}});
            Response r = Response::envelope(QJsonObject{{"records", records}});
            // Only the first request waits 400 ms. The refresh sent after it is answered at once,
            // so the older answer arrives last, which is the order that could double the rows.
            r.delayMs = ++calls == 1 ? 400 : 0;
            Q_UNUSED(request);
            return r;
        });
        EditResourceCubit cubit(memory(), 1001, 60, std::nullopt);
        bool first = false;
        // Started without waiting, so that the refresh below overlaps it.
        QCoro::connect(cubit.loadResources(), this, [&first] { first = true; });
        await(this, cubit.refreshResources());
        // The late answer must have been dealt with before the checks. Looking earlier would pass
        // even if it were appended afterwards and made 40 rows.
        QTRY_VERIFY(first);
        QCOMPARE(cubit.state().resources.size(), 20);
        QCOMPARE(cubit.state().currentPage, 1);
        // The load that lost must not leave the loading flag set behind it.
        QVERIFY(!cubit.state().isLoadingMore);
        cubit.close();
        service.clearRoutes();
        fakeservice::samples::registerAll(service);
    }

    void selectionAndFailedLoad()
    {
        // Three awkward rows: an id, no id at all, and the first id again.
        service.route("POST", api("/memory/page/by-parent"), Response::envelope(QJsonObject{
            {"records", QJsonArray{QJsonObject{{"id", 3}}, QJsonObject{{"name", "x"}}, QJsonObject{{"id", 3}}}}}));
        EditResourceCubit cubit(memory(), 1001, 61, std::nullopt);
        await(this, cubit.loadResources());
        cubit.selectAll();
        // A row without an id is selected as 0, and the repeated 3 is taken once, so three rows
        // give two entries.
        QCOMPARE(cubit.state().selectedResources, (QList<qint64>{3, 0}));
        // The first toggle removes 3 and leaves {0}; the second puts it back at the end, so the
        // selection keeps the order of choosing and not the order of the rows.
        cubit.toggleResourceSelection(3);
        cubit.toggleResourceSelection(3);
        QCOMPARE(cubit.state().selectedResources, (QList<qint64>{0, 3}));
        cubit.enterEditMode();
        // Edit mode starts with nothing selected, even if a selection was made before it.
        QVERIFY(cubit.state().selectedResources.isEmpty());

        // A failed refresh keeps the list and says so once, and keeps the failure for "重试".
        service.route("POST", api("/memory/page/by-parent"),
                      Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙")));
        await(this, cubit.refreshResources());
        QCOMPARE(cubit.state().resources.size(), 3);
        QCOMPARE(cubit.state().error, std::optional<QString>(QStringLiteral("服务繁忙")));
        // Clearing the messages drops the one-time error only. The load failure is a separate
        // field and has to outlast it, because the retry view depends on it.
        cubit.clearMessages();
        QCOMPARE(cubit.state().loadFailure, std::optional<QString>(QStringLiteral("服务繁忙")));
        cubit.close();
        service.clearRoutes();
        fakeservice::samples::registerAll(service);
    }

    void deletesStopAtFirstFailure()
    {
        EditResourceCubit cubit(memory(), 1001, 50, std::nullopt);
        await(this, cubit.loadResources());
        cubit.enterEditMode();
        // The samples refuse to delete 5002, so the middle one of the three fails.
        for (qint64 id : {5001, 5002, 5003})
            cubit.toggleResourceSelection(id);
        await(this, cubit.deleteSelectedResources());
        // Deletes go out one at a time in the order of selection: 5001 succeeds, 5002 is refused,
        // and 5003 is not sent.
        QCOMPARE(deletedIds(), (QList<qint64>{5001, 5002}));
        QCOMPARE(cubit.state().error, std::optional<QString>(QStringLiteral("删除资源失败: 资源正在使用中")));
        QVERIFY(cubit.state().isEditing);
        // The refused id and the one not yet tried stay selected, and edit mode stays on, so the
        // user can carry on from there. Only 5001 has left the list, which goes from 20 rows to
        // 19.
        QCOMPARE(cubit.state().selectedResources, (QList<qint64>{5002, 5003}));
        QCOMPARE(cubit.state().resources.size(), 19);
        QCOMPARE(cubit.state().resources.first().id, std::optional<qint64>(5002));
        // A second press sends only what is left.
        service.clearLog();
        // Takes the refused 5002 out of the selection, leaving 5003 alone.
        cubit.toggleResourceSelection(5002);
        QStringList told;
        // Messages are gathered as the state changes, so one that is cleared again before the
        // delete ends is still seen, and one announced over two changes would show up twice.
        connect(&cubit, &StateHolder::changed, this, [&cubit, &told] {
            if (cubit.state().successMessage)
                told << *cubit.state().successMessage;
        });
        await(this, cubit.deleteSelectedResources());
        QCOMPARE(deletedIds(), (QList<qint64>{5003}));
        QVERIFY(!cubit.state().isEditing);
        QCOMPARE(told, QStringList{QStringLiteral("删除成功")});
        QTRY_COMPARE(cubit.state().resources.size(), 20);  // reloaded
        // Nothing selected: nothing sent.
        service.clearLog();
        await(this, cubit.deleteSelectedResources());
        QVERIFY(deletedIds().isEmpty());
        cubit.close();
    }

    void uploadQueue()
    {
        auto picker = std::make_shared<FakePicker>();
        // The backend is shared by the whole process, so it is set back to null at the end of the
        // test.
        FilePickerBackend::setCurrent(picker);
        for (int i = 0; i < 12; ++i)
            picker->paths << file(QStringLiteral("f%1.txt").arg(i));
        EditUploadCubit cubit(memory(), QStringLiteral("AV1"));
        await(this, cubit.selectFiles());
        // Twelve files are offered and the first nine are kept: f0.txt to f8.txt, the last being
        // index 8.
        QCOMPARE(cubit.state().selectedFiles.size(), 9);
        QCOMPARE(cubit.state().selectedFiles.last(), picker->paths.at(8));
        // Cancelling changes nothing.
        picker->paths.clear();
        await(this, cubit.selectFiles());
        QCOMPARE(cubit.state().selectedFiles.size(), 9);

        // Replaces the nine files. The samples refuse the one named "refused", placed in the
        // middle to show what happens to the file after it.
        cubit.setSelectedFiles({file(QStringLiteral("a.pdf")), file(QStringLiteral("refused.doc")), file(QStringLiteral("c.png"))});
        await(this, cubit.uploadFiles(42));
        const EditUploadState &s = cubit.state();
        // Unlike the deletes, a failed upload does not stop the queue: c.png still goes out after
        // refused.doc. Progress is kept by file name in queue order, with 1.0 for done and -1.0
        // for failed.
        QCOMPARE(s.uploadProgress, (QList<QPair<QString, double>>{{"a.pdf", 1.0}, {"refused.doc", -1.0}, {"c.png", 1.0}}));
        QCOMPARE(s.error, std::optional<QString>(QStringLiteral("文件 refused.doc 上传失败: 文件格式不支持")));
        QCOMPARE(s.uploadedFiles.size(), 2);
        // The selection is emptied although one file failed, so another press does not send the
        // two good files again.
        QVERIFY(s.selectedFiles.isEmpty());
        QVERIFY(!s.isUploading);
        // The parts on the wire: the folder, the avatar code, the file last.
        const Request sent = since("POST", api("/memory/upload")).first();
        QCOMPARE(sent.parts.size(), 3);
        QCOMPARE(sent.parts.at(0).name, QByteArray("folderId"));
        QCOMPARE(sent.parts.at(0).data, QByteArray("42"));
        QCOMPARE(sent.parts.at(1).name, QByteArray("avatarCodes"));
        QCOMPARE(sent.parts.at(1).data, QByteArray("AV1"));
        QCOMPARE(sent.parts.at(2).name, QByteArray("file"));

        // Every file failing: no addresses, the dialog back at its pick view.
        cubit.reset();
        cubit.setSelectedFiles({file(QStringLiteral("refused1.txt")), file(QStringLiteral("refused2.txt"))});
        EditUploadDialog dialog(&cubit, 42);
        // With files already selected when it is built, the dialog opens ready to upload instead
        // of at the pick view.
        QCOMPARE(dialog.view(), EditUploadDialog::View::ready);
        await(this, cubit.uploadFiles(42));
        QVERIFY(cubit.state().uploadedFiles.isEmpty());
        QCOMPARE(dialog.view(), EditUploadDialog::View::pick);

        // Nothing selected.
        service.clearLog();
        await(this, cubit.uploadFiles(42));
        QCOMPARE(cubit.state().error, std::optional<QString>(QStringLiteral("请先选择要上传的文件")));
        // The missing selection is noticed before any request is made.
        QVERIFY(since("POST", api("/memory/upload")).isEmpty());
        cubit.close();
        FilePickerBackend::setCurrent(nullptr);
    }

    void uploadStopsWhenHolderCloses()
    {
        auto cubit = std::make_unique<EditUploadCubit>(memory(), std::nullopt);
        cubit->setSelectedFiles({file(QStringLiteral("1.txt")), file(QStringLiteral("2.txt")), file(QStringLiteral("3.txt"))});
        bool done = false;
        QCoro::connect(cubit->uploadFiles(7), this, [&done] { done = true; });
        // Replaced before the test first waits on anything. The 300 ms delay holds the first file
        // in flight long enough for the holder to be closed during it.
        service.route("POST", api("/memory/upload"), [](const Request &) {
            Response r = Response::envelope(QJsonArray{QJsonObject{{"url", "https://files.example.invalid/x"}}});
            r.delayMs = 300;
            return r;
        });
        // Closing has to fall after the first request has reached the service, or the test would
        // only show that a closed holder sends nothing.
        QTRY_COMPARE(since("POST", api("/memory/upload")).size(), qsizetype(1));
        cubit->close();
        // The task must still run to its end after the close, so whoever waits on it is not left
        // hanging.
        QTRY_VERIFY(done);
        // Gives a wrongly sent second file time to reach the log before the count is checked
        // again.
        QTest::qWait(50);
        QCOMPARE(since("POST", api("/memory/upload")).size(), qsizetype(1));
        const Request sent = since("POST", api("/memory/upload")).first();
        QCOMPARE(sent.parts.size(), 2);  // no avatar code: no such part
        service.clearRoutes();
        fakeservice::samples::registerAll(service);
    }

    // Both separators are covered whatever the platform, and a path without one is its own key.
    void keysAndLines_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::newRow("slash") << "/tmp/a/b.pdf" << "b.pdf";
        QTest::newRow("backslash") << "C:\\docs\\c.txt" << "c.txt";
        QTest::newRow("bare") << "plain.txt" << "plain.txt";
    }
    void keysAndLines()
    {
        QFETCH(QString, path);
        QFETCH(QString, key);
        QCOMPARE(EditUploadCubit::fileKey(path), key);
        // A failed file's -1.0 goes through the same percentage formula as real progress, without
        // clamping, so it reads -100.0%.
        QCOMPARE(EditUploadDialog::progressLine(key, -1.0), key + QStringLiteral(": -100.0%"));
    }

    void textAndLinkSheets()
    {
        // The sheets send these on with the new entry: the folder's id as parentId and its owner
        // as userId.
        FolderRespVO folder;
        folder.id = 50;
        folder.userId = 1001;
        AddResourceTxtView text(folder, QStringLiteral("AV1"));
        // Spaces and line breaks alone count as no text, so the sheet shows its error and sends
        // nothing.
        text.field()->setPlainText(QStringLiteral(" \n  "));
        QTest::mouseClick(text.submitButton(), Qt::LeftButton);
        QCOMPARE(text.cubit()->state().errorMessage, std::optional<QString>(QStringLiteral("请输入文本内容")));
        QVERIFY(since("POST", api("/memory/create")).isEmpty());
        text.field()->setPlainText(QStringLiteral("  读书😀"));
        QVERIFY(!text.cubit()->state().errorMessage);  // typing clears it
        // The count is in UTF-16 units and includes the leading spaces: 2 spaces, 2 characters and
        // 2 for the emoji make 6.
        QCOMPARE(text.countLabel()->text(), QStringLiteral("6字"));  // the emoji counts 2
        bool closedWith = false;
        connect(&text, &AddResourceTxtView::finished, this, [&closedWith](bool r) { closedWith = r; });
        QTest::mouseClick(text.submitButton(), Qt::LeftButton);
        QTRY_VERIFY(closedWith);
        QJsonObject body = since("POST", api("/memory/create")).constLast().json().toObject();
        QCOMPARE(body.value("type").toInteger(), 3);
        // The text is sent as typed. The check for blank text does not trim what goes out.
        QCOMPARE(body.value("content"), QJsonValue(QStringLiteral("  读书😀")));
        // A note has no title of its own, so a fixed name is sent.
        QCOMPARE(body.value("name"), QJsonValue(QStringLiteral("文本笔记")));
        QCOMPARE(body.value("subType"), QJsonValue("TEXT"));
        QCOMPARE(body.value("parentId").toInteger(), 50);
        QCOMPARE(body.value("userId").toInteger(), 1001);
        QCOMPARE(body.value("avatarCodes"), QJsonValue(QJsonArray{"AV1"}));

        auto clipboard = std::make_shared<FakeClipboard>();
        ClipboardBackend::setCurrent(clipboard);
        AddResourceLinkView link(folder, std::nullopt);
        // An empty address disables the button, where the text sheet lets the press through and
        // shows an error instead.
        QVERIFY(!link.submitButton()->isEnabled());
        // The sheet at a phone's width: "一键粘贴" whole (its button cuts 12 px in from each side).
        link.resize(375, 288);
        link.show();
        auto *paste = qobject_cast<QPushButton *>(link.pasteButton());
        QTRY_VERIFY(paste->width() >= QFontMetricsF(paste->font()).horizontalAdvance(paste->text()) + 24);
        link.hide();
        clipboard->content = QStringLiteral("  https://example.invalid/a  \n");
        link.paste();
        // Pasting trims the spaces and the line break around the address, and the filled field
        // enables the button.
        QCOMPARE(link.field()->text(), QStringLiteral("https://example.invalid/a"));
        QVERIFY(link.submitButton()->isEnabled());
        bool linkDone = false;
        connect(&link, &AddResourceLinkView::finished, this, [&linkDone](bool r) { linkDone = r; });
        QTest::mouseClick(link.submitButton(), Qt::LeftButton);
        QTRY_VERIFY(linkDone);
        body = since("POST", api("/memory/create")).constLast().json().toObject();
        QCOMPARE(body.value("type").toInteger(), 2);
        QCOMPARE(body.value("content"), QJsonValue("https://example.invalid/a"));
        // The address serves as both content and name. A link carries no subType, and with no
        // avatar code the avatarCodes key is left out altogether instead of being sent empty.
        QCOMPARE(body.value("name"), QJsonValue("https://example.invalid/a"));
        QVERIFY(!body.contains("subType"));
        QVERIFY(!body.contains("avatarCodes"));
        ClipboardBackend::setCurrent(nullptr);

        // A refused note shows the service's text under the input and stays open.
        service.route("POST", api("/memory/create"), Response::envelope(QJsonValue::Null, 400, QStringLiteral("内容过长")));
        AddResourceTxtView refused(folder, std::nullopt);
        refused.field()->setPlainText(QStringLiteral("x"));
        QTest::mouseClick(refused.submitButton(), Qt::LeftButton);
        QTRY_COMPARE(refused.cubit()->state().errorMessage, std::optional<QString>(QStringLiteral("提交失败: 内容过长")));
        // A refusal must not mark the entry as submitted, or the user could lose the text that was
        // turned down.
        QVERIFY(!refused.cubit()->state().isSubmitted);
        service.clearRoutes();
        fakeservice::samples::registerAll(service);
    }

    void menu_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("height");
        // The heights follow 135 px plus 85 px an entry: 6 entries give 135 + 510 = 645, and 2
        // give 305.
        QTest::newRow("six on 800") << 800 << 6 << 645;
        // Here the full 645 px would not fit, so the sheet stops at 540 px, nine tenths of the
        // screen.
        QTest::newRow("six on 600") << 600 << 6 << 540;
        QTest::newRow("two") << 800 << 2 << 305;
        QTest::newRow("none") << 800 << 0 << 135;
    }
    void menu()
    {
        QFETCH(int, screen);
        QFETCH(int, entries);
        QFETCH(int, height);
        QCOMPARE(AddResourceMenuView::sheetHeight(screen, entries), height);
    }

    void menuReportsOnce()
    {
        QList<AddResourceOption> chosen;
        // The filter names the local folder first, yet the photo entry comes out first: the menu
        // keeps its own order and uses the list only to decide what is shown.
        AddResourceMenuView menu([&chosen](AddResourceOption o) { chosen << o; },
                                 QList<AddResourceOption>{AddResourceOption::localFolder, AddResourceOption::takePhoto});
        QCOMPARE(menu.title(), QStringLiteral("导入文件"));
        QCOMPARE(menu.filteredOptions().size(), 2);
        QCOMPARE(menu.filteredOptions().first().title, QStringLiteral("拍照"));
        // Index 1 is the local folder. The second choice is ignored, so a quick double tap cannot
        // start two imports.
        menu.choose(1);
        menu.choose(0);
        QCOMPARE(chosen, (QList<AddResourceOption>{AddResourceOption::localFolder}));
        QList<AddResourceOption> none;
        AddResourceMenuView closing([&none](AddResourceOption o) { none << o; });
        // Without a filter all six entries are offered.
        QCOMPARE(closing.entries().size(), 6);
        // Closing from the keyboard reports no option, so the caller starts nothing.
        QTest::keyClick(closing.closeButton(), Qt::Key_Return);
        QVERIFY(none.isEmpty());
    }

    void iconRules_data()
    {
        QTest::addColumn<ContentSourceRespVO>("r");
        QTest::addColumn<QString>("picture");
        // The extension is matched without regard to case, and it wins over the general document
        // type.
        QTest::newRow("pdf by name") << resource(1, "Report.PDF", QStringLiteral("文档")) << "resource_pdf_icon.png";
        // No extension to go by, so the type name decides.
        QTest::newRow("word by type") << resource(1, "notes", QStringLiteral("Word")) << "resource_word_icon.png";
        // A document source alone does not choose a document picture; with an unknown extension
        // the default remains.
        QTest::newRow("document source") << resource(1, "a.bin", std::nullopt, QStringLiteral("DOCUMENT")) << "resource_default_icon.png";
        QTest::newRow("table") << resource(1, "x", QStringLiteral("表格")) << "resource_excel_icon.png";
        QTest::newRow("m4a") << resource(1, "v.m4a") << "resource_voice_icon.png";
        // The picture's name is compared letter for letter, so this spelling has to match what
        // resourceIconFor returns.
        QTest::newRow("video type") << resource(1, "clip", QStringLiteral("视频")) << "resource_vedio_icon.png";
        QTest::newRow("folder") << resource(1, "box", QStringLiteral("文件夹")) << "resource_folder_icon.png";
        QTest::newRow("nothing") << resource(1, "x") << "resource_default_icon.png";
    }
    void iconRules()
    {
        QFETCH(ContentSourceRespVO, r);
        QFETCH(QString, picture);
        QCOMPARE(resourceIconFor(r), QStringLiteral("assets/images/resource/") + picture);
    }

    void rowTexts()
    {
        const QStringList texts = ResourceRowsView::rowTexts(ContentSourceRespVO{});
        QCOMPARE(texts.at(0), QStringLiteral("未命名资源"));
        QVERIFY(texts.at(1).startsWith(QStringLiteral("0 B ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    }

    void voiceScreen()
    {
        // The last argument is true only in this test; with it the page shows the voice files and
        // leaves other kinds out.
        EditResourceRouteArgs args{QStringLiteral("30"), QStringLiteral("会议录音"), QStringLiteral("30"), QStringLiteral("1001"),
                                   std::nullopt, true};
        EditResourceScreen screen(args);
        screen.resize(390, 800);
        screen.show();
        QTRY_COMPARE(screen.contents()->state().resources.size(), 4);
        // The filter works on what is shown, not on what is loaded: the holder still has all four
        // resources.
        QCOMPARE(screen.shownResources().size(), 3);  // the text note is left out
        QCOMPARE(screen.rows()->rows().size(), 3);
        QVERIFY(screen.addArea()->isVisible());
        screen.contents()->enterEditMode();
        QVERIFY(!screen.addArea()->isVisible());
        QVERIFY(screen.deleteButton()->isVisible());
        // Entering edit mode swaps the add area for the delete button, which stays disabled until
        // something is selected.
        QVERIFY(!screen.deleteButton()->isEnabled());
        QTest::mouseClick(static_cast<QPushButton *>(screen.selectAllButton()), Qt::LeftButton);
        // Select all takes the three rows on show. The hidden text note must not be among them, or
        // it would be deleted unseen.
        QCOMPARE(screen.selectionTitle()->text(), QStringLiteral("已选中3个文件"));
        QCOMPARE(static_cast<QPushButton *>(screen.selectAllButton())->text(), QStringLiteral("取消全选"));
        QVERIFY(screen.deleteButton()->isEnabled());
        QCOMPARE(screen.deleteButton()->text(), QStringLiteral("删除(3)"));
        // A tap on a row toggles it.
        QTest::mouseClick(screen.rows(), Qt::LeftButton, {}, QPoint(40, ResourceRowsView::rowHeight / 2));
        // The click lands halfway down the first row, which select all had chosen, so the count
        // drops from 3 to 2.
        QCOMPARE(screen.contents()->state().selectedResources.size(), 2);
        screen.contents()->exitEditMode();
        QVERIFY(screen.contents()->state().selectedResources.isEmpty());
    }

    // A Tab into a list longer than the screen shows its current row, ringed: the scroll area
    // brings that row into sight, not the list's middle.
    void tabIntoALongListShowsTheCurrentRow()
    {
        EditResourceRouteArgs args{QStringLiteral("10"), QStringLiteral("我的资料"), QStringLiteral("10"), QStringLiteral("1001"),
                                   QString(), false};
        EditResourceScreen screen(args);
        screen.resize(390, 700);
        screen.show();
        // Focus and Tab only work in the active window, so this has to hold before any key is
        // sent.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        ResourceRowsView *rows = screen.rows();
        // The list has to be more than twice the height of the screen; otherwise its first row
        // might be in sight even when the page scrolled to the middle.
        QTRY_VERIFY(rows->isVisible() && rows->height() > 2 * screen.height());
        screen.addArea()->setFocus(Qt::TabFocusReason);
        // The number of stops between the add area and the list is left open, with ten as the
        // limit so a list that cannot be reached fails the test instead of looping.
        for (int i = 0; i < 10 && !rows->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(rows->hasFocus());
        // The ring is expected because focus came by keyboard.
        QVERIFY(ui::showsFocusRing(rows));
        const QRect current(0, 0, rows->width(), ResourceRowsView::rowHeight);
        // The visible region is already cut by the scroll area, so it tells what the user can see.
        // Up to 4 px of the row may be missing at the top and at the bottom.
        QVERIFY2(rows->visibleRegion().boundingRect().contains(current.adjusted(0, 4, 0, -4)),
                 qPrintable(QStringLiteral("shown: %1 px from the top").arg(rows->visibleRegion().boundingRect().top())));
    }

    void failedLoadOffersRetry()
    {
        service.route("POST", api("/memory/page/by-parent"), Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙")));
        EditResourceRouteArgs args{QStringLiteral("abc"), QString(), QStringLiteral("50"), QString(), QString(), false};
        EditResourceScreen screen(args);
        // "abc" is not a number, so the folder ends up without an id instead of with a wrong one.
        QVERIFY(!screen.folder().id);
        screen.resize(390, 800);
        screen.show();
        QTRY_VERIFY(screen.contents()->state().loadFailure.has_value());
        QTRY_VERIFY(!screen.contents()->state().error.has_value());  // the snack bar's copy is gone
        // The retry view follows the stored load failure, so it stays after the snack bar has used
        // up the error.
        QVERIFY(screen.stateView()->retryVisible());
        service.clearRoutes();
        fakeservice::samples::registerAll(service);
        // Starts as true so that the wait below can end only on a real false answer.
        bool answer = true;
        QCoro::connect(screen.uploadVoiceNote(file(QStringLiteral("n.m4a"))), this, [&answer](bool a) { answer = a; });
        QTRY_VERIFY(!answer);  // no folder id: refused
        QVERIFY(since("POST", api("/memory/upload")).isEmpty());
    }

    void wechatImportReloads()
    {
        auto sdk = std::make_shared<ScriptedSdk>();
        // The client is set before the page is built and stays in place for the whole process; the
        // next test sets its own.
        WXService::instance()->setSdk(sdk);
        EditResourceRouteArgs args{QStringLiteral("50"), QString(), QStringLiteral("50"), QStringLiteral("1001"), QStringLiteral("AV1"), false};
        EditResourceScreen screen(args);
        // The first load has to be over before the requests are counted, or it would be taken for
        // the reload.
        QTRY_COMPARE(screen.contents()->state().resources.size(), 20);
        const qsizetype before = since("POST", api("/memory/page/by-parent")).size();
        await(this, screen.importFromWechat());
        QVERIFY(sdk->path.contains(QStringLiteral("folderId=50")));
        // An errCode of 0 leads to exactly one reload, which may come after the import itself has
        // returned, hence the wait.
        QTRY_COMPARE(since("POST", api("/memory/page/by-parent")).size(), before + 1);
        // Any other answer changes nothing.
        sdk->errCode = -2;
        await(this, screen.importFromWechat());
        // Long enough for the client's 10 ms answer and for a reload it might wrongly cause.
        QTest::qWait(100);
        QCOMPARE(since("POST", api("/memory/page/by-parent")).size(), before + 1);
    }

    // Where no client can take the import, the user is told so rather than left waiting.
    void wechatImportWithoutAClientSaysSo()
    {
        WXService::instance()->setSdk(std::make_shared<DesktopWeChatSdk>());
        EditResourceRouteArgs args{QStringLiteral("50"), QString(), QStringLiteral("50"), QStringLiteral("1001"), QStringLiteral("AV1"), false};
        EditResourceScreen screen(args);
        screen.resize(390, 800);
        screen.show();
        QTRY_COMPARE(screen.contents()->state().resources.size(), 20);
        await(this, screen.importFromWechat());
        const ui::SnackBar *bar = nullptr;
        // The assignment is inside the condition on purpose: the lookup is repeated until the bar
        // appears, and the pointer found is then used to check its text.
        QTRY_VERIFY((bar = ui::SnackBar::of(ui::snackBarPageOf(&screen))));
        QCOMPARE(bar->text(), QStringLiteral("微信未安装"));
    }

    void meterMapping()
    {
        using std::chrono::milliseconds;
        // Levels run from -60 to 0 and map to 0 to 1. Values beyond either end are clamped, as 6
        // and -90 show.
        QCOMPARE(VoiceNoteMeter::levelInput(0.0, milliseconds(0)), 1.0);
        QCOMPARE(VoiceNoteMeter::levelInput(6.0, milliseconds(0)), 1.0);
        QCOMPARE(VoiceNoteMeter::levelInput(-60.0, milliseconds(0)), 0.0);
        QCOMPARE(VoiceNoteMeter::levelInput(-90.0, milliseconds(0)), 0.0);
        // With no level to read, the meter moves by elapsed time: 400 of 800 ms gives 0.5, and
        // 1000 ms is 200 ms into the second round, so 0.25.
        QCOMPARE(VoiceNoteMeter::levelInput(std::nullopt, milliseconds(400)), 0.5);
        QCOMPARE(VoiceNoteMeter::levelInput(std::nullopt, milliseconds(1000)), 0.25);  // drops back each 800 ms
        VoiceRecordBottomSheet sheet({}, nullptr);
        sheet.showAs(std::nullopt, 75, false);
        // 75 seconds are one minute and 15. With no recorded file there is nothing to submit, so
        // the button is disabled.
        QCOMPARE(sheet.timeText(), QStringLiteral("01:15"));
        QVERIFY(!sheet.submitButton()->isEnabled());
    }

    // The voice note's sheet and the voice sample's sheet record on one panel: the round
    // button, the time under it, the meter, then "重新录制" (with its icon) beside "提交".
    void voiceSheetsShareTheRecorder()
    {
        VoiceRecordBottomSheet note({}, nullptr);
        voice::AddVoiceBottomSheet sample([](QString) -> QCoro::Task<bool> { co_return false; });
        // The sample's sheet has to be switched to its recorder before the panel is measured; the
        // note's sheet needs no such step.
        sample.showRecorder();
        for (QWidget *sheet : {static_cast<QWidget *>(&note), static_cast<QWidget *>(&sample)}) {
            sheet->resize(420, 420);
            sheet->show();
            const QList<voice::RecorderPanel *> panels = sheet->findChildren<voice::RecorderPanel *>();
            QCOMPARE(panels.size(), 1);
            voice::RecorderPanel *panel = panels.first();
            QVERIFY(QTest::qWaitForWindowExposed(sheet));
            // Positions are mapped to the panel, because the widgets may sit in different parents
            // and their own y values could not be compared.
            const auto top = [panel](QWidget *w) { return w->mapTo(panel, QPoint(0, 0)).y(); };
            QVERIFY(top(panel->mainButton()) < top(panel->timeLabel()));
            QVERIFY(top(panel->timeLabel()) < top(panel->meter()));
            QVERIFY(top(panel->meter()) < top(panel->submitButton()));
            // Equal tops mean the two buttons share one line.
            QCOMPARE(top(panel->rerecordButton()), top(panel->submitButton()));
            QCOMPARE(panel->submitButton()->height(), 44);
            QCOMPARE(panel->rerecordButton()->look().icon, QStringLiteral("refresh"));
            sheet->hide();
        }
        QCOMPARE(sample.recorder(), sample.findChild<voice::RecorderPanel *>());
    }

    void voiceSheetSubmitsAndClosesOnce()
    {
        EditUploadCubit uploads(memory(), std::nullopt);
        QStringList handed;
        bool answer = false;
        VoiceRecordBottomSheet sheet(
            [&handed, &answer](QString path) -> QCoro::Task<bool> {
                // Records the path it was given and answers false, which lets the test see the
                // sheet stay open after an upload that did not succeed.
                handed << path;
                co_return answer;
            },
            &uploads);
        QList<bool> results;
        connect(&sheet, &VoiceRecordBottomSheet::finished, this, [&results](bool r) { results << r; });
        // A missing file is refused before the upload is asked.
        sheet.showAs(files.filePath(QStringLiteral("gone.m4a")), 3, false);
        await(this, sheet.submit());
        QVERIFY(handed.isEmpty());
        const QString note = file(QStringLiteral("voice_record_1.m4a"));
        sheet.showAs(note, 3, false);
        await(this, sheet.submit());
        QCOMPARE(handed, QStringList{note});
        // A false answer ends the submitting state, so the user can try again.
        QVERIFY(!sheet.isSubmitting());
        QVERIFY(results.isEmpty());  // answered false: the sheet stays
        // The holder reports the upload: the sheet closes with true, once.
        EditUploadState done;
        // An uploaded address in the holder's state is what tells the sheet that the note went
        // through.
        done.uploadedFiles = {QStringLiteral("https://files.example.invalid/a.m4a")};
        uploads.emit(done);
        done.isSelectionComplete = true;
        // A second state that still carries the address must not close the sheet again.
        uploads.emit(done);
        QTRY_COMPARE(results, QList<bool>{true});
        // Leaves time for a second finished signal to show up before the list is checked again.
        QTest::qWait(150);
        QCOMPARE(results, QList<bool>{true});
        uploads.close();
    }
};

// The tests build widgets, so the main function made here has to create a full QApplication.
QTEST_MAIN(FolderContentsTest)
#include "folder_contents_test.moc"
