// Share mode of a chat page: the selection, the share bar's copy and export, and the
// exported files read back by independent readers (python-docx, pdftotext).
#include "app/core/services/download/share_sheet.h"
#include "app/core/services/download/shell_hooks.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/chat/share/chat_exporter.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/chat/share/chat_share_view.h"
#include "app/presentation/chat/share/export_menu_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace app;

namespace {

// Builds a completed assistant message. The time is a plain millisecond count, so a test can fix
// the reading order with small numbers such as 1, 2 and 3, whatever order it ticks them in.
ChatMessage message(const QString &id, qint64 ms, const QString &content)
{
    ChatMessage m;
    m.id = id;
    m.role = ChatMessageRole::assistant;
    m.content = content;
    m.status = ChatMessageStatus::completed;
    m.timestamp = QDateTime::fromMSecsSinceEpoch(ms);
    return m;
}

QStringList ids(const QList<ChatMessage> &messages)
{
    QStringList out;
    for (const ChatMessage &m : messages)
        out << m.id;
    return out;
}

// Returns names only, sorted, without subfolders. A folder that does not exist gives an empty list
// just like an empty one, so callers that care must check for existence themselves.
QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// Records what reaches the share sheet; fails on request.
class FakeShareSheet : public ShareSheet {
public:
    QStringList shared;
    bool fail = false;
    bool dismiss = false;  // the user cancels the save dialog

    // The paths are recorded before the outcome is decided, so a test can see that the sheet was
    // reached even when it fails or is dismissed. The exception is held in the task and comes out
    // where the caller awaits it. A dismissed dialog is not an error: it answers false.
    QCoro::Task<bool> shareFiles(QStringList paths, QRect) override
    {
        shared << paths;
        if (fail)
            throw std::runtime_error("no sheet");
        co_return !dismiss;
    }
    QCoro::Task<> shareText(QString, QString, QRect) override { co_return; }
};

// A window holding a page with the share view over it, inside a toast host that is
// also the dialog root.
struct SharePage {
    // Root of the widget tree. The raw pointers below do not own their widgets and are valid only
    // while this window lives.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ToastOverlayHost *host = nullptr;
    QWidget *page = nullptr;
    ChatShareCubit cubit;
    ChatShareView *view = nullptr;
    QTemporaryDir folder;
    std::shared_ptr<FakeShareSheet> sheet = std::make_shared<FakeShareSheet>();
    // Both saved values are taken by the member initializers, before the constructor body installs
    // the test's own sheet and hook. Moving the installation into an initializer above these lines
    // would save the fakes instead.
    std::shared_ptr<ShareSheet> savedSheet = ShareSheet::current();
    ShellHooks savedHooks = ShellHooks::current();
    QStringList errors;

    SharePage()
    {
        page = new QWidget;
        host = new ToastOverlayHost(page, window.get());
        host->setTimings({std::chrono::milliseconds(1), std::chrono::milliseconds(60000)});
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(host);
        view = new ChatShareView(&cubit, page);
        view->setExportFolder(folder.path());
        window->resize(480, 640);
        window->show();
        // The page is measured after resize and show, once the layouts have given it a size. This
        // fixture puts the view in no layout, so it is sized by hand and raised above the page's
        // other children.
        view->setGeometry(page->rect());
        view->raise();
        PlatformUtils::setRootWidget(window.get());
        ShareSheet::setCurrent(sheet);
        // The hook is global and captures this, so it must be replaced before the fixture goes
        // away; the destructor does that while errors still exists.
        ShellHooks::current().showError = [this](const QString &text) { errors << text; };
    }
    // The body runs before the members are destroyed, so the global root widget, sheet and hooks
    // stop referring to this fixture while its window, sheet and error list are still alive.
    // Without this, the next test would inherit them.
    ~SharePage()
    {
        PlatformUtils::setRootWidget(nullptr);
        ShareSheet::setCurrent(savedSheet);
        ShellHooks::current() = savedHooks;
    }

    // Reads the messages of the banners still in the host's widget tree. Comparing the whole list
    // in a test therefore also catches an extra or repeated toast.
    QStringList toasts() const
    {
        QStringList out;
        for (ToastBanner *banner : host->findChildren<ToastBanner *>())
            out << banner->message();
        return out;
    }

