/*
 * Exercises the chat upload queue against a fake service on the loopback address. Before a test
 * function a new queue is built over a real repository and HTTP client, and its change signal
 * appends a copy of the state to a shared list. The tests then check both ends of an upload: the
 * sequence of published states, and the request the service logged. Uploads go on in the event
 * loop, so results are awaited, and silence after a removal or close is shown by waiting longer
 * than the service takes to answer.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "tests/dialogue/dialogue_support.h"

using namespace app;
using dialoguetest::finish;

class ChatUploadCubitTest : public QObject {
    Q_OBJECT
private:
    fakeservice::FakeService service;
    QTemporaryDir dir;
    std::unique_ptr<ChatUploadCubit> queue;
    QList<ChatUploadState> states;

    // Writes a file of the given length filled with 'x' and returns its path. Opening with
    // WriteOnly truncates, so a name used twice, as slow.png is, starts afresh.
    QString file(const QString &name, qsizetype bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(bytes, 'x'));
        return path;
    }

    // Null unless exactly one task is queued, which is why the waits test the pointer before
    // reading through it.
    const UploadTask *only() const { return queue->state().tasks.size() == 1 ? &queue->state().tasks.first() : nullptr; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        fakeservice::samples::registerAll(service);
        QVERIFY(dir.isValid());
    }

    void init()
    {
        // The service outlives the single test, so its log is emptied here; lastRequest then finds
        // a request of the running test.
        service.clearLog();
        states.clear();
        queue = std::make_unique<ChatUploadCubit>("av", dialoguetest::chatRepository(service));
        connect(queue.get(), &StateHolder::changed, this, [this] { states << queue->state(); });
    }

    void cleanup() { queue.reset(); }

    void sizesAndKinds()
    {
        // Below 1024 the plain byte count shows; from there one decimal of the larger unit, as
        // 1536 / 1024 gives "1.5 KB".
        const QList<QPair<qint64, QString>> sizes = {
            {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}};
        for (const auto &[bytes, text] : sizes)
            QCOMPARE(formatFileSize(bytes), text);
        // The kind comes from the text after the last dot, whatever its case: "x.tar.gz" is judged
        // by "gz" and is "other". A name without a dot is judged whole, so "png" counts as an
        // image.
        const QList<QPair<QString, QString>> kinds = {{"a.PDF", "document"}, {"b.MKV", "media"}, {"c.webp", "image"},
                                                      {"png", "image"},       {"notes", "other"}, {"x.tar.gz", "other"}};
        for (const auto &[name, kind] : kinds)
            QCOMPARE(fileKindOf(name), kind);

        FileUploadData bare;
        const UploadFileInfo info = UploadFileInfo::fromFileUploadData(bare);
        QCOMPARE(info.id, QString("unknown"));
        QCOMPARE(info.fileName, QString("未知文件"));
        QCOMPARE(info.fileType, QString("unknown"));
        QCOMPARE(info.fileSize, QString("0 B"));
    }

    // Waiting, uploading with rising progress, then success with the service's file id.
    void uploadWithProgress()
    {
        // finish reports that the coroutine ended, even by an exception it swallows. Success
        // therefore has to be read from the task's status.
        QVERIFY(finish(queue->addFile(file("report.pdf", 3 * 1024 * 1024))));
        QTRY_VERIFY(only() && only()->status == UploadStatus::success);
        const UploadTask task = *only();
        QCOMPARE(task.fileName, QString("report.pdf"));
        QCOMPARE(task.fileKind, QString("document"));
        QCOMPARE(task.fileSize, QString("3.0 MB"));
        QCOMPARE(task.progress, 1.0);
        QVERIFY(task.fileInfo && task.fileInfo->id.startsWith("file-"));
        QCOMPARE(queue->state().uploadedFiles, QList<UploadFileInfo>{*task.fileInfo});
        QVERIFY(!queue->state().hasUnfinishedTasks);

        // The first published state shows the task still waiting, before any progress.
        QCOMPARE(states.first().tasks.first().status, UploadStatus::waiting);
        QVERIFY(states.first().hasUnfinishedTasks);
        double last = 0;
        bool sawUploading = false;
        for (const ChatUploadState &s : states) {
            const UploadTask &t = s.tasks.first();
            if (t.status != UploadStatus::uploading)
                continue;
            sawUploading = true;
            QVERIFY(s.hasUploadingTasks);
            // Equal neighbours are allowed, since a state may be published without the progress
            // having moved.
            QVERIFY(t.progress >= last);
            last = t.progress;
        }
        QVERIFY(sawUploading);
        const auto request = service.lastRequest("POST", "/api/v2/av/ai/chat/dialogue/uploadFile");
        QVERIFY(request && request->parts.size() == 1);
        QCOMPARE(request->parts.first().data.size(), 3 * 1024 * 1024);
    }

    // A refused upload fails with the service's text and progress 0; a retry succeeds;
    // retrying a finished or unknown task changes nothing.
    void failureAndRetry()
    {
        QVERIFY(finish(queue->addFile(file("flaky.txt", 10))));
        QTRY_VERIFY(only() && only()->status == UploadStatus::failed);
        QCOMPARE(only()->errorMessage, std::optional<QString>("存储已满"));
        QCOMPARE(only()->progress, 0.0);
        QVERIFY(queue->state().hasUnfinishedTasks);
        QVERIFY(queue->state().uploadedFiles.isEmpty());

        // The id is copied before the retry, because the retry publishes new states and the task
        // is read again from those.
        const QString id = only()->id;
        QVERIFY(finish(queue->retryUpload(id)));
        QCOMPARE(only()->status, UploadStatus::success);
        QCOMPARE(only()->errorMessage, std::nullopt);
        QCOMPARE(queue->state().uploadedFiles.size(), 1);

        // A whole-state snapshot shows that neither the finished id nor the unknown one alters
        // anything, the error text included.
        const ChatUploadState before = queue->state();
        QVERIFY(finish(queue->retryUpload(id)));
        QVERIFY(finish(queue->retryUpload("nope")));
        QCOMPARE(queue->state(), before);
        QVERIFY(!queue->removeTask("nope"));
        QCOMPARE(queue->state(), before);
    }

    // A removed or cleared upload is aborted; its late success never joins the queue.
    void removalDuringUpload()
    {
        for (bool clearAll : {false, true}) {
            states.clear();
            QVERIFY(finish(queue->addFile(file("slow.png", 100))));
            QTRY_VERIFY(only() && only()->status == UploadStatus::uploading);
            if (clearAll)
                queue->clearAllTasks();
            else
                QVERIFY(queue->removeTask(only()->id));
            QVERIFY(queue->state().tasks.isEmpty());
            // Counted after the removal has published its own state, so a later increase could
            // come from the aborted upload alone.
            const qsizetype published = states.size();
            QTest::qWait(800);  // the service answers after 500 ms
            QCOMPARE(states.size(), published);
            QVERIFY(queue->state().uploadedFiles.isEmpty());
        }
    }

    // Removing a finished task takes its file out too; a resource keeps the service's id.
    void resourcesAndRemoval()
    {
        queue->addUploadedResource("res-42", "手册.pdf", "1.0 MB", "pdf", "https://files.example/m.pdf", true);
        QVERIFY(finish(queue->addFile(file("a.png", 10))));
        QTRY_COMPARE(queue->state().uploadedFiles.size(), 2);
        const UploadTask resource = queue->state().tasks.first();
        QCOMPARE(resource.status, UploadStatus::success);
        QCOMPARE(resource.filePath, QString());
        // The kind is the "pdf" handed in; fileKindOf would have given "document", as a.PDF does
        // above.
        QCOMPARE(resource.fileKind, QString("pdf"));
        QCOMPARE(resource.fileInfo->id, QString("res-42"));
        QVERIFY(resource.fileInfo->isResource);

        QVERIFY(queue->removeTask(resource.id));
        QCOMPARE(queue->state().tasks.size(), 1);
        QCOMPARE(queue->state().uploadedFiles.size(), 1);
        QVERIFY(queue->state().uploadedFiles.first().id.startsWith("file-"));
    }

    // Closing aborts uploads in flight; nothing is published afterwards.
    void closeAbortsUploads()
    {
        QVERIFY(finish(queue->addFile(file("slow2.png", 10))));
        QTRY_VERIFY(only() && only()->status == UploadStatus::uploading);
        queue->close();
        // Taken after close, so a state that closing itself publishes is not held against it.
        const qsizetype published = states.size();
        QTest::qWait(700);
        QCOMPARE(states.size(), published);
    }

    void tempFileFromBytes()
    {
        const QString path = ChatUploadCubit::createTempFileFromBytes("abc", "../../evil.txt");
        QVERIFY(!path.isEmpty());
        // The directory parts of the given name are dropped and a prefix ending in "_" is put
        // before the rest: "../../evil.txt" ends as "_evil.txt" directly in the temp directory.
        QVERIFY(path.endsWith("_evil.txt"));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("abc"));
        f.remove();
    }
};

// Lets the test program create the object without seeing the class, which is declared in this
// source file.
QObject *makeChatUploadCubitTest() { return new ChatUploadCubitTest; }

#include "chat_upload_cubit_test.moc"
