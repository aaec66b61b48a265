// Sharing an avatar: the slug, the link, the thumbnail brought under 32768 bytes
// (including a picture no scaling can bring there), and the card sent to the SDK.
#include "app/core/config/app_settings.h"
#include "app/core/services/download/share_sheet.h"
#include "app/core/services/share/share_helper.h"
#include "app/core/services/wechat/wx_service.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/utils/qt_translations.h"
#include "fakeservice/fake_service.h"
#include "tests/shell/fake_we_chat_sdk.h"
#include "tests/shell/shell_support.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace app;
using fakeservice::Response;

namespace {

// Writes the image into memory in the named Qt format, so a test can use the bytes as a downloaded
// file. BMP output is not compressed, which makes its size easy to predict.
QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage solid(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The fixed seed gives the same pixels on every run. Random values hardly compress, so the encoded
// size follows the pixel count: three random bytes a pixel in RGB32, four in ARGB32, where alpha
// is random too.
QImage noise(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate());
    }
    return image;
}

// Looks for a file dialog among the top-level widgets and skips hidden ones, so a dialog that has
// closed but still exists is not taken for the next one. Null means none is open yet, which lets
// callers poll.
QFileDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Decodes the bytes to learn the picture's real size; bytes that are no picture give 0 x 0.
QSize sizeOf(const QByteArray &bytes)
{
    return QImage::fromData(bytes).size();
}

// Keeps the last text and title handed to the share sheet, so a test can read them afterwards
// instead of opening a system sheet.
class TextSheet : public ShareSheet {
public:
    QString text;
    QString subject;
    QCoro::Task<bool> shareFiles(QStringList, QRect) override { co_return true; }
    QCoro::Task<> shareText(QString shared, QString title, QRect) override
    {
        text = shared;
        subject = title;
        co_return;
    }
};

}  // namespace

// Each test gets a fresh fake SDK and an empty request log, while the HTTP service runs for the
// whole suite. The code under test is reached through process-wide state (the WXService instance,
// the thumbnail loader, the current share sheet, the settings), so whatever a test changes there
// has to be replaced or put back.
class ShareTest : public QObject {
    Q_OBJECT