    // Expects share mode to be off. It has to be switched on first, because switching on empties
    // the selection and would drop ticks made earlier. An empty list just enters share mode.
    void tick(const QList<ChatMessage> &messages)
    {
        cubit.toggleShare();
        for (const ChatMessage &m : messages)
            cubit.toggleMessageSelection(m);
    }

    // Clicks the bar's export button, lets pending events run once, then looks for the menu under
    // the window, which is also the root widget. The result is null if no menu appeared, so
    // callers verify it before use.
    ExportMenuView *openSheet()
    {
        QTest::mouseClick(view->exportButton(), Qt::LeftButton);
        QTest::qWait(0);
        return window->findChild<ExportMenuView *>();
    }
};

// Looks for python3 in /usr/bin only and tries to import docx with it. No interpreter, a failed
// import or a run longer than 20 seconds all give an empty string, which makes the caller skip its
// test.
QString pythonWithDocx()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (program.isEmpty())
        return {};
    QProcess probe;
    probe.start(program, {QStringLiteral("-c"), QStringLiteral("import docx")});
    return probe.waitForFinished(20000) && probe.exitCode() == 0 ? program : QString();
}

// Returns standard output, or a "<failed: ...>" text holding standard error after a timeout or
// nonzero exit. Nothing is thrown: the caller's own checks fail on that text and print it.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<failed: ") + QString::fromUtf8(process.readAllStandardError()) + QStringLiteral(">");
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

