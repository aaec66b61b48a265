/*
 * Checks that a newer version is announced, that its release notes split into lines, and that the
 * update dialog opens addresses and closes as it should. Each `_data` method fills a table, and Qt
 * Test runs the method of the same name once per row, reading the columns with QFETCH. The version
 * rule runs against a fake service on loopback. The dialog tests go through `Window`, which must
 * exist before a dialog is shown because it sets the root widget and the URL opener for the whole
 * program.
 */
#include "app/core/config/app_settings.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/main_page_cubit.h"
#include "app/presentation/frame/version_update_dialog.h"
#include "tests/frame/frame_support.h"
#include "tests/frame/frame_tests.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace app;
using fakeservice::Response;

namespace {

// A window to show dialogs in, with the browser replaced by a list of what it was asked.
struct Window {
    Window()
    {
        // Both hooks below are static, so only one `Window` should be alive at a time: a second
        // would take over the root widget and the opener of the first.
        window.resize(1200, 800);
        window.show();
        PlatformUtils::setRootWidget(&window);
        // The lambda keeps `this` and reads `opens` at the click, so a test may change the answer
        // after construction.
        VersionUpdateDialog::setUrlOpener([this](const QUrl &url) {
            opened.append(url.toString());
            return opens;
        });
    }
    // The body runs before the members are destroyed, so both hooks are cleared while `window` and
    // `opened` still exist and nothing is left pointing at them.
    ~Window()
    {
        PlatformUtils::setRootWidget(nullptr);
        VersionUpdateDialog::setUrlOpener({});
    }
    PageDialog *dialog() const { return window.findChild<PageDialog *>(); }
    // Searched anew on each call, so a test gets null once the dialog has left the window instead
    // of holding a stale pointer.
    VersionUpdateDialog *shown() const { return window.findChild<VersionUpdateDialog *>(); }

    QWidget window;
    QStringList opened;
    bool opens = true;
};

// Makes an answer that counts as newer. No `url` and an empty `url` are different inputs, which is
// why it is optional.
PcVersionResponse answer(std::optional<QString> url, std::optional<bool> force = std::nullopt)
{
    PcVersionResponse v;
    v.versionValue = 101;
    v.version = QStringLiteral("1.1.0");
    v.downloadUrl = std::move(url);
    v.forceUpdate = force;
    return v;
}

}  // namespace

void VersionTest::versionRule_data()
{
    QTest::addColumn<QJsonValue>("versionValue");
    QTest::addColumn<bool>("published");
    QTest::newRow("100") << QJsonValue(100) << false;
    QTest::newRow("101") << QJsonValue(101) << true;
    // Here the key is sent with a JSON null as its value.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Null) << false;
    // Undefined is never sent: it marks the row in which the service answers with an error.
    QTest::newRow("failure") << QJsonValue(QJsonValue::Undefined) << false;
}

void VersionTest::versionRule()
{
    QFETCH(QJsonValue, versionValue);
    QFETCH(bool, published);
    fakeservice::FakeService fake;
    QVERIFY(fake.start());
    // The address must be in the environment before the settings are reloaded, so that this row
    // talks to its own fake service.
    qputenv("MIRELO_SERVICE_URL", fake.baseUrl().toString().toUtf8());
    AppSettings::reload();
    if (versionValue.isUndefined())
        fake.route("GET", frametest::api("/pc-version/latest"), Response::envelope(QJsonValue::Null, 500, QStringLiteral("x")));
    else
        fake.route("GET", frametest::api("/pc-version/latest"),
                   Response::envelope(QJsonObject{{QStringLiteral("versionValue"), versionValue}}));
    MainPageCubit cubit(std::make_shared<DeviceRepository>());
    QVERIFY(frametest::finish(cubit.checkVersionUpdate()));
    QCOMPARE(bool(cubit.state().latestVersion), published);
    // One request even when nothing is published: this shows that a false result comes from the
    // answer and not from a check that never ran.
    QCOMPARE(fake.count("GET", frametest::api("/pc-version/latest")), 1);
    cubit.close();
}