    fakeservice::FakeService service;
    // Shared with the WXService instance, so a test can change the scripted answers and read the
    // recorded calls while the service uses the same object.
    std::shared_ptr<shelltest::FakeWeChatSdk> sdk;
    // The default thumbnail in these tests. Plain 8 x 8 pixels stay far under the limit, so tests
    // can compare it byte for byte.
    QByteArray smallPng = encode(solid(8, 8, Qt::blue), "PNG");

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        // Set before the reload, which is what makes the settings pick it up. The host ends in a
        // slash, and the expected links have just that one before the slug.
        qputenv("MIRELO_WEB_HOST", "https://share.example/");
        AppSettings::reload();
    }
    void init()
    {
        service.clearRoutes();
        service.clearLog();
        sdk = std::make_shared<shelltest::FakeWeChatSdk>();
        WXService::instance()->setSdk(sdk);
        ShareHelper::setDefaultThumbnailLoader([this] { return smallPng; });
    }
    // The other suites share this process, so the fake SDK, the loader and the host must not
    // outlive this one. The variable is removed before the reload, or the settings would read it
    // again.
    void cleanupTestCase()
    {
        WXService::instance()->setSdk(std::make_shared<DesktopWeChatSdk>());
        ShareHelper::setDefaultThumbnailLoader({});
        qunsetenv("MIRELO_WEB_HOST");
        AppSettings::reload();
    }

    // Chinese characters become pinyin without tones, run together; ASCII letters are lowercased,
    // digits stay, and spaces, punctuation and other letters go. "AI 助手 2" is ai + zhu + shou + 2,
    // and a name with nothing usable gives an empty slug.
    void slug_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("slug");
        QTest::newRow("Chinese") << QString::fromUtf8("小明") << "xiaoming";
        QTest::newRow("mixed") << QString::fromUtf8("Tom的分身") << "tomdefenshen";
        QTest::newRow("traditional first made simplified") << QString::fromUtf8("張三") << "zhangsan";
        QTest::newRow("punctuation only") << QString::fromUtf8("！？…") << "";
        QTest::newRow("digits and case") << QString::fromUtf8("AI 助手 2") << "aizhushou2";
        QTest::newRow("other scripts are dropped, not transliterated") << QString::fromUtf8("café") << "caf";
    }
    void slug()
    {
        QFETCH(QString, name);
        QFETCH(QString, slug);
        QCOMPARE(ShareHelper::slug(name), slug);
    }

    // The link is host, slug, slash, code. An empty part leaves its slash in place: "!!" has no
    // slug and gives "//A1", and a missing code gives "tom/".
    void shareUrl()
    {
        QCOMPARE(ShareHelper::generateShareUrl(QString::fromUtf8("小明"), QStringLiteral("A1")),
                 QStringLiteral("https://share.example/xiaoming/A1"));
        QCOMPARE(ShareHelper::generateShareUrl(QStringLiteral("!!"), QStringLiteral("A1")),
                 QStringLiteral("https://share.example//A1"));
        QCOMPARE(ShareHelper::generateShareUrl(QStringLiteral("Tom"), QString()), QStringLiteral("https://share.example/tom/"));
    }

    void systemShareAndCopy()
    {
        auto sheet = std::make_shared<TextSheet>();
        ShareSheet::setCurrent(sheet);
        shelltest::runVoid(ShareHelper::systemShare(QString::fromUtf8("小明"), QStringLiteral("A1")));
        QCOMPARE(sheet->text, QStringLiteral("https://share.example/xiaoming/A1"));
        QCOMPARE(sheet->subject, QString::fromUtf8("小明 | Mirelo"));
        // Takes the recording sheet out of the global slot, so later shares do not end up in it.
        ShareSheet::setCurrent(nullptr);

        ShareHelper::copyLink(QStringLiteral("Tom"), QStringLiteral("B2"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://share.example/tom/B2"));
    }

    void fitsThumbnails()
    {
        // At the limit: untouched, whatever it is.
        const QByteArray atLimit(ShareHelper::kThumbnailLimit, 'a');
        // The limit is inclusive: exactly kThumbnailLimit bytes pass through without being
        // decoded, so even bytes that are no picture are accepted.
        QCOMPARE(ShareHelper::fitThumbnail(atLimit), std::optional<QByteArray>(atLimit));
        // One byte over and not a picture: unchanged, as the decoder gives nothing.
        const QByteArray overLimit(ShareHelper::kThumbnailLimit + 1, 'a');
        QCOMPARE(ShareHelper::fitThumbnail(overLimit), std::optional<QByteArray>(overLimit));

        // A big plain picture: 200 x 200 fits.
        QImage plain(600, 400, QImage::Format_RGB32);
        plain.fill(Qt::darkCyan);
        // At three bytes a pixel or more, 600 x 400 comes to at least 720000 bytes, far over the
        // limit of 32768.
        const QByteArray bmp = encode(plain, "BMP");
        QVERIFY(bmp.size() > ShareHelper::kThumbnailLimit);
        const auto large = ShareHelper::fitThumbnail(bmp);
        QVERIFY(large);
        // The 3:2 picture comes out square, so the fitted size does not keep the source's
        // proportions.
        QCOMPARE(sizeOf(*large), QSize(200, 200));

        // Noise: 200 x 200 is too big, 100 x 100 fits.
        const QByteArray noisy = encode(noise(110, 110, QImage::Format_RGB32), "BMP");
        // 110 x 110 pixels at three bytes are 36300, just over 32768, so fitting has to start. At
        // 100 x 100 the colours take 30000 bytes, which leaves room for the format's own overhead.
        QVERIFY(noisy.size() > ShareHelper::kThumbnailLimit);
        const auto small = ShareHelper::fitThumbnail(noisy);
        QVERIFY(small);
        QCOMPARE(sizeOf(*small), QSize(100, 100));
        QVERIFY(small->size() <= ShareHelper::kThumbnailLimit);

        // Noise with noisy alpha: even 100 x 100 is too big, and fitting stops.
        const QByteArray hopeless = encode(noise(100, 100, QImage::Format_ARGB32), "PNG");
        // With random alpha a pixel takes four bytes that do not compress: 100 x 100 x 4 is 40000,
        // over the limit even at the smallest size tried.
        QVERIFY(hopeless.size() > ShareHelper::kThumbnailLimit);
        // No value here means a real picture that cannot be made small enough. Bytes that cannot
        // be decoded come back unchanged instead, so a caller must tell the two apart.
        QVERIFY(!ShareHelper::fitThumbnail(hopeless));
    }

    // A failed load answers with empty bytes and is not remembered, so the second call loads
    // again; the third is served from the kept image. That makes two loads for three calls. The
    // loader refers to this test's locals, so it must be replaced before anything else asks for
    // the thumbnail, as init() does ahead of the next test.
    void defaultThumbnailIsKeptOnlyOnceLoaded()
    {
        int loads = 0;
        bool fail = true;
        ShareHelper::setDefaultThumbnailLoader([&]() -> QByteArray {
            ++loads;
            if (fail)
                throw std::runtime_error("no asset");
            return smallPng;
        });
        QCOMPARE(shelltest::run(ShareHelper::defaultThumbnail()), QByteArray());
        fail = false;
        QCOMPARE(shelltest::run(ShareHelper::defaultThumbnail()), smallPng);
        QCOMPARE(shelltest::run(ShareHelper::defaultThumbnail()), smallPng);
        QCOMPARE(loads, 2);
    }

    // Follows a share from end to end: the image is fetched from the fake service, brought down to
    // 200 x 200 and put on the card with the link, the title and, as none is given, the stock
    // description.
    void sharesTheCard()
    {
        QImage plain(600, 400, QImage::Format_RGB32);
        plain.fill(Qt::red);
        service.route("GET", QStringLiteral("/img/a.bmp"), Response::text(encode(plain, "BMP"), 200, "image/bmp"));
        QVERIFY(shelltest::run(ShareHelper::shareToWeChat(QStringLiteral("A1"),
                                                          service.baseUrl().toString() + QStringLiteral("/img/a.bmp"),
                                                          std::nullopt, QString::fromUtf8("小明"), WeChatScene::session)));
        QCOMPARE(sdk->shares.size(), 1);
        const WeChatWebPage page = sdk->shares.at(0);
        QCOMPARE(page.webPage, QStringLiteral("https://share.example/xiaoming/A1"));
        QCOMPARE(page.title, QString::fromUtf8("小明 | Mirelo"));
        QCOMPARE(page.description, QString::fromUtf8("点击与我互动"));
        QVERIFY(page.thumbData);
        QCOMPARE(sizeOf(*page.thumbData), QSize(200, 200));
        const auto request = service.lastRequest("GET", QStringLiteral("/img/a.bmp"));
        // The image address may belong to any host, so the download must go out without the user's
        // authorization header.
        QVERIFY(request && request->header("authorization").isEmpty());

        // The SDK's refusal has to come back as the answer of shareToWeChat(), though the card was
        // still sent: it is the second entry, as the list was not cleared.
        sdk->shareAnswer = false;
        QVERIFY(!shelltest::run(ShareHelper::shareToWeChat(std::nullopt, std::nullopt, QStringLiteral("d"),
                                                           std::nullopt, WeChatScene::timeline)));
        // Without a name the slug falls back to "dive", and without a code the link ends after the
        // slash.
        QCOMPARE(sdk->shares.at(1).webPage, QStringLiteral("https://share.example/dive/"));
        // With no image address the default thumbnail is used as it is.
        QCOMPARE(sdk->shares.at(1).thumbData.value_or(QByteArray()), smallPng);
    }

    // Three ways for an image to be of no use: it decodes but cannot be brought under the limit,
    // its body is empty, or the server answers 404. Each must lead to the default thumbnail and
    // none may stop the share.
    void thumbnailFallbacks()
    {
        service.route("GET", QStringLiteral("/img/noise.png"),
                      Response::text(encode(noise(100, 100, QImage::Format_ARGB32), "PNG"), 200, "image/png"));
        service.route("GET", QStringLiteral("/img/empty.png"), Response::text("", 200, "image/png"));
        service.route("GET", QStringLiteral("/img/missing.png"), Response::text("", 404));
        for (const char *path : {"/img/noise.png", "/img/empty.png", "/img/missing.png"}) {
            // Emptied for each path, so that the count of one below speaks for this share alone.
            sdk->shares.clear();
            QVERIFY(shelltest::run(ShareHelper::shareToWeChat(QStringLiteral("C"),
                                                              service.baseUrl().toString() + QLatin1String(path),
                                                              std::nullopt, QStringLiteral("n"), WeChatScene::session)));
            QCOMPARE(sdk->shares.size(), 1);
            QCOMPARE(sdk->shares.at(0).thumbData.value_or(QByteArray()), smallPng);
        }

        // No image and no default: the card goes without a thumbnail.
        ShareHelper::setDefaultThumbnailLoader([]() -> QByteArray { throw std::runtime_error("gone"); });
        sdk->shares.clear();
        // The rounds above have already loaded the default image, so this also needs a new loader
        // to drop the kept one; otherwise smallPng would still be on the card.
        QVERIFY(shelltest::run(ShareHelper::shareToWeChat(QStringLiteral("C"), QString(), std::nullopt,
                                                          QStringLiteral("n"), WeChatScene::session)));
        QVERIFY(!sdk->shares.at(0).thumbData);
    }

    void notInstalledOrNoClientAnswersFalse()
    {
        sdk->installed = false;
        QVERIFY(!shelltest::run(ShareHelper::shareToWeChat(QStringLiteral("C"),
                                                           service.baseUrl().toString() + QStringLiteral("/img/x.png"),
                                                           std::nullopt, QStringLiteral("n"), WeChatScene::session)));
        // init() emptied the log, so zero requests shows that the client is looked for before the
        // image is downloaded.
        QCOMPARE(service.requests().size(), 0);
        QVERIFY(sdk->shares.isEmpty());

        // The desktop SDK fails with an exception when it is asked to register. shareToWeChat()
        // must turn that into false, as shelltest::run() expects tasks that do not throw.
        WXService::instance()->setSdk(std::make_shared<DesktopWeChatSdk>());
        QVERIFY(!shelltest::run(ShareHelper::shareToWeChat(QStringLiteral("C"), std::nullopt, std::nullopt,
                                                           QStringLiteral("n"), WeChatScene::session)));
    }

    // Qt's own texts speak the app's language whatever the desktop's, and change with the
    // language asked for.
    void qtTextsSpeakTheAppLanguage()
    {
        QVERIFY(installQtTranslations());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("文件名称(&N)："));
        // The second call has to take the Chinese texts out as well. Qt asks its installed
        // translators in turn, so one left behind could still answer "取消" for a text the English
        // one lacks.
        QVERIFY(installQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    // The save dialog opens in the user's Downloads folder under the file's own name; a
    // saved copy is revealed, a dismissed dialog hands nothing on and says so. It stands over
    // the app's window even when no window is active as it opens (a share at the end of a
    // download, the user elsewhere), and gives that window the keyboard back as it closes.
    void desktopSheetSavesACopyAndShowsItsFolder()
    {
        // One folder holds the source and the saved copy, the other plays the user's home, so the
        // real Downloads folder is not touched.
        QTemporaryDir dir;
        QTemporaryDir home;
        // Put back however the test ends.
        struct Environment {
            // These initialisers read the real values as the object is made, so it has to stand
            // before the changes below. A failing QVERIFY returns from the test at once, and the
            // destructor still runs then.
            QByteArray home = qgetenv("HOME");
            QByteArray config = qgetenv("XDG_CONFIG_HOME");
            ~Environment()
            {
                qputenv("HOME", home);
                if (!config.isEmpty())
                    qputenv("XDG_CONFIG_HOME", config);
            }
        } saved;
        qputenv("HOME", home.path().toUtf8());
        // On Linux, Qt looks in the configuration folder for a user-dirs.dirs file, which may name
        // another download folder. With this unset it looks under the new home, finds none and
        // falls back to "Downloads" there.
        qunsetenv("XDG_CONFIG_HOME");
        const QString downloads = home.filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(downloads));
        const QString source = dir.filePath(QStringLiteral("chat_1.docx"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("document");
        file.close();
        const QString target = dir.filePath(QStringLiteral("saved/copy.docx"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("saved"))));

        QStringList revealed;
        // The callback stands in for opening a file manager and notes the folder it is given.
        DesktopShareSheet sheet([&](const QString &folder) { revealed << folder; });
        // Both results are shared pointers because the coroutine may still be waiting on the
        // dialog if a check fails and the test returns early.
        auto done = std::make_shared<bool>(false);
        auto out = std::make_shared<std::optional<bool>>();
        // The task starts at once and control comes back here as soon as it waits for the user,
        // which is what lets the test work the dialog below.
        shelltest::collect(sheet.shareFiles({source}, QRect()), out, done);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()) != nullptr);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // Compared in canonical form, since the temporary folder may be reached through a symbolic
        // link.
        QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(), QFileInfo(downloads).canonicalFilePath());
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("chat_1.docx"));
        dialog->selectFile(target);
        // QFileDialog::accept() is protected, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(*done);
        QCOMPARE(*out, std::optional<bool>(true));
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("document"));
        // What is revealed is the folder of the copy, not the copy itself nor the folder the
        // dialog opened in.
        QCOMPARE(revealed, QStringList{QFileInfo(target).absolutePath()});

        // Dismissed: nothing copied, nothing shown.
        QWidget appWindow;
        appWindow.resize(400, 300);
        appWindow.show();
        PlatformUtils::setRootWidget(&appWindow);
        // Declared after appWindow and so run before its destruction: the global root never points
        // to a window that is gone.
        const auto noRoot = qScopeGuard([] { PlatformUtils::setRootWidget(nullptr); });
        QVERIFY(QTest::qWaitForWindowExposed(&appWindow));
        // With no active window the sheet cannot take its parent from there and has to use the
        // root widget set above.
        QApplication::setActiveWindow(nullptr);
        QTRY_VERIFY(!QApplication::activeWindow());
        *done = false;
        // The holders are used again, so the flag had to be reset first; otherwise the wait below
        // would end at once and read the first share's answer.
        shelltest::collect(sheet.shareFiles({source}, QRect()), out, done);
        QTRY_VERIFY((dialog = openDialog()) != nullptr);
        QVERIFY2(dialog->parentWidget() && dialog->parentWidget()->window() == &appWindow, "the dialog stands over no window of the app");
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(*done);
        QCOMPARE(*out, std::optional<bool>(false));
        // Still the single entry from the saved copy: the dismissed dialog added none.
        QCOMPARE(revealed.size(), 1);
        // Activation arrives through the window system some time after the dialog closes, so it is
        // polled for.
        QTRY_COMPARE(QApplication::activeWindow(), &appWindow);
    }
};

int runShareTest(int argc, char **argv)
{
    ShareTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "share_test.moc"
