// Links, downloads and documents against the loopback service: names, types and sizes
// from HEAD, progress, redirects, cancel, error statuses, and names that must not
// escape their folder or replace a file.
#include "app/core/services/download/document_service.h"
#include "app/core/services/download/download_service.h"
#include "app/core/services/download/plain_http.h"
#include "app/core/services/download/safe_file_name.h"
#include "app/core/services/download/share_sheet.h"
#include "app/core/utils/clock.h"
#include "fakeservice/fake_service.h"
#include "tests/shell/shell_support.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace app;
using fakeservice::Response;

namespace {

// Gives the marker "<missing>" when the file can't be opened, so a file that was never saved
// differs from one saved empty. The 204 case in errorStatusesFailAndLeaveNothing() compares with
// an empty QByteArray and depends on this.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Lists hidden files too, so a partial file left under a dotted name would break the comparisons.
// Folders are left out, which is why the list for root can be empty although root contains "docs".
// Sorting by name gives a fixed order to compare with.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A share sheet that records what it was given, or fails.
class RecordingSheet : public ShareSheet {
public:
    QStringList files;
    QString text;
    QString subject;
    // Makes shareFiles() throw; shareText() doesn't look at it.
    bool fail = false;

    QCoro::Task<bool> shareFiles(QStringList paths, QRect) override
    {
        // The function is a coroutine, so the exception is kept in the task and comes out where
        // the task is awaited, not at the call itself.
        if (fail)
            throw std::runtime_error("sheet broke");
        // Paths add up over calls, so a test can also see that an earlier call handed over
        // nothing.
        files << paths;
        co_return true;
    }
    QCoro::Task<> shareText(QString shared, QString title, QRect) override
    {
        text = shared;
        subject = title;
        co_return;
    }
};

}  // namespace

// Runs the download code against one fake HTTP service that lives as long as the test object,
// while routes, request log and target folder are new for each test and each data row. A test sets
// its routes, runs a task to its end through shelltest, then checks the result, the folder and,
// where it matters, the requests the service logged.
class DownloadTest : public QObject {
    Q_OBJECT

    fakeservice::FakeService service;
    // Parent of the download folder, so a file saved one level too high shows up in
    // entries(root->path()). Replacing the pointer in init() deletes the previous directory with
    // its contents.
    std::unique_ptr<QTemporaryDir> root;
    QString folder;

    // The path is appended as written, so percent escapes such as %2F reach the code under test
    // undecoded. It has to start with a slash.
    QString url(const QString &path) const { return service.baseUrl().toString() + path; }

private Q_SLOTS:
    // Qt Test runs this once before the tests and skips them if it fails, so no test has to check
    // that the service is up.
    void initTestCase() { QVERIFY(service.start()); }
    // Qt Test calls this before each test and again before each data row. Clearing the log matters
    // because several tests count requests from zero, and a new folder keeps saved names from
    // getting a number because of an earlier row.
    void init()
    {
        service.clearRoutes();
        service.clearLog();
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        folder = root->filePath(QStringLiteral("docs"));
        QVERIFY(QDir().mkpath(folder));
    }
    // Runs after failed tests as well, so the fixed time from metadataWithoutPathOrServer() can't
    // carry over into the next test.
    void cleanup() { Clock::setSource({}); }

