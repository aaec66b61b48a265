// The real platform backends on this machine (camera, network information,
// clipboard). Kept apart from the sanitizer run: Qt Multimedia's sound backend
// leaves allocations of its own behind at exit.
#include "app/core/services/device/camera_capture.h"
#include "app/core/services/device/connectivity_backend.h"
#include "app/core/services/device/image_picker_backend.h"
#include "app/core/services/permission/permission_backend.h"
#include "app/core/utils/clipboard_util.h"
#include "app/core/utils/image_util.h"
#include "tests/services/shell_support.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace app;
using shelltest::start;

// Runs against the backends of the machine itself, so the checks hold to what does not depend on
// its state, such as the number of answers and not their kind.
class PlatformTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutACameraTheDesktopSaysSo()
    {
        if (hasCamera())
            QSKIP("this machine has a camera");
        // Null selects the platform's own backends, so the error below comes from the real capture
        // path.
        PermissionBackend::setCurrent(nullptr);
        ImagePickerBackend::setCurrent(nullptr);
        auto outcome = start(ImageUtil::pickImageFromCamera(85));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QCOMPARE(outcome->error, QStringLiteral("未检测到摄像头"));
    }

    void theSystemConnectivityAnswers()
    {
        QtConnectivityBackend backend;
        auto outcome = start(backend.checkConnectivity());
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        // One entry is expected whether or not the machine is online.
        QCOMPARE(outcome->value->size(), 1);
    }

    void theSystemClipboard()
    {
        QVERIFY(ClipboardUtil::copyToClipboard(QStringLiteral("邀请码 ABC123")));
        // Read back through Qt directly, which shows that the text reached the system clipboard.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("邀请码 ABC123"));
        QVERIFY(ClipboardUtil::checkClipboardPermission());
    }
};

// Brings its own main(), so this suite is a separate program and is not in the list of the shared
// runner.
QTEST_MAIN(PlatformTest)
#include "platform_test.moc"
