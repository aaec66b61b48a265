// 分身装扮 opened and left again and again in the real window, on both layouts: after waits
// of any length while its clips play, stall or are still on their way, sometimes with a tile
// tapped, leaving by Esc, Alt+Left and the mouse's back button in turn. The program never
// crashes and its memory comes back near the first round's figure.
#include "app/core/config/app_layout.h"
#include "app/core/services/media/clip_cache.h"
#include "app/core/services/media/video_view.h"
#include "app/my_app.h"
#include "app/presentation/avatar_management/avatar_decoration_cubit.h"
#include "app/presentation/avatar_management/avatar_decoration_screen.h"
#include "app/presentation/avatar_management/avatar_management_screen.h"
#include "app/presentation/avatar_management/video_card.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/profile/profile_screen.h"
#include "fakeservice/fake_service.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/keys/app_window.h"
#include "tests/keys/xdo_input.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace app;
using keystest::click;
using keystest::clickThrough;
using keystest::named;
using keystest::shown;
using keystest::keys;
using keystest::xdo;

namespace {

int fromEnvironment(const char *name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

}  // namespace

class DecorationLoopTest : public QObject {
    Q_OBJECT
private:
    fakeservice::FakeService service;
    QTemporaryDir dir;
    QTemporaryDir clips;
    std::unique_ptr<MyApp> window;

    // The way back of round `round`: Esc, Alt+Left, then the mouse's back button.
    bool leave(int round)
    {
        switch (round % 3) {
        case 0:
            return keys(window.get(), {QStringLiteral("Escape")});
        case 1:
            return keys(window.get(), {QStringLiteral("alt+Left")});
        default:
            return xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window->winId()),
                        QString::number(window->width() / 2), QString::number(8), QStringLiteral("click"),
                        QStringLiteral("8")});
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(clips.isValid());
        ClipCache::setFolder(clips.path());
        QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path()));
        QVERIFY(keystest::startPastTheConsent());
    }

    void cleanupTestCase() { keystest::closeAppWindow(window); }

    void openedAndLeftAgainAndAgain_data()
    {
        QTest::addColumn<AppLayout>("layout");
        QTest::newRow("desktop") << AppLayout::desktop;
        QTest::newRow("phone") << AppLayout::phone;
    }
    void openedAndLeftAgainAndAgain()
    {
        QFETCH(AppLayout, layout);
        QVERIFY(keystest::reopenAppWindow(window, layout));
        if (layout == AppLayout::phone)
            QVERIFY(keystest::seeTodaysPoem(window.get()));
        // 分身管理, as the avatar's 编辑 opens it.
        PlatformUtils::showPage(new AvatarManagementScreen(QStringLiteral("AV1001"), false), profile::ProfileScreen::kDialogWidth,
                                profile::ProfileScreen::kDialogHeight);
        QPointer<AvatarManagementScreen> management;
        QTRY_VERIFY((management = shown<AvatarManagementScreen>(window.get())));
        const int rounds = fromEnvironment("DECORATION_ROUNDS", 60);
        const int longestWaitMs = fromEnvironment("DECORATION_WAIT_MS", 2500);
        QRandomGenerator random(layout == AppLayout::phone ? 26 : 25);
        qint64 first = 0;
        qint64 largest = 0;
        for (int round = 0; round < rounds; ++round) {
            // A clip fetched anew each round rather than taken from the folder.
            QDir(clips.path()).removeRecursively();
            QWidget *entry = nullptr;
            QVERIFY2(management, qPrintable(QStringLiteral("round %1: 分身管理 has gone").arg(round)));
            if (!QTest::qWaitFor([&] { return management && (entry = named(management, QStringLiteral("分身装扮"))); })) {
                QFAIL(qPrintable(QStringLiteral("round %1: no 分身装扮 on 分身管理 (%2)")
                                     .arg(round)
                                     .arg(testing_support::grabToPng(window.get(), QStringLiteral("decoration_loop_no_entry")))));
            }
            QVERIFY(click(entry));
            QPointer<AvatarDecorationScreen> decoration;
            QTRY_VERIFY((decoration = shown<AvatarDecorationScreen>(window.get())));
            QTest::qWait(50 + int(random.bounded(longestWaitMs - 50)));
            // The first round's figure counts the media library and its decoders, loaded once
            // for the run: a clip plays before the first round leaves.
            if (round == 0) {
                const auto plays = [&] {
                    const QList<VideoCard *> tiles = decoration->findChildren<VideoCard *>();
                    return std::any_of(tiles.cbegin(), tiles.cend(),
                                       [](VideoCard *tile) { return tile->phase() == VideoCard::Phase::ready; });
                };
                QTRY_VERIFY_WITH_TIMEOUT(plays(), 20000);
            }
            if (random.bounded(3) == 0) {
                // Only a tile that plays, where the user sees its middle: a failed one opens the
                // clip in the system's player.
                for (VideoCard *tile : decoration->findChildren<VideoCard *>()) {
                    const QPoint middle = tile->mapTo(window.get(), tile->rect().center());
                    QWidget *there = window->childAt(middle);
                    if (tile->isVisible() && tile->phase() == VideoCard::Phase::ready && there
                        && (there == tile || tile->isAncestorOf(there))) {
                        QVERIFY(clickThrough(tile, tile->rect().center()));
                        break;
                    }
                }
            }
            QVERIFY(leave(round));
            QTRY_VERIFY2(!decoration || !decoration->isVisible(), qPrintable(QStringLiteral("round %1 did not leave").arg(round)));
            QTRY_VERIFY2(management && management->isVisible(), qPrintable(QStringLiteral("round %1 left 分身管理 too").arg(round)));
            const qint64 resident = testing_support::residentKiB();
            largest = std::max(largest, resident);
            if (round == 0)
                first = resident;
        }
        // The last players end on their thread.
        QTest::qWait(1500);
        const qint64 last = testing_support::residentKiB();
        qInfo("resident memory: first round %lld KiB, largest %lld KiB, last %lld KiB", first, largest, last);
#ifndef __SANITIZE_ADDRESS__
        // Under the address sanitizer freed memory waits in its quarantine: only crashes count there.
        QVERIFY2(last < first + 64 * 1024, "memory did not come back near the first round's figure");
#endif
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DecorationLoopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "decoration_loop_test.moc"
