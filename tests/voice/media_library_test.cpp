// Qt Multimedia stays out of the process until a recorder, a player or the camera is
// first asked for; without its library each fails as a machine without the device does.
#include "app/core/services/device/camera_capture.h"
#include "app/core/services/record/recorder_backend.h"
#include "app/core/services/voice_player/mp3_player_backend.h"
#include "tests/services/shell_support.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace app;
using shelltest::start;
using testing_support::libraryLoaded;

class MediaLibraryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first: nothing has asked for a device yet.
    void withoutTheLibraryEveryDeviceFailsClearly()
    {
        QVERIFY(!libraryLoaded("libQt6Multimedia"));
        QTemporaryDir empty;
        qputenv("MIRELO_MEDIA_LIBRARY", empty.filePath(QStringLiteral("media.so")).toUtf8());

        std::unique_ptr<RecorderBackend> recorder = RecorderBackend::create();
        QVERIFY_THROWS_EXCEPTION(AppException, recorder->startStream(RecordSettings::stream()));
        auto file = start(recorder->startFile(RecordSettings::file(), empty.filePath(QStringLiteral("a.m4a"))));
        QTRY_VERIFY(file->done);
        QCOMPARE(file->error, QStringLiteral("未找到可用的麦克风"));
        QVERIFY(!recorder->amplitude());

        std::unique_ptr<Mp3PlayerBackend> player = Mp3PlayerBackend::create();
        auto opened = start(player->open());
        QTRY_VERIFY(opened->done);
        QVERIFY(!opened->error);
        auto played = start(player->play(QUrl(QStringLiteral("file:///a.mp3")), [] {}));
        QTRY_VERIFY(played->done);
        QCOMPARE(played->error, QStringLiteral("无法播放该音频"));

        QVERIFY(!hasCamera());
        auto photo = start(captureCameraPhoto(85, std::nullopt, std::nullopt));
        QTRY_VERIFY(photo->done);
        QCOMPARE(photo->error, QStringLiteral("未检测到摄像头"));

        qunsetenv("MIRELO_MEDIA_LIBRARY");
        QVERIFY(!libraryLoaded("libQt6Multimedia"));
    }

    // A failed load is tried again; the library beside the application library then
    // makes the real backends, without opening a device.
    void theFirstRecorderLoadsTheLibrary()
    {
        std::unique_ptr<RecorderBackend> recorder = RecorderBackend::create();
        QVERIFY(libraryLoaded("/media.so"));
        QVERIFY(libraryLoaded("libQt6Multimedia"));
        QCOMPARE(recorder->metaObject()->className(), "app::QtRecorderBackend");
        QCOMPARE(Mp3PlayerBackend::create()->metaObject()->className(), "app::QtMp3Player");
    }
};

QTEST_MAIN(MediaLibraryTest)
#include "media_library_test.moc"
