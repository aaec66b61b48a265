/*
 * Checks image and file picking, checked writes, connectivity and the clipboard against fakes,
 * without real dialogs or network. Before each test, fresh fakes are installed as the current
 * backends; the test scripts a fake, starts a utility call, spins the event loop until its outcome
 * is done, then compares the outcome with what the fake recorded. The backends, the platform probe
 * and the clock are shared by the whole process, so they are cleared after each test. Tests on
 * picked pictures and failed writes also use real files in the temporary folder.
 */
#include "app/core/services/device/camera_capture.h"
#include "app/core/services/permission/permission_util.h"
#include "app/core/utils/clipboard_util.h"
#include "app/core/utils/clock.h"
#include "app/core/utils/connectivity_util.h"
#include "app/core/utils/file_util.h"
#include "app/core/utils/checked_write.h"
#include "app/core/utils/image_util.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "tests/services/shell_support.h"
#include "tests/support/file_size_limit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace app;
using namespace shelltest;

class DeviceTest : public QObject {
    Q_OBJECT

    std::shared_ptr<FakePermissionBackend> m_permissions;
    // Shared with the installed backends, so a test can change a fake's answers, or read its
    // recorded calls, after the code under test has taken hold of it.
    std::shared_ptr<FakeImagePicker> m_images;
    std::shared_ptr<FakeFilePicker> m_files;
    std::shared_ptr<FakeConnectivity> m_network;

private Q_SLOTS:
    // QtTest calls this before each test function and before each data row, so recorded calls and
    // scripted answers start empty. Both permissions start as granted; only the permission test
    // has to change them.
    void init()
    {
        m_permissions = std::make_shared<FakePermissionBackend>();
        m_permissions->statuses[Permission::photos] = PermissionStatus::granted;
        m_permissions->statuses[Permission::camera] = PermissionStatus::granted;
        PermissionBackend::setCurrent(m_permissions);
        // Fixes the probe's answer, so the permission path taken does not depend on the machine
        // running the tests.
        PermissionUtil::setPlatformProbe([] { return false; });
        m_images = std::make_shared<FakeImagePicker>();
        ImagePickerBackend::setCurrent(m_images);
        m_files = std::make_shared<FakeFilePicker>();
        FilePickerBackend::setCurrent(m_files);
        m_network = std::make_shared<FakeConnectivity>();
        ConnectivityUtil::instance().setBackend(m_network);
    }

    // QtTest runs this even after a failed check has returned early from a test, so a fixed clock
    // or a scripted fake cannot leak into the next one. The clipboard backend is cleared here too,
    // although only the clipboard test installs one.
    void cleanup()
    {
        PermissionBackend::setCurrent(nullptr);
        PermissionUtil::setPlatformProbe({});
        ImagePickerBackend::setCurrent(nullptr);
        FilePickerBackend::setCurrent(nullptr);
        ClipboardBackend::setCurrent(nullptr);
        ConnectivityUtil::instance().setBackend(nullptr);
        Clock::setSource({});
    }

    void severalImagesKeepTheFirstNine()
    {
        // Twelve paths go in and nine come out: pictures 10 to 12 are dropped from the end and the
        // order is kept.
        for (int i = 1; i <= 12; ++i)
            m_images->chosen << QStringLiteral("/pictures/%1.png").arg(i);
        auto outcome = start(ImageUtil::pickMultipleImages(80));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QCOMPARE(outcome->value->size(), 9);
        QCOMPARE(outcome->value->first(), QStringLiteral("/pictures/1.png"));
        QCOMPARE(outcome->value->last(), QStringLiteral("/pictures/9.png"));
        // The call gave only the 80, so 1920 and 1080 are the defaults handed to the picker.
        QCOMPARE(m_images->multiCalls, (QList<std::tuple<int, int, int>>{{80, 1920, 1080}}));

        // Choosing nothing is a normal result: an empty list with no error.
        m_images->chosen.clear();
        auto none = start(ImageUtil::pickMultipleImages());
        QVERIFY(QTest::qWaitFor([&] { return none->done; }));
        QCOMPARE(none->value, QStringList());
        QVERIFY(!none->error);
    }