void VersionTest::releaseNotes_data()
{
    QTest::addColumn<std::optional<QString>>("content");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("missing") << std::optional<QString>() << QStringList{QStringLiteral("优化体验，修复问题")};
    // The doubled backslash puts two characters, a backslash and an n, into the text; the next row
    // has a real line feed.
    QTest::newRow("written \\n") << std::optional<QString>(QStringLiteral("修复登录\\n提升速度"))
                                 << QStringList{QStringLiteral("修复登录"), QStringLiteral("提升速度")};
    QTest::newRow("line feed") << std::optional<QString>(QStringLiteral("a\nb")) << QStringList{"a", "b"};
    // Cut at both kinds of break, this gives "a", three spaces, two empty strings and "  b \t";
    // the middle three are dropped and the last keeps its outer spaces.
    QTest::newRow("blank lines dropped, leading spaces kept")
        << std::optional<QString>(QStringLiteral("a\n   \n\\n\n  b \t")) << QStringList{"a", "  b \t"};
    // Notes that are present but blank give an empty list, not the default line used when they are
    // missing.
    QTest::newRow("only blanks") << std::optional<QString>(QStringLiteral(" \\n ")) << QStringList{};
}

void VersionTest::releaseNotes()
{
    QFETCH(std::optional<QString>, content);
    QFETCH(QStringList, lines);
    QCOMPARE(releaseNoteLines(content), lines);
}

void VersionTest::updateButton_data()
{
    QTest::addColumn<std::optional<QString>>("url");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<bool>("stays");
    QTest::newRow("missing") << std::optional<QString>() << true << QStringList{} << true;
    QTest::newRow("empty") << std::optional<QString>(QString()) << true << QStringList{} << true;
    QTest::newRow("https") << std::optional<QString>(QStringLiteral("https://dl.example/app.exe")) << true
                           << QStringList{"https://dl.example/app.exe"} << true;
    QTest::newRow("http, cannot open") << std::optional<QString>(QStringLiteral("http://dl.example/a")) << false
                                       << QStringList{"http://dl.example/a"} << false;
    // The opener would succeed here, so the empty list proves that the dialog itself never passed
    // the address on.
    QTest::newRow("local file not launched") << std::optional<QString>(QStringLiteral("file:///tmp/setup.sh")) << true
                                             << QStringList{} << false;
    QTest::newRow("other scheme not launched") << std::optional<QString>(QStringLiteral("ms-settings:windowsupdate"))
                                               << true << QStringList{} << false;
}

void VersionTest::updateButton()
{
    QFETCH(std::optional<QString>, url);
    QFETCH(bool, opens);
    QFETCH(QStringList, opened);
    QFETCH(bool, stays);
    Window w;
    w.opens = opens;
    showVersionUpdateDialog(true, answer(url));
    QTRY_VERIFY(w.shown());
    QCOMPARE(w.shown()->versionLine(), QStringLiteral("v1.0.0 → 1.1.0"));
    QTest::mouseClick(w.shown()->updateButton(), Qt::LeftButton);
    // A close may be finished by the event loop, so it gets time to happen before the test checks
    // whether the dialog stays.
    QTest::qWait(10);
    QCOMPARE(w.opened, opened);
    QCOMPARE(bool(w.shown()), stays);
    if (w.dialog())
        w.dialog()->finish(std::nullopt);
}

void VersionTest::forcedDialogStays()
{
    Window w;
    PcVersionResponse forced = answer(QStringLiteral("https://dl.example/a"), true);
    // Without a version the line under test ends right after the arrow and its space.
    forced.version.reset();
    // Thirty lines of 40 letters, each followed by a written break: 30 × 42 = 1260 characters,
    // enough to overflow the body.
    forced.updateContent = QString(40, u'x').append(QStringLiteral("\\n")).repeated(30);
    showVersionUpdateDialog(false, forced);
    QTRY_VERIFY(w.shown());
    QVERIFY(!w.shown()->cancelButton());
    QCOMPARE(w.shown()->versionLine(), QStringLiteral("v1.0.0 → "));
    // Long notes scroll inside the body; the buttons stay in the card.
    QTRY_VERIFY(w.shown()->body()->verticalScrollBar()->maximum() > 0);
    QVERIFY(w.shown()->updateButton()->geometry().bottom() < VersionUpdateDialog::kHeight);

    // Three attempts to close it: a press near the corner outside the card, Escape, and the update
    // button. The dialog must survive them all, with the address opened once.
    QTest::mouseClick(w.dialog(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(w.dialog(), Qt::Key_Escape);
    QTest::mouseClick(w.shown()->updateButton(), Qt::LeftButton);
    QTest::qWait(10);
    QVERIFY(w.shown());
    QCOMPARE(w.opened.size(), 1);
    // The first dialog has to be gone before the next is shown, since `shown()` returns whichever
    // one it finds first.
    w.dialog()->finish(std::nullopt);
    QTest::qWait(10);

    // Not forced: a cancel button, and a press outside closes.
    showVersionUpdateDialog(true, answer(QString(), false));
    QTRY_VERIFY(w.shown());
    QVERIFY(w.shown()->cancelButton());
    QTest::mouseClick(w.dialog(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!w.shown());
}