// The class has no fields. Each test builds its own cubit, folder or SharePage on the stack, so
// tests can run alone or in another order.
class ChatShareTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void selectionKeepsTickOrderAndReadsByTime()
    {
        ChatShareCubit cubit;
        QSignalSpy changes(&cubit, &StateHolder::changed);
        cubit.toggleShare();
        QVERIFY(cubit.state().isShare);
        const ChatMessage one = message(QStringLiteral("1"), 1000, QStringLiteral("one"));
        const ChatMessage two = message(QStringLiteral("2"), 2000, QStringLiteral("two"));
        const ChatMessage three = message(QStringLiteral("3"), 3000, QStringLiteral("three"));
        const ChatMessage alsoTwo = message(QStringLiteral("2b"), 2000, QStringLiteral("same instant"));
        for (const ChatMessage &m : {three, one, alsoTwo, two})
            cubit.toggleMessageSelection(m);
        QCOMPARE(cubit.state().selectedMessageIds, QStringList({"3", "1", "2b", "2"}));
        // Without the conversation, messages of one instant keep their tick order; with it,
        // its order (a question and its answer often share their millisecond).
        QCOMPARE(ids(cubit.getSelectedMessages()), QStringList({"1", "2b", "2", "3"}));
        ChatMessageList conversation;
        for (const ChatMessage &m : {one, two, alsoTwo, three})
            conversation.append(m);
        cubit.setConversationSource([&conversation] { return conversation; });
        QCOMPARE(ids(cubit.getSelectedMessages()), QStringList({"1", "2", "2b", "3"}));
        // One change for switching share mode on and one for each of the four ticks. Setting the
        // conversation source and reading the selection announce nothing.
        QCOMPARE(changes.count(), 5);

        // Ticking again unticks; the list and the map always name the same messages.
        cubit.toggleMessageSelection(alsoTwo);
        QCOMPARE(cubit.state().selectedMessageIds, QStringList({"3", "1", "2"}));
        // Compared as sets, so the test does not depend on the map's key order; only the id list
        // carries the tick order.
        QCOMPARE(QSet<QString>(cubit.state().selectedMessages.keyBegin(), cubit.state().selectedMessages.keyEnd()),
                 QSet<QString>({"3", "1", "2"}));
        QVERIFY(!cubit.state().isSelected(QStringLiteral("2b")));
        QVERIFY(cubit.state().isSelected(QStringLiteral("2")));
    }

    void offKeepsTheSelectionUntilOnEmptiesIt()
    {
        ChatShareCubit cubit;
        cubit.toggleShare();
        cubit.toggleMessageSelection(message(QStringLiteral("a"), 1, QStringLiteral("a")));

        cubit.closeShare();
        QVERIFY(!cubit.state().isShare);
        QCOMPARE(cubit.state().selectedMessageIds, QStringList({"a"}));

        // Entering share mode again must empty both the id list and the message map, or the tick
        // on "a" would turn up in the next selection.
        cubit.toggleShare();
        QVERIFY(cubit.state().isShare);
        QVERIFY(cubit.state().selectedMessageIds.isEmpty());
        QVERIFY(cubit.state().selectedMessages.isEmpty());

        // Toggling while on turns it off, selection kept.
        cubit.toggleMessageSelection(message(QStringLiteral("b"), 2, QStringLiteral("b")));
        cubit.toggleShare();
        QVERIFY(!cubit.state().isShare);
        QCOMPARE(cubit.state().selectedMessageIds, QStringList({"b"}));
    }

    void textExportIsExactUtf8WithoutMark()
    {
        const QList<ChatMessage> single = {message(QStringLiteral("1"), 1, QStringLiteral("hello"))};
        // Each message is written as its text plus a line end and an empty line, the last one
        // included, so "hello" becomes "hello\n\n".
        QCOMPARE(ChatExporter::txtBytes(single), QByteArray("hello\n\n"));

        const QList<ChatMessage> two = {message(QStringLiteral("1"), 1, QStringLiteral("**你好** & <b>x</b>")),
                                        message(QStringLiteral("2"), 2, QStringLiteral("line one\n\nline two"))};
        const QByteArray bytes = ChatExporter::txtBytes(two);
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        // In the first message the bold and HTML markers go while the lone ampersand stays. In the
        // second, the blank line between the paragraphs shrinks to one line break, so a blank line
        // appears only after a message.
        QCOMPARE(bytes, QStringLiteral("你好 & x\n\nline one\nline two\n\n").toUtf8());
        QVERIFY(ChatExporter::txtBytes({}).isEmpty());
    }

    void wordExportReadsBackAsTextAndEmptyParagraphs()
    {
        const QString python = pythonWithDocx();
        if (python.isEmpty())
            QSKIP("no python3 with the docx module");
        QTemporaryDir dir;
        const QList<ChatMessage> messages = {message(QStringLiteral("1"), 1, QStringLiteral("第一条 *消息*")),
                                             message(QStringLiteral("2"), 2, QStringLiteral("a\n\nb"))};
        const QString path = ChatExporter::exportTo(dir.path(), 42, ExportOption::word, messages);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("chat_42.docx"));
        // The script prints one JSON object: a [text, style name] pair for each paragraph, and two
        // flags. The flags are plain substring searches in word/styles.xml, so they prove that the
        // values occur there, not which style uses them.
        const QString read = runTool(
            python, {QStringLiteral("-c"),
                     QStringLiteral("import sys, json, zipfile, docx\n"
                                    "d = docx.Document(sys.argv[1])\n"
                                    "styles = zipfile.ZipFile(sys.argv[1]).read('word/styles.xml').decode()\n"
                                    "print(json.dumps({'paragraphs': [[p.text, p.style.name] for p in d.paragraphs],\n"
                                    "  'font': 'Times New Roman' in styles, 'size': 'w:val=\"24\"' in styles}))\n"),
                     path});
        const QJsonObject doc = QJsonDocument::fromJson(read.toUtf8()).object();
        const QJsonArray paragraphs = doc.value(QStringLiteral("paragraphs")).toArray();
        // If the script failed, read holds no valid JSON, the array is empty, and this check
        // prints the tool's error. It also guards the fixed loop over four entries below.
        QVERIFY2(paragraphs.size() == 4, qPrintable(read));
        // Two messages give four paragraphs, since each is followed by an empty one. The text
        // "a\n\nb" stays a single paragraph with a line break inside, which python-docx reads back
        // as "a\nb".
        const QStringList expected = {QStringLiteral("第一条 消息"), QString(), QStringLiteral("a\nb"), QString()};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(paragraphs.at(i).toArray().at(0).toString(), expected.at(i));
            QCOMPARE(paragraphs.at(i).toArray().at(1).toString(), QStringLiteral("Normal"));
        }
        QVERIFY(doc.value(QStringLiteral("font")).toBool());
        QVERIFY(doc.value(QStringLiteral("size")).toBool());
    }

    // The Word writer is a library of its own: without it the export fails with its
    // message and writes nothing.
    void wordExportWithoutItsWriterFailsClearly()
    {
        QTemporaryDir dir;
        // Points the exporter at a library path in the new temporary folder where no file exists,
        // so the writer cannot be loaded.
        qputenv("MIRELO_DOCX_LIBRARY", dir.filePath(QStringLiteral("docx.so")).toUtf8());
        QString failure;
        try {
            ChatExporter::exportTo(dir.path(), 42, ExportOption::word, {message(QStringLiteral("1"), 1, QStringLiteral("x"))});
        } catch (const ExportError &e) {
            failure = QString::fromUtf8(e.what());
        }
        // Must come before the checks: a failing QCOMPARE returns from the test at once and would
        // leave the variable set for the tests that follow. If nothing was thrown, failure is
        // still empty and the comparison reports it.
        qunsetenv("MIRELO_DOCX_LIBRARY");
        QCOMPARE(failure, QStringLiteral("Word 文档生成失败"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("chat_42.docx"))));
    }

    void pdfExportFlowsOverPagesWithReadableChinese()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("no pdftotext");
        QList<ChatMessage> messages;
        for (int i = 0; i < 80; ++i)
            messages << message(QString::number(i), i, QStringLiteral("第%1条消息 message %1").arg(i));
        QTemporaryDir dir;
        const QString path = ChatExporter::exportTo(dir.path(), 7, ExportOption::pdf, messages);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("chat_7.pdf"));

        // The "-" argument sends the text to standard output. pdftotext ends each page with a form
        // feed, so splitting there gives one entry per page, and the empty piece after the last
        // one is skipped.
        const QString text = runTool(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        const QStringList pages = text.split(QChar(u'\f'), Qt::SkipEmptyParts);
        // A failed tool run also ends up here: its error text has no form feed, counts as a single
        // page, and is printed by this check.
        QVERIFY2(pages.size() >= 2, qPrintable(text.left(400)));
        QVERIFY2(pages.first().trimmed().startsWith(QStringLiteral("聊天记录")), qPrintable(pages.first().left(200)));
        // Every message once, in order, across the pages.
        qsizetype at = 0;
        for (int i = 0; i < 80; ++i) {
            // Searching starts just past the previous match, so a message that comes too early is
            // reported as missing. The number enclosed by 第 and 条 keeps message 1 from matching
            // inside message 10 or 11.
            const qsizetype found = text.indexOf(QStringLiteral("第%1条消息 message %1").arg(i), at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("message %1 missing").arg(i)));
            at = found + 1;
        }
    }

    void sameMillisecondGetsASuffixAndFailuresLeaveNoFile()
    {
        QTemporaryDir dir;
        const QList<ChatMessage> first = {message(QStringLiteral("1"), 1, QStringLiteral("first"))};
        const QList<ChatMessage> second = {message(QStringLiteral("2"), 2, QStringLiteral("second"))};
        const QString a = ChatExporter::exportTo(dir.path(), 1700000000000, ExportOption::txt, first);
        const QString b = ChatExporter::exportTo(dir.path(), 1700000000000, ExportOption::txt, second);
        // The second export with the same number must not replace the first: it takes "_1" before
        // the extension. The plain name is listed first because "." sorts before "_".
        QCOMPARE(filesIn(dir.path()), QStringList({"chat_1700000000000.txt", "chat_1700000000000_1.txt"}));
        QCOMPARE(QFileInfo(a).fileName(), QStringLiteral("chat_1700000000000.txt"));
        QFile fa(a), fb(b);
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        QCOMPARE(fa.readAll(), QByteArray("first\n\n"));
        QCOMPARE(fb.readAll(), QByteArray("second\n\n"));

        const QString missing = dir.filePath(QStringLiteral("no/such/folder"));
        QVERIFY_THROWS_EXCEPTION(ExportError, ChatExporter::exportTo(missing, 1, ExportOption::txt, first));
        // The failed export must not have created the missing folder either.
        QVERIFY(!QFileInfo::exists(missing));
    }

    // Links at the next free names, dangling or not: the export moves on to a free name
    // and never writes through a link.
    void linksAtTheNameAreNeverWrittenThrough()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("victim.txt"));
        // QFileInfo::exists follows links and answers false for a dangling one, so a name check
        // built on it would take chat_5.txt for free, and writing there would create victim.txt in
        // the other folder.
        QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("chat_5.txt"))));  // dangling
        QFile existing(outside.filePath(QStringLiteral("kept.txt")));
        QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("kept") == 4);
        existing.close();
        // The second link has a real target, where writing through would replace the content
        // "kept". With chat_5.txt and chat_5_1.txt both taken, the export has to end up at
        // chat_5_2.txt.
        QVERIFY(QFile::link(existing.fileName(), dir.filePath(QStringLiteral("chat_5_1.txt"))));

        const QString path =
            ChatExporter::exportTo(dir.path(), 5, ExportOption::txt, {message(QStringLiteral("1"), 1, QStringLiteral("x"))});
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("chat_5_2.txt"));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("kept"));
    }

    void barShowsOnlyInShareModeAndTakesOnlyItsPanel()
    {
        SharePage p;
        QVERIFY(!p.view->isVisible());
        p.cubit.toggleShare();
        QVERIFY(p.view->isVisible());
        QCOMPARE(p.view->panelRect(), QRect(0, p.page->height() - ChatShareView::kPanelHeight, p.page->width(),
                                            ChatShareView::kPanelHeight));
        // Qt delivers no mouse events to a widget outside its mask. The view covers the whole
        // page, so the mask has to leave out the area above the panel for clicks on messages to
        // reach the page.
        QVERIFY(p.view->mask().contains(QPoint(10, p.page->height() - 10)));
        QVERIFY(!p.view->mask().contains(QPoint(10, 10)));
        // A 100 by 100 square centred on the page: for a page of 480 by 640 its corner is at (190,
        // 270).
        QCOMPARE(p.view->shareOrigin(), QRect((p.page->width() - 100) / 2, (p.page->height() - 100) / 2, 100, 100));
        p.cubit.closeShare();
        QVERIFY(!p.view->isVisible());
    }

    void copyPutsTimeOrderedTextOnTheClipboardAndLeaves_data()
    {
        QTest::addColumn<bool>("withMessages");
        QTest::newRow("ticked") << true;
        QTest::newRow("nothing ticked") << false;
    }
    void copyPutsTimeOrderedTextOnTheClipboardAndLeaves()
    {
        QFETCH(bool, withMessages);
        SharePage p;
        QList<ChatMessage> ticked;
        if (withMessages)
            ticked = {message(QStringLiteral("3"), 3, QStringLiteral("three")),
                      message(QStringLiteral("1"), 1, QStringLiteral("one")),
                      message(QStringLiteral("2"), 2, QStringLiteral("two"))};
        p.tick(ticked);
        // Seeding the clipboard makes the row without ticks meaningful: an empty result then shows
        // that the copy replaced the old text rather than leaving it alone. That row still leaves
        // share mode and shows the same toast.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(p.view->copyButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(),
                 withMessages ? QStringLiteral("one\n\ntwo\n\nthree\n\n") : QString());
        QVERIFY(!p.cubit.state().isShare);
        QCOMPARE(p.toasts(), QStringList({"复制成功"}));
    }

    void exportThroughTheSheetWritesSharesAndLeaves()
    {
        SharePage p;
        p.tick({message(QStringLiteral("2"), 2, QStringLiteral("later")), message(QStringLiteral("1"), 1, QStringLiteral("早"))});
        ExportMenuView *menu = p.openSheet();
        QVERIFY(menu);
        QCOMPARE(menu->selected(), ExportOption::word);
        // A spy counts only signals emitted after its creation, so it is set up before the export
        // starts. The signal carries the success flag first and the file path second.
        QSignalSpy finished(p.view, &ChatShareView::exportFinished);
        // Clicking a tile only changes the choice from the preselected Word format; the export
        // starts with the menu's own button.
        QTest::mouseClick(menu->tile(ExportOption::txt), Qt::LeftButton);
        QCOMPARE(menu->selected(), ExportOption::txt);
        QTest::mouseClick(menu->exportButton(), Qt::LeftButton);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toBool(), true);
        const QString path = finished.first().at(1).toString();
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("chat_")));
        QVERIFY(path.endsWith(QStringLiteral(".txt")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // "later" was ticked first but has the later time, so the file begins with the other
        // message.
        QCOMPARE(file.readAll(), QStringLiteral("早\n\nlater\n\n").toUtf8());
        QCOMPARE(p.sheet->shared, QStringList({path}));
        QVERIFY(!p.cubit.state().isShare);
        QCOMPARE(p.toasts(), QStringList({"导出成功"}));
        QTRY_VERIFY(!p.window->findChild<ExportMenuView *>());
    }

    void closingTheSheetExportsNothing()
    {
        SharePage p;
        p.tick({message(QStringLiteral("1"), 1, QStringLiteral("one"))});
        ExportMenuView *menu = p.openSheet();
        QVERIFY(menu);
        QTest::mouseClick(menu->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!p.window->findChild<ExportMenuView *>());
        // Gives an export started by mistake 50 ms of event loop time to leave a file, a share or
        // a toast before their absence is checked.
        QTest::qWait(50);
        QVERIFY(filesIn(p.folder.path()).isEmpty());
        QVERIFY(p.sheet->shared.isEmpty());
        QVERIFY(p.cubit.state().isShare);
        QVERIFY(p.toasts().isEmpty());
    }

    // Here fault selects what goes wrong, toastStart is the beginning of the expected toast (empty
    // when none may appear), and files is the number of files left in the export folder. A failing
    // sheet leaves the written file in place, while a cancelled save dialog leaves none.
    void failuresKeepShareModeAndNeverClaimSuccess_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toastStart");
        QTest::addColumn<int>("files");
        QTest::newRow("nothing selected") << "none" << "请先选择消息" << 0;
        QTest::newRow("folder missing") << "folder" << "导出失败: " << 0;
        QTest::newRow("share sheet fails") << "sheet" << "" << 1;
        QTest::newRow("save dialog cancelled") << "cancel" << "" << 0;
    }
    void failuresKeepShareModeAndNeverClaimSuccess()
    {
        QFETCH(QString, fault);
        QFETCH(QString, toastStart);
        QFETCH(int, files);
        SharePage p;
        p.cubit.toggleShare();
        if (fault != QStringLiteral("none"))
            p.cubit.toggleMessageSelection(message(QStringLiteral("1"), 1, QStringLiteral("one")));
        QString folder = p.folder.path();
        if (fault == QStringLiteral("folder")) {
            // The folder "gone" is never created. The file count below looks at its existing
            // parent, so it would also catch a file written there instead.
            folder = p.folder.filePath(QStringLiteral("gone"));
            p.view->setExportFolder(folder);
        }
        p.sheet->fail = fault == QStringLiteral("sheet");
        p.sheet->dismiss = fault == QStringLiteral("cancel");
        QSignalSpy finished(p.view, &ChatShareView::exportFinished);
        // Starts the export directly, without the menu. The signal is expected for every row, with
        // false as its first value, so waiting for it also covers the row that has nothing to
        // export.
        p.view->executeExport(ExportOption::pdf);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY(p.cubit.state().isShare);
        // Polls rather than comparing once, so a cancelled export may remove its file shortly
        // after the signal.
        QTRY_COMPARE(filesIn(p.folder.path()).size(), files);
        const QStringList toasts = p.toasts();
        QVERIFY(!toasts.contains(QStringLiteral("导出成功")));
        // The failures are reported in three ways. Cancelling is silent, though the one recorded
        // path shows that the file had reached the sheet. A sheet error goes to the showError hook
        // with the exception's text and no toast. The other two rows show exactly one toast.
        if (fault == QStringLiteral("cancel")) {
            // The user changed their mind: nothing to say, and the selection waits.
            QCOMPARE(p.sheet->shared.size(), 1);
            QVERIFY(toasts.isEmpty());
            QVERIFY(p.errors.isEmpty());
        } else if (toastStart.isEmpty()) {
            QVERIFY(toasts.isEmpty());
            QCOMPARE(p.errors.size(), 1);
            QVERIFY(p.errors.first().contains(QStringLiteral("no sheet")));
        } else {
            QCOMPARE(toasts.size(), 1);
            QVERIFY2(toasts.first().startsWith(toastStart), qPrintable(toasts.first()));
        }
    }
};

// QTEST_MAIN supplies a main with the QApplication that the widgets and clipboard need. The moc
// include below it is required because a Q_OBJECT class is defined in this source file rather than
// in a header.
QTEST_MAIN(ChatShareTest)
#include "chat_share_test.moc"