    // Size 5 is the length of the body "hello". The rows treat type and downloadable separately: a
    // link may have an unknown type and still be downloadable, or be a PDF by its content type and
    // not be downloadable.
    void metadata_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("contentType");   // empty: HEAD is refused
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("size");              // -1: none
        QTest::addColumn<bool>("downloadable");
        const QByteArray docx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        QTest::newRow("decoded name, upper-case ending") << "/f/a%20b.PDF" << QByteArray("application/pdf")
                                                         << "a b.PDF" << int(download::FileType::pdf) << qint64(5) << true;
        QTest::newRow("word document") << "/f/r.docx" << docx << "r.docx" << int(download::FileType::document) << qint64(5) << true;
        QTest::newRow("zip archive") << "/f/x.zip" << QByteArray("application/x-zip-compressed") << "x.zip"
                                     << int(download::FileType::archive) << qint64(5) << true;
        QTest::newRow("plain text is unknown") << "/f/n.txt" << QByteArray("text/plain") << "n.txt"
                                               << int(download::FileType::unknown) << qint64(5) << true;
        QTest::newRow("type test is case-sensitive") << "/f/p.png" << QByteArray("Image/PNG") << "p.png"
                                                     << int(download::FileType::unknown) << qint64(5) << true;
        QTest::newRow("not downloadable") << "/f/page.html" << QByteArray("text/html") << "page.html"
                                          << int(download::FileType::unknown) << qint64(5) << false;
        QTest::newRow("refused HEAD keeps the name") << "/f/song.mp3" << QByteArray() << "song.mp3"
                                                     << int(download::FileType::unknown) << qint64(-1) << true;
        // Nothing follows the last slash, so the name is empty. The content type still gives pdf,
        // but a link without a name doesn't count as downloadable.
        QTest::newRow("trailing slash: empty name") << "/f/dir/" << QByteArray("application/pdf") << ""
                                                    << int(download::FileType::pdf) << qint64(5) << false;
        // The path has to be split at slashes before it is decoded. Decoding first would turn
        // a%2Fb.pdf into two segments and give "b.pdf". The name may therefore contain a slash and
        // must not be used as a file name without cleaning.
        QTest::newRow("encoded slash stays in the segment") << "/f/a%2Fb.pdf" << QByteArray("application/pdf")
                                                            << "a/b.pdf" << int(download::FileType::pdf) << qint64(5) << true;
    }
    void metadata()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(qint64, size);
        QFETCH(bool, downloadable);
        // An empty content type selects the refusal with 405. Otherwise the GET route serves the
        // HEAD request too: the log must show a single HEAD, and the size of the body is still
        // expected.
        if (contentType.isEmpty())
            service.route("HEAD", QStringLiteral("/f/*"), Response::text("no", 405));
        else
            service.route("GET", QStringLiteral("/f/*"), Response::text("hello", 200, contentType));
        service.route("GET", QStringLiteral("/f/dir/"), Response::text("hello", 200, contentType));

        DownloadService downloads(folder);
        const LinkMetadata metadata = shelltest::run(downloads.fetchLinkMetadata(url(path)));
        QCOMPARE(metadata.fileName, name);
        QCOMPARE(int(metadata.fileType), type);
        // A missing size becomes -1, the value the table uses for "none".
        QCOMPARE(metadata.fileSize.value_or(-1), size);
        QCOMPARE(metadata.isDownloadable, downloadable);
        // One request, and a HEAD: looking up a link must not fetch the body, not even as a second
        // try after the 405.
        QCOMPARE(service.requests().size(), 1);
        QCOMPARE(service.requests().at(0).method, QByteArray("HEAD"));
    }

    void metadataWithoutPathOrServer()
    {
        // The fallback name ends in the current time in milliseconds, so the clock is fixed to
        // make it predictable.
        Clock::setSource([] { return qint64(1700000000123); });
        DownloadService downloads(folder);
        // Nothing listens on port 1: the answer is the fallback, never an error.
        const LinkMetadata metadata = shelltest::run(downloads.fetchLinkMetadata(QStringLiteral("http://127.0.0.1:1")));
        QCOMPARE(metadata.fileName, QStringLiteral("downloaded_file_1700000000123"));
        QCOMPARE(metadata.fileType, download::FileType::unknown);
        QVERIFY(!metadata.fileSize);
        QCOMPARE(metadata.formattedFileSize(), QStringLiteral("未知大小"));
        QVERIFY(!metadata.isDownloadable);
    }

    // Units step by 1024 and show two decimals: 1536 / 1024 gives "1.50 KB". Zero is a special
    // case without decimals, and a negative size gives the same text as an unknown one.
    void formattedFileSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("bytes") << qint64(512) << "512.00 B";
        QTest::newRow("just below a KB") << qint64(1023) << "1023.00 B";
        QTest::newRow("1.5 KB") << qint64(1536) << "1.50 KB";
        QTest::newRow("exact MB") << qint64(1048576) << "1.00 MB";
        QTest::newRow("exact GB") << (qint64(1) << 30) << "1.00 GB";
        // TB is the largest unit, so 2^50 bytes, which is 1024 times 2^40, stays "1024.00 TB". The
        // qint64 cast is needed because shifting a plain int by 50 is undefined.
        QTest::newRow("past TB stays TB") << (qint64(1) << 50) << "1024.00 TB";
        QTest::newRow("negative") << qint64(-5) << "未知大小";
    }
    void formattedFileSize()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(DownloadService::formattedFileSize(size), text);
    }

    void downloadsWithProgress()
    {
        const QByteArray body(200000, 'x');
        service.route("GET", QStringLiteral("/files/report.pdf"), Response::text(body, 200, "application/pdf"));
        DownloadService downloads(folder);
        QList<QPair<qint64, qint64>> progress;
        const DownloadResult result = shelltest::run(downloads.downloadWithProgress(
            QStringLiteral("report.pdf"), [&](qint64 received, qint64 total) { progress.append({received, total}); },
            url(QStringLiteral("/files/report.pdf"))));
        QCOMPARE(result.status, DownloadStatus::completed);
        QCOMPARE(result.filePath, QDir(folder).filePath(QStringLiteral("report.pdf")));
        QCOMPARE(readFile(result.filePath), body);
        QVERIFY(!progress.isEmpty());
        // With a plain body and a known length, the last report has to be complete: 200000 of
        // 200000.
        QCOMPARE(progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
        // Strictly greater, so a report that repeats the previous count fails the test as well.
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY(progress.at(i).first > progress.at(i - 1).first);
        // The user's token and the service's headers never go to a file host.
        const auto request = service.lastRequest("GET", QStringLiteral("/files/report.pdf"));
        QVERIFY(request);
        QVERIFY(request->header("authorization").isEmpty());
        QVERIFY(request->header("x-device").isEmpty());
    }

    // When the final size can't be known in advance, the callback gets the received count as the
    // total too, so received never exceeds total.
    void unknownOrEncodedLengthReportsReceivedAsTotal()
    {
        const QByteArray plain(50000, 'z');
        // qCompress() puts a four-byte length in front of the zlib stream. HTTP clients don't
        // expect it, so it is cut off.
        const QByteArray zlib = qCompress(plain).mid(4);  // the "deflate" coding is a zlib stream
        Response encoded = Response::text(zlib, 200, "text/plain");
        encoded.header("Content-Encoding", "deflate");
        service.route("GET", QStringLiteral("/enc.txt"), encoded);
        Response chunked = Response::text({}, 200, "text/plain");
        // Sent in two pieces, 3000 and 4000 bytes, so the saved file must hold 7000 bytes in that
        // order.
        chunked.chunks = {{QByteArray(3000, 'a')}, {QByteArray(4000, 'b'), 20}};
        service.route("GET", QStringLiteral("/chunked.txt"), chunked);

        DownloadService downloads(folder);
        for (const auto &[path, expected] : {qMakePair(QStringLiteral("/enc.txt"), plain),
                                             qMakePair(QStringLiteral("/chunked.txt"),
                                                       QByteArray(QByteArray(3000, 'a') + QByteArray(4000, 'b')))}) {
            QList<QPair<qint64, qint64>> progress;
            const DownloadResult result = shelltest::run(downloads.downloadWithProgress(
                path.mid(1), [&](qint64 received, qint64 total) { progress.append({received, total}); }, url(path)));
            QCOMPARE(result.status, DownloadStatus::completed);
            QCOMPARE(readFile(result.filePath), expected);
            QVERIFY(!progress.isEmpty());
            // For /enc.txt the Content-Length would count compressed bytes, while progress counts
            // decoded ones up to 50000. Passing that length on as the total would let received run
            // past it.
            for (const auto &step : progress)
                QCOMPARE(step.second, step.first);
            QCOMPARE(progress.last().first, qint64(expected.size()));
        }
    }

    void followsRedirectsOnlyToWebAddresses()
    {
        service.route("GET", QStringLiteral("/files/real.txt"), Response::text("real"));
        // The Location is relative and has to be resolved against the address that was requested.
        service.route("GET", QStringLiteral("/go"), Response::text("", 302).header("Location", "/files/real.txt"));
        service.route("GET", QStringLiteral("/evil"),
                      Response::text("", 302).header("Location", "file:///etc/passwd"));
        service.route("GET", QStringLiteral("/ftp"), Response::text("", 301).header("Location", "ftp://127.0.0.1/x"));
        DownloadService downloads(folder);

        // The progress callback may be left empty.
        const DownloadResult followed = shelltest::run(downloads.downloadWithProgress(QStringLiteral("a.txt"), {}, url(QStringLiteral("/go"))));
        QCOMPARE(followed.status, DownloadStatus::completed);
        QCOMPARE(readFile(followed.filePath), QByteArray("real"));

        // Both targets leave HTTP, one for a local file and one for another protocol. The refusal
        // is an ordinary failed result with an empty path, not an exception.
        for (const QString &path : {QStringLiteral("/evil"), QStringLiteral("/ftp")}) {
            const DownloadResult refused = shelltest::run(downloads.downloadWithProgress(QStringLiteral("b.txt"), {}, url(path)));
            QCOMPARE(refused.status, DownloadStatus::failed);
            QVERIFY(refused.filePath.isEmpty());
        }
        // Just the followed download is there: the refused ones left no b.txt, not even an empty
        // one.
        QCOMPARE(entries(folder), QStringList{QStringLiteral("a.txt")});
    }

    void errorStatusesFailAndLeaveNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404 page is not the user's file") << 404;
        QTest::newRow("500") << 500;
        QTest::newRow("204 has no body but succeeds") << 204;
    }
    void errorStatusesFailAndLeaveNothing()
    {
        QFETCH(int, status);
        service.route("GET", QStringLiteral("/x.pdf"), Response::text(status == 204 ? "" : "<html>error page</html>", status));
        DownloadService downloads(folder);
        const DownloadResult result = shelltest::run(downloads.downloadWithProgress(QStringLiteral("x.pdf"), {}, url(QStringLiteral("/x.pdf"))));
        // 204 is a success status, so the download completes with an empty file. readFile() would
        // give "<missing>" if none had been created.
        if (status == 204) {
            QCOMPARE(result.status, DownloadStatus::completed);
            QCOMPARE(readFile(result.filePath), QByteArray());
            return;
        }
        QCOMPARE(result.status, DownloadStatus::failed);
        QVERIFY(result.filePath.isEmpty());
        // The status is appended to the message, as in "服务器响应错误: 404". documentDownloads() expects
        // the same text behind a prefix of its own.
        QCOMPARE(result.message, QStringLiteral("服务器响应错误: ") + QString::number(status));
        QCOMPARE(entries(folder), QStringList());
    }

    void cutShortBodyFails()
    {
        // The header announces 5000 bytes, but nine arrive before the connection breaks. Status
        // 200 alone must not count as success, and the nine bytes must not stay in the folder.
        Response truncated = Response::text("only part");
        truncated.contentLength = 5000;
        truncated.abortAfterBody = true;
        service.route("GET", QStringLiteral("/cut.bin"), truncated);
        DownloadService downloads(folder);
        const DownloadResult result = shelltest::run(downloads.downloadWithProgress(QStringLiteral("cut.bin"), {}, url(QStringLiteral("/cut.bin"))));
        QCOMPARE(result.status, DownloadStatus::failed);
        QCOMPARE(entries(folder), QStringList());
    }

    // Cancels at two moments, before an answer and in the middle of a body. Both have to end as
    // cancelled rather than failed, with no path and no file left.
    void cancel()
    {
        // Before any byte: the request stalls.
        Response stall;
        stall.stall = true;
        service.route("GET", QStringLiteral("/slow.zip"), stall);
        // Mid-body: one chunk, then the connection stays open.
        Response partial = Response::text({}, 200, "application/zip");
        partial.chunks = {{QByteArray(1000, 'p')}};
        partial.stall = true;
        service.route("GET", QStringLiteral("/half.zip"), partial);

        for (const QString &path : {QStringLiteral("/slow.zip"), QStringLiteral("/half.zip")}) {
            DownloadService downloads(folder);
            const bool midBody = path == QLatin1String("/half.zip");
            // Result and flag are shared with the collecting side, so they stay valid even if a
            // failed check leaves the loop early.
            auto result = std::make_shared<std::optional<DownloadResult>>();
            auto done = std::make_shared<bool>(false);
            // Started without waiting for its end, since neither route ever finishes by itself and
            // the test has to go on in order to cancel.
            shelltest::collect(downloads.downloadWithProgress(
                                   path.mid(1),
                                   [&downloads, midBody](qint64, qint64) {
                                       // Cancels from inside the progress callback, so
                                       // cancelDownload() has to cope with being called while the
                                       // transfer is still reporting.
                                       if (midBody)
                                           downloads.cancelDownload();
                                   },
                                   url(path)),
                               result, done);
            if (!midBody) {
                // Waits until the service has logged the request. Cancelling sooner could end the
                // download before anything was sent, which is a different case.
                QTRY_COMPARE(service.count("GET", path), 1);
                downloads.cancelDownload();
            }
            QTRY_VERIFY(*done);
            QCOMPARE((*result)->status, DownloadStatus::cancelled);
            QVERIFY((*result)->filePath.isEmpty());
            QCOMPARE(entries(folder), QStringList());
            downloads.cancelDownload();  // idle: nothing happens
        }
    }

    // Calls PlainHttp directly in order to pass short limits. /silent never answers. /trickle
    // sends a first piece and then stops, so the receive limit must also cover gaps inside a body,
    // not just the wait for the headers.
    void timeOutsEndAStalledTransfer()
    {
        Response silent;
        silent.stall = true;
        service.route("GET", QStringLiteral("/silent"), silent);
        Response trickle = Response::text({}, 200, "text/plain");
        trickle.chunks = {{QByteArray("first")}};
        trickle.stall = true;
        service.route("GET", QStringLiteral("/trickle"), trickle);

        PlainOptions options;
        options.connectTimeout = std::chrono::milliseconds(200);
        options.receiveTimeout = std::chrono::milliseconds(200);
        for (const QString &path : {QStringLiteral("/silent"), QStringLiteral("/trickle")}) {
            const PlainAnswer answer = shelltest::run(PlainHttp::get(QUrl(url(path)), options));
            QCOMPARE(answer.failure, PlainAnswer::Failure::timeout);
            QCOMPARE(answer.message(), QStringLiteral("网络超时，请检查网络连接"));
        }
    }

    // An exception from the caller's callback must not escape from the task. It becomes a failed
    // result with the exception's text after the prefix, and the data received so far is removed.
    void progressCallbackErrorFailsTheDownload()
    {
        service.route("GET", QStringLiteral("/p.txt"), Response::text("abc"));
        DownloadService downloads(folder);
        const DownloadResult result = shelltest::run(downloads.downloadWithProgress(
            QStringLiteral("p.txt"), [](qint64, qint64) { throw std::runtime_error("callback broke"); },
            url(QStringLiteral("/p.txt"))));
        QCOMPARE(result.status, DownloadStatus::failed);
        QCOMPARE(result.message, QStringLiteral("下载失败: callback broke"));
        QCOMPARE(entries(folder), QStringList());
    }

    void namesStayInTheFolderAndNeverReplace()
    {
        service.route("GET", QStringLiteral("/dl/*"), Response::text("payload"));
        // %5C is a backslash, so to the URL this is a single segment, but once decoded it reads as
        // a Windows path.
        const QString hostileUrl = url(QStringLiteral("/dl/..%5C..%5Cevil.exe"));
        const QString hostileName = DownloadService::fileNameFromUrl(hostileUrl);
        // fileNameFromUrl() decodes but doesn't clean. Removing the folder parts is left to the
        // download, so other users of this name have to clean it themselves.
        QCOMPARE(hostileName, QStringLiteral("..\\..\\evil.exe"));
        // Takes the name in advance, so the first download has to move to "evil (1).exe" and the
        // second to "evil (2).exe", with the user's content untouched.
        QFile existing(QDir(folder).filePath(QStringLiteral("evil.exe")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
        existing.close();

        DownloadService downloads(folder);
        const DownloadResult first = shelltest::run(downloads.downloadWithProgress(hostileName, {}, hostileUrl));
        QCOMPARE(first.status, DownloadStatus::completed);
        QCOMPARE(first.filePath, QDir(folder).filePath(QStringLiteral("evil (1).exe")));
        // The same attempt with forward slashes: both kinds of separator count, and just the last
        // part is kept.
        const DownloadResult second = shelltest::run(downloads.downloadWithProgress(QStringLiteral("../../evil.exe"), {}, hostileUrl));
        QCOMPARE(second.filePath, QDir(folder).filePath(QStringLiteral("evil (2).exe")));
        QCOMPARE(readFile(existing.fileName()), QByteArray("mine"));
        // Here the forbidden characters are replaced one for one instead of being cut off, so
        // "a:b?.txt" becomes "a_b_.txt".
        const DownloadResult windowsName = shelltest::run(downloads.downloadWithProgress(QStringLiteral("a:b?.txt"), {}, hostileUrl));
        QCOMPARE(windowsName.filePath, QDir(folder).filePath(QStringLiteral("a_b_.txt")));

        // None of these has a usable last part: "dir/" ends in an empty one, and the dots name
        // folders. The download must fail and not make up a name.
        for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("dir/")}) {
            const DownloadResult refused = shelltest::run(downloads.downloadWithProgress(bad, {}, hostileUrl));
            QCOMPARE(refused.status, DownloadStatus::failed);
        }
        QCOMPARE(entries(folder), (QStringList{QStringLiteral("a_b_.txt"), QStringLiteral("evil (1).exe"),
                                               QStringLiteral("evil (2).exe"), QStringLiteral("evil.exe")}));
        // The "docs" folder itself isn't listed, so an entry here would be a file that got out of
        // it.
        QCOMPARE(entries(root->path()), QStringList());
    }

    // Long names are cut to at most 255 bytes of UTF-8, counted in bytes and not characters. With
    // ".pdf" taking 4 bytes, 251 are left for the letters.
    void hostileNames_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");  // "<N bytes>.ext": that long in UTF-8, ending so
        const QString longAscii = QString(300, QLatin1Char('a'));
        const QString longChinese = QString(120, QChar(0x6587));  // 3 bytes each
        const QString longEmoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(80);  // 4 bytes each
        QTest::newRow("long, extension kept") << longAscii + ".pdf" << QString(251, QLatin1Char('a')) + ".pdf";
        // ".docx" leaves 250 bytes. 83 characters of 3 bytes take 249, and the one byte left over
        // stays unused because a character must not be split.
        QTest::newRow("long Chinese cut on a character") << longChinese + ".docx" << QString(83, QChar(0x6587)) + ".docx";
        // ".txt" leaves 251 bytes, enough for 62 emoji of 4 bytes. In a QString each emoji is a
        // surrogate pair, so the cut must not fall between its two halves either.
        QTest::newRow("long emoji never split") << longEmoji + ".txt" << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(62) + ".txt";
        QTest::newRow("long, no extension") << longAscii << QString(255, QLatin1Char('a'));
        // An ending this long can't be kept whole, so the name is cut like one without an
        // extension: 2 + 253 = 255 bytes.
        QTest::newRow("long extension cut with the name") << "a." + longAscii << "a." + QString(253, QLatin1Char('a'));
        // ".p" leaves 253 bytes, so the 252 letters and the "e" would just fit, but its two-byte
        // accent would not. Both go, because cutting between them would change the character.
        QTest::newRow("mark stays with its base")
            << QString(252, QLatin1Char('a')) + QString::fromUtf8("e\u0301") + ".p" << QString(252, QLatin1Char('a')) + ".p";
        QTest::newRow("right-to-left override") << QString::fromUtf8("invoice\u202Efdp.exe") << "invoicefdp.exe";
        QTest::newRow("every embedding control")
            << QString::fromUtf8("a\u202Ab\u202Bc\u202Cd\u202De\u202Ef\u2066g\u2067h\u2068i\u2069.txt") << "abcdefghi.txt";
        // Device names get an underscore in front, whatever their case, and otherwise keep their
        // spelling.
        QTest::newRow("CON") << "CON" << "_CON";
        QTest::newRow("con with an extension") << "con.txt" << "_con.txt";
        // The part before the first dot decides, not the part before the last one, which would be
        // "NUL.tar" and pass as harmless.
        QTest::newRow("NUL with two extensions") << "NUL.tar.gz" << "_NUL.tar.gz";
        // The space before the dot is ignored in the comparison but kept in the result.
        QTest::newRow("AUX spaced") << "AUX .txt" << "_AUX .txt";
        QTest::newRow("COM0") << "COM0.log" << "_COM0.log";
        QTest::newRow("LPT9") << "lpt9" << "_lpt9";
        // Superscript digits count like plain ones after COM and LPT.
        QTest::newRow("COM superscript one") << QString::fromUtf8("COM\u00B9.txt") << QString::fromUtf8("_COM\u00B9.txt");
        QTest::newRow("LPT superscript three") << QString::fromUtf8("LPT\u00B3") << QString::fromUtf8("_LPT\u00B3");
        // Just a single digit makes a device, and the whole part has to match. A prefix test would
        // wrongly change this name and CONSOLE.
        QTest::newRow("COM10 is a name") << "COM10.txt" << "COM10.txt";
        QTest::newRow("CONSOLE is a name") << "CONSOLE.txt" << "CONSOLE.txt";
        QTest::newRow("bidi hiding a device") << QString::fromUtf8("C\u202EON.txt") << "_CON.txt";
    }

    // Hostile service-given names: too long for the file system, dressed up by bidirectional
    // controls, or naming a Windows device.
    void hostileNames()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QCOMPARE(SafeFileName::baseName(given), expected);
        // Checks the table itself: an expected name over the limit would be a mistake in the row.
        QVERIFY(expected.toUtf8().size() <= 255);

        // The names are saved, also when a numbered one has to be found.
        const QString first = SafeFileName::reserve(folder, given);
        QCOMPARE(QFileInfo(first).fileName(), expected);
        const QString second = SafeFileName::reserve(folder, given);
        QVERIFY2(!second.isEmpty(), qPrintable(given));
        // The number needs room too. A name of 251 letters and ".pdf" already fills 255 bytes, so
        // " (1)" fits only if the letters are cut by four more.
        QVERIFY(QFileInfo(second).fileName().toUtf8().size() <= 255);
        QVERIFY(QFileInfo(second).fileName().contains(QStringLiteral(" (1)")));
    }

    void deniedPermissionFails()
    {
        ShellHooks saved = ShellHooks::current();
        ShellHooks::current().requestStoragePermission = []() -> QCoro::Task<bool> { co_return false; };
        DownloadService downloads(folder);
        const DownloadResult result = shelltest::run(downloads.downloadWithProgress(QStringLiteral("a.txt"), {}, url(QStringLiteral("/a.txt"))));
        // Put back before the checks, because a failed QCOMPARE leaves the function at once and
        // the refusal would then stay on for later tests.
        ShellHooks::current() = saved;
        QCOMPARE(result.status, DownloadStatus::failed);
        // Permission is asked for before the network is used, so a refusal costs no request.
        QCOMPARE(service.requests().size(), 0);
    }

    void shareFileAndCopyLink()
    {
        auto sheet = std::make_shared<RecordingSheet>();
        ShareSheet::setCurrent(sheet);
        shelltest::ToastRecorder toasts;
        DownloadService downloads(folder);

        // A missing file gives an error message and doesn't reach the sheet: the later check finds
        // just chat.docx in its list.
        shelltest::runVoid(downloads.shareFile(QDir(folder).filePath(QStringLiteral("none.pdf")), QRect()));
        QCOMPARE(toasts.errors, QStringList{QStringLiteral("文件不存在")});

        const QString path = QDir(folder).filePath(QStringLiteral("chat.docx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An empty file is enough, because sharing asks for an existing file and not for content.
        file.close();
        shelltest::runVoid(downloads.shareFile(path, QRect(1, 2, 3, 4)));
        QCOMPARE(sheet->files, QStringList{path});
        // An exception from the sheet has to end as an error message with its text, not reach the
        // caller of shareFile().
        sheet->fail = true;
        shelltest::runVoid(downloads.shareFile(path, QRect()));
        QCOMPARE(toasts.errors.last(), QStringLiteral("分享失败: sheet broke"));

        DownloadService::copyLink(QStringLiteral("https://files.example/a.pdf"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://files.example/a.pdf"));
        QCOMPARE(toasts.successes, QStringList{QStringLiteral("链接已复制到剪贴板")});
        ShareSheet::setCurrent(nullptr);
    }

    void documentNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // The last segment of the link has a dot, so it is used as the name and the title is
        // ignored.
        QTest::newRow("name from the link") << "发票" << "/inv/invoice_01.pdf" << "invoice_01.pdf";
        // "download" has no dot, so the cleaned title with ".pdf" is used. The query isn't part of
        // the segment. The space and the slash each become an underscore.
        QTest::newRow("no dot: cleaned title") << "发票 2024/05" << "/inv/download?id=3" << "发票_2024_05.pdf";
        // A whole run of white space becomes one underscore, unlike forbidden characters, which
        // are replaced one by one.
        QTest::newRow("runs of white space") << "a  \t b" << "/inv/download" << "a_b.pdf";
        QTest::newRow("forbidden characters") << "a<b>c:d\"e|f?g*h\\i" << "/inv/x" << "a_b_c_d_e_f_g_h_i.pdf";
    }
    void documentNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(DocumentService::fileNameFor(title, url(path)), name);
    }

    void documentDownloads()
    {
        service.route("GET", QStringLiteral("/inv/invoice_01.pdf"), Response::text("%PDF-1", 200, "application/pdf"));
        // Registered without a query, yet it also serves the later request for /inv/download?id=3.
        service.route("GET", QStringLiteral("/inv/download"), Response::text("%PDF-2", 200, "application/pdf"));
        service.route("GET", QStringLiteral("/inv/gone.pdf"), Response::text("missing", 404));
        DocumentService documents(folder);

        const DocumentDownloadResult saved = shelltest::run(documents.downloadDocument(QStringLiteral("发票"), url(QStringLiteral("/inv/invoice_01.pdf"))));
        const QString target = QDir(folder).filePath(QStringLiteral("invoice_01.pdf"));
        QVERIFY(saved.success);
        QCOMPARE(saved.message, QStringLiteral("下载成功！\n文件名：invoice_01.pdf\n路径：") + target);
        QCOMPARE(saved.filePath.value_or(QString()), target);
        QCOMPARE(readFile(target), QByteArray("%PDF-1"));

        // Again: the first file is kept.
        const DocumentDownloadResult again = shelltest::run(documents.downloadDocument(QStringLiteral("发票"), url(QStringLiteral("/inv/invoice_01.pdf"))));
        QCOMPARE(again.filePath.value_or(QString()), QDir(folder).filePath(QStringLiteral("invoice_01 (1).pdf")));

        const DocumentDownloadResult titled = shelltest::run(documents.downloadDocument(QStringLiteral("发票 2024/05"), url(QStringLiteral("/inv/download?id=3"))));
        QCOMPARE(titled.filePath.value_or(QString()), QDir(folder).filePath(QStringLiteral("发票_2024_05.pdf")));

        const DocumentDownloadResult missing = shelltest::run(documents.downloadDocument(QStringLiteral("x"), url(QStringLiteral("/inv/gone.pdf"))));
        QVERIFY(!missing.success);
        // Two prefixes: the document service puts its own in front of the message that came from
        // the download.
        QCOMPARE(missing.message, QStringLiteral("网络错误: 服务器响应错误: 404"));
        QVERIFY(!missing.filePath);
        QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("gone.pdf"))));

        const DocumentDownloadResult hostile = shelltest::run(documents.downloadDocument(QStringLiteral("t"), url(QStringLiteral("/inv/..%2F..%2Fx.pdf"))));
        // Either outcome is accepted, failure or a file directly in the folder. The path is read
        // only after success, since it is empty on failure, as the 404 case above shows.
        QVERIFY(!hostile.success || QFileInfo(*hostile.filePath).absolutePath() == QDir(folder).absolutePath());
        QCOMPARE(entries(root->path()), QStringList());
    }
};

// Returns 0 when the tests pass. No application object is created here, so the caller needs to
// have one, and a QGuiApplication at least, because shareFileAndCopyLink() reads the clipboard.
int runDownloadTest(int argc, char **argv)
{
    DownloadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "download_test.moc"