    void imagePickersNeedTheirPermission()
    {
        m_permissions->statuses[Permission::photos] = PermissionStatus::permanentlyDenied;
        m_permissions->statuses[Permission::camera] = PermissionStatus::denied;
        // The answer given if the code asks for the camera again, so that asking does not turn the
        // refusal into a grant.
        m_permissions->requestAnswers[Permission::camera] = PermissionStatus::denied;
        auto photos = start(ImageUtil::pickMultipleImages());
        auto camera = start(ImageUtil::pickImageFromCamera(85));
        QVERIFY(QTest::qWaitFor([&] { return photos->done && camera->done; }));
        QCOMPARE(photos->error, QStringLiteral("相册权限被拒绝，无法选择图片"));
        QCOMPARE(camera->error, QStringLiteral("相机权限被拒绝，无法拍照"));
        // A refusal must stop the call before the picker is reached, so neither kind of call may
        // have been recorded.
        QVERIFY(m_images->multiCalls.isEmpty());
        QCOMPARE(m_images->photoCalls, 0);

        // Limited access counts as enough to take a photo, unlike the denied state above.
        m_permissions->statuses[Permission::camera] = PermissionStatus::limited;
        m_images->photo = QStringLiteral("/tmp/photo.jpg");
        auto allowed = start(ImageUtil::pickImageFromCamera(85, 800, 600));
        QVERIFY(QTest::qWaitFor([&] { return allowed->done; }));
        QCOMPARE(allowed->value, std::optional<std::optional<QString>>(QStringLiteral("/tmp/photo.jpg")));
    }

    void aGalleryImageIsCopiedToTheTemporaryFolder()
    {
        // The target's name contains the clock's milliseconds, so a fixed clock makes the full
        // path known in advance.
        Clock::setSource([] { return qint64(1700000000123); });
        const QString expected = QDir(QDir::tempPath()).filePath(QStringLiteral("avatar_1700000000123.jpg"));
        // The name is the same on each run, and a failed check returns before the removal at the
        // end. A leftover copy could otherwise pass for a fresh one.
        QFile::remove(expected);
        // These 15 bytes cannot be decoded as a picture. They must still arrive unchanged, even
        // though the call sets size limits: what cannot be scaled is copied as it is.
        m_images->contents = QByteArray("\x89PNG not really", 15);
        auto outcome = start(ImageUtil::pickImageFromGallery(80, 512, 512));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QCOMPARE(outcome->value, std::optional<std::optional<QString>>(expected));
        QFile copy(expected);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), *m_images->contents);
        copy.remove();

        // No contents stands for a cancelled dialog. The outer optional is then set, as the call
        // finished, while the inner one is empty, as there is no path.
        m_images->contents.reset();
        auto cancelled = start(ImageUtil::pickImageFromGallery());
        QVERIFY(QTest::qWaitFor([&] { return cancelled->done; }));
        QCOMPARE(*cancelled->value, std::nullopt);
    }

    // With a size limit the picture goes upright, scaled down to fit and as JPEG; a small one
    // keeps its size, and what was transparent turns white.
    void aGalleryPictureFitsItsLimits()
    {
        // Red left, blue right, stored on its side: the reader turns it a quarter clockwise.
        QImage wide(3000, 2000, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        // Fills the first 1500 of the 3000 pixels in each row. The cast is valid because
        // Format_RGB32 stores one QRgb per pixel.
        for (int y = 0; y < wide.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb *>(wide.scanLine(y)), wide.width() / 2, qRgb(255, 0, 0));
        QByteArray sideways;
        {
            // The buffer writes straight into the array it points to; the block closes the buffer
            // before the bytes are used.
            QBuffer sink(&sideways);
            sink.open(QIODevice::WriteOnly);
            QImageWriter writer(&sink, "jpeg");
            // For JPEG this writes an orientation tag and leaves the pixels as they are, so the
            // stored picture stays 3000x2000 and only a reader that honours the tag sees
            // 2000x3000.
            writer.setTransformation(QImageIOHandler::TransformationRotate90);
            QVERIFY(writer.write(wide));
        }
        QImage clear(100, 50, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        QByteArray smallPng;
        {
            QBuffer sink(&smallPng);
            sink.open(QIODevice::WriteOnly);
            QVERIFY(clear.save(&sink, "png"));
        }
        struct Case {
            QByteArray picked;
            QSize size;
        };
        // Upright, the first picture is 2000x3000. Its height sets the factor, 1080 / 3000 = 0.36,
        // which gives 720x1080. The second already fits into 1080x1080 and must not be enlarged.
        for (const Case &c : {Case{sideways, {720, 1080}}, Case{smallPng, {100, 50}}}) {
            m_images->contents = c.picked;
            auto outcome = start(ImageUtil::pickImageFromGallery(85, 1080, 1080));
            QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
            QVERIFY(outcome->value && *outcome->value);
            QFile file(**outcome->value);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray written = file.readAll();
            // Removed before the checks on its contents, so that a failing one leaves no file
            // behind.
            file.remove();
            // A JPEG stream starts with these two bytes. The check shows that the small PNG was
            // encoded again and not just copied.
            QVERIFY(written.startsWith("\xFF\xD8"));
            QImage image;
            QVERIFY(image.loadFromData(written, "jpeg"));
            QCOMPARE(image.size(), c.size);
            if (c.size.height() > c.size.width()) {
                // A quarter turn clockwise moves the left half to the top, so red is expected near
                // the top and blue near the bottom. The wide margins allow for JPEG's lossy
                // colours.
                QVERIFY(qRed(image.pixel(360, 100)) > 200 && qBlue(image.pixel(360, 100)) < 60);
                QVERIFY(qBlue(image.pixel(360, 980)) > 200 && qRed(image.pixel(360, 980)) < 60);
            } else {
                // JPEG has no alpha channel, so transparent pixels need a background; without a
                // white one they could come out dark.
                QVERIFY(qGray(image.pixel(50, 25)) > 240);
            }
        }
    }

    // A full disk cuts every file short at 8 KiB: each writer reports the failure and leaves
    // neither a cut-off file nor a changed old one, however the bytes were buffered.
    void writesCutShortByAFullDiskFail()
    {
        QTemporaryDir dir;
        const QByteArray bytes(12288, 'x');
        const QString source = dir.filePath(QStringLiteral("source.bin"));
        // Both files are written before the limit starts: the source's 12288 bytes would not fit
        // under 8192.
        QVERIFY(saveFileChecked(source, bytes));
        const QString old = dir.filePath(QStringLiteral("old.bin"));
        QVERIFY(saveFileChecked(old, QByteArray("previous")));
        Clock::setSource([] { return qint64(1700000000456); });
        const QString picked = QDir(QDir::tempPath()).filePath(QStringLiteral("avatar_1700000000456.jpg"));
        QFile::remove(picked);
        m_images->contents = bytes;

        testsupport::FileSizeLimit full(8192);
        // Without an active limit the writes below would succeed, and their failures would prove
        // nothing.
        QVERIFY(full.active());
        // The picked picture.
        auto outcome = start(ImageUtil::pickImageFromGallery());
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QVERIFY(outcome->error);
        // The fixed clock gives the name the picture would have had, so a cut-off file would be
        // found here.
        QVERIFY(!QFile::exists(picked));
        // An upload's temporary file.
        QCOMPARE(ChatUploadCubit::createTempFileFromBytes(bytes, QStringLiteral("scan.pdf")), QString());
        // The middle part of the name is not known here, hence the wildcard. An empty result alone
        // would not show that the partial file was removed.
        QVERIFY(QDir(QDir::tempPath()).entryList({QStringLiteral("temp_*_scan.pdf")}, QDir::Files).isEmpty());
        // A saved copy (the export's save dialog) and a whole-file save over an old file.
        QString why;
        QVERIFY(!copyFileChecked(source, old, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!saveFileChecked(old, bytes));
        // Both the copy and the save aimed at this file, so one read at the end covers the two of
        // them. Reading is not held back by the size limit.
        QFile kept(old);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("previous"));
    }

    void aPhotoIsScaledDownToItsLimits_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<int>("maxHeight");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("within") << QSize(64, 48) << 192 << 108 << QSize(64, 48);
        // The factors are 192 / 400 = 0.48 and 108 / 300 = 0.36. The smaller one wins, giving
        // 144x108, so both sides fit and the proportions stay.
        QTest::newRow("too large") << QSize(400, 300) << 192 << 108 << QSize(144, 108);
        QTest::newRow("no limits") << QSize(400, 300) << 0 << 0 << QSize(400, 300);
        // A single limit still scales both sides: 100 / 400 = 0.25 turns 200 into 50.
        QTest::newRow("width only") << QSize(400, 200) << 100 << 0 << QSize(100, 50);
    }

    void aPhotoIsScaledDownToItsLimits()
    {
        QFETCH(QSize, photo);
        QFETCH(int, maxWidth);
        QFETCH(int, maxHeight);
        QFETCH(QSize, expected);
        QImage image(photo, QImage::Format_RGB32);
        image.fill(Qt::gray);
        // The table writes 0 for a missing limit; here it becomes an empty optional, which is how
        // fitWithin is told that a side is free.
        const auto limit = [](int v) { return v > 0 ? std::optional<int>(v) : std::nullopt; };
        QCOMPARE(fitWithin(image, limit(maxWidth), limit(maxHeight)).size(), expected);
    }

    void pickingFiles()
    {
        m_files->result = FilePickerResult{{{QStringLiteral("a.pdf"), QStringLiteral("/docs/a.pdf"), 1234}}};
        auto picked = start(FileUtil::instance().pickFile(FileType::custom, true, {QStringLiteral("pdf")}));
        QVERIFY(QTest::qWaitFor([&] { return picked->done; }));
        QCOMPARE((*picked->value)->files.size(), 1);
        QCOMPARE((*picked->value)->files.first().size, 1234);
        QCOMPARE(m_files->calls.first(), std::make_tuple(FileType::custom, true, QStringList{QStringLiteral("pdf")}));

        // A platform failure is treated like a cancelled dialog: the call ends without an error
        // and with no result, although the fake still holds the file from above.
        m_files->failure = FakeFilePicker::Failure::platform;
        auto platform = start(FileUtil::instance().pickFile(FileType::any));
        QVERIFY(QTest::qWaitFor([&] { return platform->done; }));
        QVERIFY(!platform->error);
        QCOMPARE(*platform->value, std::nullopt);

        // Other failures are not swallowed; their text reaches the caller as the error.
        m_files->failure = FakeFilePicker::Failure::other;
        auto other = start(FileUtil::instance().pickFile(FileType::audio));
        QVERIFY(QTest::qWaitFor([&] { return other->done; }));
        QCOMPARE(other->error, QStringLiteral("bad extensions"));
    }

    void theDialogFilterFollowsTheKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("filter");
        // The extensions are cleaned up before use: the leading dot of ".docx" and the space
        // before "txt" must not end up in the patterns.
        QTest::newRow("custom") << int(FileType::custom) << QStringList{"pdf", ".docx", " txt"}
                                << "文件 (*.pdf *.docx *.txt)";
        // With no extensions there is no pattern to build, so the filter falls back to all files
        // instead of matching nothing.
        QTest::newRow("custom without extensions") << int(FileType::custom) << QStringList() << "所有文件 (*)";
        QTest::newRow("any ignores extensions") << int(FileType::any) << QStringList{"pdf"} << "所有文件 (*)";
    }

    void theDialogFilterFollowsTheKind()
    {
        QFETCH(int, type);
        QFETCH(QStringList, extensions);
        QFETCH(QString, filter);
        QCOMPARE(DesktopFilePicker::nameFilter(FileType(type), extensions), filter);
    }

    void connectivityTakesTheFirstType_data()
    {
        using C = ConnectionType;
        // Turns the types into plain ints for the table; the test casts them back before handing
        // them to the fake.
        const auto list = [](std::initializer_list<C> types) {
            QList<int> ints;
            for (C type : types)
                ints << int(type);
            return ints;
        };
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<int>("expected");
        QTest::newRow("wifi") << list({C::wifi}) << false << int(NetworkConnectivity::wifi);
        QTest::newRow("ethernet") << list({C::ethernet}) << false << int(NetworkConnectivity::ethernet);
        QTest::newRow("mobile") << list({C::mobile}) << false << int(NetworkConnectivity::mobile);
        QTest::newRow("wifi then vpn") << list({C::wifi, C::vpn}) << false << int(NetworkConnectivity::wifi);
        // Only the first entry decides. The same two types give wifi in the row above, but here
        // vpn comes first and is not a counted type, so the answer is none.
        QTest::newRow("vpn then wifi") << list({C::vpn, C::wifi}) << false << int(NetworkConnectivity::none);
        QTest::newRow("bluetooth") << list({C::bluetooth}) << false << int(NetworkConnectivity::none);
        QTest::newRow("empty answer") << list({}) << false << int(NetworkConnectivity::none);
        // The wifi entry shows that a failing query reports none whatever the list holds.
        QTest::newRow("failure") << list({C::wifi}) << true << int(NetworkConnectivity::none);
    }

    void connectivityTakesTheFirstType()
    {
        QFETCH(QList<int>, types);
        QFETCH(bool, failing);
        QFETCH(int, expected);
        m_network->types.clear();
        for (int type : types)
            m_network->types << ConnectionType(type);
        m_network->failing = failing;
        auto outcome = start(ConnectivityUtil::instance().checkConnectivity());
        auto connected = start(ConnectivityUtil::instance().isConnected());
        QVERIFY(QTest::qWaitFor([&] { return outcome->done && connected->done; }));
        QCOMPARE(int(*outcome->value), expected);
        // Both calls must agree: connected means any answer other than none.
        QCOMPARE(*connected->value, expected != int(NetworkConnectivity::none));
    }

    void waitingForTheNetworkCallsOnceThenStops()
    {
        using C = ConnectionType;
        ConnectivityUtil &util = ConnectivityUtil::instance();
        m_network->types = {};
        int calls = 0;
        // The callback refers to a local counter, so the listener must have stopped before this
        // function returns. The empty type list means no connection at the start, which is why
        // listening goes on after the first check.
        auto started = start(util.startNetworkListening([&] { ++calls; }));
        QVERIFY(QTest::qWaitFor([&] { return started->done; }));
        QVERIFY(util.isListening());

        // A change to an uncounted type is no connection, so the callback waits and the listener
        // stays.
        m_network->change({C::vpn});
        m_network->fail(QStringLiteral("link flapped"));  // printed; still listening
        QCOMPARE(calls, 0);
        QVERIFY(util.isListening());

        // The first counted type fires the callback and ends the listening in one step, so the
        // later wifi change finds nobody to call.
        m_network->change({C::ethernet});
        QCOMPARE(calls, 1);
        QVERIFY(!util.isListening());
        m_network->change({C::wifi});
        QCOMPARE(calls, 1);
    }

    void alreadyConnectedCallsAtOnce()
    {
        // With a connection already present, the first check alone fires the callback. No change
        // event is sent, and no listener may be left behind.
        m_network->types = {ConnectionType::wifi};
        int calls = 0;
        auto started = start(ConnectivityUtil::instance().startNetworkListening([&] { ++calls; }));
        QVERIFY(QTest::qWaitFor([&] { return started->done; }));
        QCOMPARE(calls, 1);
        QVERIFY(!ConnectivityUtil::instance().isListening());
    }

    void aLaterListenerReplacesTheEarlierOne()
    {
        ConnectivityUtil &util = ConnectivityUtil::instance();
        m_network->types = {ConnectionType::none};
        int first = 0, second = 0;
        // The second call starts before the first has been waited for, so replacement must hold
        // even while starts overlap. After the mobile change only the later callback may have run.
        auto a = start(util.startNetworkListening([&] { ++first; }));
        auto b = start(util.startNetworkListening([&] { ++second; }));
        QVERIFY(QTest::qWaitFor([&] { return a->done && b->done; }));
        m_network->change({ConnectionType::mobile});
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);

        m_network->types = {};
        auto c = start(util.startNetworkListening([&] { ++first; }));
        QVERIFY(QTest::qWaitFor([&] { return c->done; }));
        QVERIFY(util.isListening());
        // Stopping by hand drops the callback without calling it, so the wifi change that follows
        // leaves the counter at 0.
        util.stopNetworkListening();
        QVERIFY(!util.isListening());
        m_network->change({ConnectionType::wifi});
        QCOMPARE(first, 0);
    }

    void clipboard()
    {
        auto fake = std::make_shared<FakeClipboard>();
        ClipboardBackend::setCurrent(fake);
        QVERIFY(ClipboardUtil::copyToClipboard(QStringLiteral("x")));
        QCOMPARE(fake->content, QStringLiteral("x"));
        // One failing backend makes both calls return false: the copy reports its failure instead
        // of raising it, and the permission check gives the same answer.
        fake->failing = true;
        QVERIFY(!ClipboardUtil::copyToClipboard(QStringLiteral("y")));
        QVERIFY(!ClipboardUtil::checkClipboardPermission());
    }
};

// The class exists only in this source file, so a runner gets it through this function as a plain
// QObject. The caller owns the new object.
QObject *makeDeviceTest() { return new DeviceTest; }

#include "device_test.moc"
