/*
 * Tests the host program from two sides: as a child process, judged by its exit code and output,
 * and in this process through HostWindow and Win32Window. Installation lays out a runnable copy
 * with its data folder, while projectWith points an in-process window straight at a library.
 * MIRELO_FAKE_APP tells the fake app what to do. For in-process windows it is set in this
 * process's own environment and stays there, so each test that loads the fake app this way sets it
 * before creating its window. The UTF helpers are tested as plain functions.
 */
#include "engine/engine.h"
#include "engine/view_controller.h"
#include "runner/host_window.h"
#include "runner/speech/stream_audio_player.h"
#include "runner/utf.h"
#include "runner/win32_window.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMargins>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <mutex>
#include <thread>

// Lets the type be a column in a test table. The macro specializes a Qt template and so must stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(std::u16string)

namespace {

// A runnable copy of the program whose data folder holds `library` as app.so
// (or nothing when `library` is empty, or these bytes when it is not a file).
struct Installation {
    // The folder is deleted with this object, so files written into it must be read while the
    // Installation is alive.
    QTemporaryDir dir;
    QString program;

    explicit Installation(const QString &library, const QByteArray &garbage = {})
    {
        program = dir.filePath(QStringLiteral("Mirelo"));
        QFile::copy(QStringLiteral(RUNNER_PROGRAM), program);
        // QFile::copy does not create folders, so this one must exist before app.so is placed in
        // it.
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        const QString target = dir.filePath(QStringLiteral("data/app.so"));
        if (!library.isEmpty())
            QFile::copy(library, target);
        else if (!garbage.isEmpty()) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
    }

    // Returns the program's exit code, -1 when it could not be started or was killed after 30
    // seconds, and -2 when it crashed. The negative values cannot be mistaken for the 0 and 1 the
    // tests expect.
    int run(const QStringList &arguments, const QString &fakeMode = {})
    {
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        // Set even when it is empty, so a mode left in this process by another test is not
        // inherited by the child.
        env.insert(QStringLiteral("MIRELO_FAKE_APP"), fakeMode);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(program, arguments);
        if (!process.waitForFinished(30000)) {
            process.kill();
            return -1;
        }
        // exitCode() has a meaning only after a normal exit, so the status is asked first.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
};

// Keeps the project made for the data folder and replaces just the library path, so a test can
// load a library without an Installation. The path is not checked here; a library that cannot be
// loaded shows up as CreateTopLevel returning false.
engine::EngineProject projectWith(const QString &library)
{
    engine::EngineProject project = engine::EngineProject::fromDataFolder(QStringLiteral("data"));
    project.applicationLibraryPath = library;
    return project;
}

}  // namespace

class RunnerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The last three rows fix the rule for malformed input: one surrogate without its partner
    // empties the whole result, so 'a', 0xD83D, 'b' gives "" and not "ab". U+1F600 is the valid
    // counterpart, a pair of units that becomes four bytes.
    void utf16ToUtf8_data()
    {
        QTest::addColumn<std::u16string>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << std::u16string() << QByteArray();
        QTest::newRow("ascii") << std::u16string(u"b c") << QByteArray("b c");
        QTest::newRow("chinese") << std::u16string(u"分身") << QByteArray("分身");
        QTest::newRow("surrogate pair") << std::u16string(u"\U0001F600") << QByteArray("\xF0\x9F\x98\x80");
        QTest::newRow("unpaired high") << std::u16string({u'a', char16_t(0xD83D), u'b'}) << QByteArray();
        QTest::newRow("lone low") << std::u16string({char16_t(0xDE00), u'a'}) << QByteArray();
        QTest::newRow("high at end") << std::u16string({u'a', char16_t(0xD83D)}) << QByteArray();
    }

    void utf16ToUtf8()
    {
        QFETCH(std::u16string, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(runner::Utf16ToUtf8(input.c_str())), expected);
        // A null pointer is accepted and gives an empty string. The check does not depend on the
        // row and is simply repeated with each.
        QCOMPARE(runner::Utf16ToUtf8(nullptr), std::string());
    }

    void validUtf8_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("abc") << true;
        QTest::newRow("chinese") << QByteArray("分身") << true;
        QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << true;
        // A byte of the form 10xxxxxx may only continue a character, but here it follows a plain
        // 'a'.
        QTest::newRow("stray continuation") << QByteArray("a\x80") << false;
        // 0xE5 announces three bytes and only two are there.
        QTest::newRow("truncated") << QByteArray("\xE5\x88") << false;
        // These two bytes would decode to U+002F, the slash, which fits in one byte; the longer
        // form must be refused.
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
        // The bytes decode to U+D800, a surrogate, which UTF-8 may not carry.
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        // The bytes decode to U+110000, one past the last code point.
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    }

    void validUtf8()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, valid);
        QCOMPARE(runner::IsValidUtf8(input.toStdString()), valid);
    }

    void argumentsReachTheAppWithoutTheProgramName_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<QByteArray>>("received");
        QTest::newRow("none") << QStringList() << QList<QByteArray>();
        // The blank in "b c" and the empty third argument show that arguments are neither split
        // nor dropped on the way.
        QTest::newRow("three") << QStringList{QStringLiteral("a"), QStringLiteral("b c"), QString()}
                               << QList<QByteArray>{"a", "b c", ""};
    }

    void argumentsReachTheAppWithoutTheProgramName()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<QByteArray>, received);
        Installation installation(QStringLiteral(FAKE_APP_LIBRARY));
        const QString out = installation.dir.filePath(QStringLiteral("args.txt"));
        // In this mode the fake app writes its arguments and closes its window after a frame was
        // drawn, so exit code 0 also shows that the library loaded, the engine drew and the
        // program ended by itself.
        QCOMPARE(installation.run(arguments, QStringLiteral("args:") + out), 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // With no arguments the file is empty and split still gives one empty element, so removing
        // the last is right there too. For three arguments "a\nb c\n\n" splits into "a", "b c", ""
        // and "", and just the final one goes.
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeLast();  // after the last newline
        QCOMPARE(lines, received);
    }

    void anInvalidArgumentBecomesEmptyInPlace()
    {
        Installation installation(QStringLiteral(FAKE_APP_LIBRARY));
        const QString out = installation.dir.filePath(QStringLiteral("args.txt"));
        // Raw bytes that are not UTF-8 reach the process through the locale's codec.
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MIRELO_FAKE_APP"), QStringLiteral("args:") + out);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral("/bin/sh"));
        // The shell builds the argument, because a QString could not carry the raw byte: printf
        // turns \377 into the single byte 0xFF, which occurs nowhere in UTF-8. With sh -c the
        // first word after the script becomes $0, here the program's path. exec replaces the
        // shell, so the exit code read below is the program's own.
        process.setArguments({QStringLiteral("-c"), QStringLiteral("exec \"$0\" a \"$(printf '\\377')\" c"),
                              installation.program});
        process.start();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The middle line is kept but empty. Dropping the bad argument would move "c" to the
        // second place.
        QCOMPARE(file.readAll(), QByteArray("a\n\nc\n"));
    }

    void aMissingOrBrokenAppLibraryEndsWithExitCodeOne_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QByteArray>("garbage");
        QTest::newRow("missing") << QString() << QByteArray();
        QTest::newRow("not a library") << QString() << QByteArray("this is not a shared object");
        // A real library without the application's entry.
        QTest::newRow("no entry") << QStringLiteral(ENGINE_LIBRARY) << QByteArray();
    }

    // The same installation is tried twice: as a child process, where the exit code counts, and in
    // this process, where CreateTopLevel must return false.
    void aMissingOrBrokenAppLibraryEndsWithExitCodeOne()
    {
        QFETCH(QString, library);
        QFETCH(QByteArray, garbage);
        Installation installation(library, garbage);
        // No mode is given, so a fake app that did load would keep its window open, and run would
        // end with -1 instead of 1.
        QCOMPARE(installation.run({}), 1);

        // In process: no window is ever shown.
        HostWindow window(projectWith(installation.dir.filePath(QStringLiteral("data/app.so"))));
        QVERIFY(!window.CreateTopLevel(QStringLiteral("Mirelo"), {10, 10}, {1280, 720}));
        // The wait lets queued events run, so a window shown late would be noticed too.
        QTest::qWait(50);
        // After the failure window() may be null; either no window or a hidden one is accepted.
        QVERIFY(!window.window() || !window.window()->isVisible());
    }

    void theWindowAppearsOnlyAfterTheFirstFrame()
    {
        // In this mode the app returns without handing over a root view, so no frame can be drawn
        // until the test sets a view itself.
        qputenv("MIRELO_FAKE_APP", "silent");
        HostWindow window(projectWith(QStringLiteral(FAKE_APP_LIBRARY)));
        QVERIFY(window.CreateTopLevel(QStringLiteral("Mirelo"), {10, 10}, {1280, 720}));
        QTest::qWait(100);
        QVERIFY(!window.window()->isVisible());

        engine::Engine *engine = window.viewController()->engine();
        engine->setRootView(new QWidget);
        QTRY_VERIFY(window.window()->isVisible());
        QVERIFY(engine->hasDrawnFrame());
        // Placed and sized by its outer frame, as a native overlapped window is.
        QCOMPARE(window.window()->frameGeometry(), QRect(10, 10, 1280, 720));
        // Frame margins depend on the platform, so they are read and not assumed: the inner size
        // plus the margins must come to 1280 by 720.
        const QMargins frame = window.window()->windowHandle()->frameMargins();
        QCOMPARE(window.window()->size(), QSize(1280 - frame.left() - frame.right(), 720 - frame.top() - frame.bottom()));
    }

    void theAppSetsUpItsWindow()
    {
        // This test loads the real application. The window is created 720 high including its
        // frame, so a height of 800 afterwards shows that the app has set the size itself.
        HostWindow window(projectWith(QStringLiteral(REAL_APP_LIBRARY)));
        QVERIFY(window.CreateTopLevel(QStringLiteral("Mirelo"), {10, 10}, {1280, 720}));
        QWidget *top = window.window();
        QTRY_VERIFY(window.viewController()->engine()->rootView());
        QTRY_VERIFY(top->isVisible());
        QCOMPARE(top->windowTitle(), QStringLiteral("Mirelo"));
        QCOMPARE(top->size(), QSize(1200, 800));
        QCOMPARE(top->minimumSize(), QSize(900, 600));
        // The request lies below the minimum in both directions and must end at 900 by 600.
        top->resize(400, 300);
        QCOMPARE(top->size(), QSize(900, 600));
    }

    // The layout option reaches the app through the runner, as an argument or from the
    // environment: a phone-sized window that opens the tabs.
    void thePhoneLayoutOpensTheTabs_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("location");
        QTest::newRow("argument") << QStringList{QStringLiteral("--layout"), QStringLiteral("phone")} << QString()
                                  << QSize(390, 844) << QStringLiteral("/mainTab");
        QTest::newRow("joined argument") << QStringList{QStringLiteral("--layout=phone")} << QString() << QSize(390, 844)
                                         << QStringLiteral("/mainTab");
        QTest::newRow("environment") << QStringList() << QStringLiteral("phone") << QSize(390, 844)
                                     << QStringLiteral("/mainTab");
        // The environment asks for the phone and the argument for the desktop, so the desktop size
        // and page show that the argument wins.
        QTest::newRow("argument over environment")
            << QStringList{QStringLiteral("--layout"), QStringLiteral("desktop")} << QStringLiteral("phone")
            << QSize(1200, 800) << QStringLiteral("/mainPage");
    }

    void thePhoneLayoutOpensTheTabs()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QSize, size);
        QFETCH(QString, location);
        // A fresh home, with its own data and config folders, keeps state saved by earlier runs
        // from changing which page opens.
        QTemporaryDir home;
        const QString shot = home.filePath(QStringLiteral("shot.png"));
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The test learns from the output which page was opened, so trace messages are turned on.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("mirelo.trace*=true"));
        env.insert(QStringLiteral("MIRELO_SCREENSHOT"), shot);
        // Service calls are pointed at the local machine, so the result does not depend on an
        // outside server.
        env.insert(QStringLiteral("MIRELO_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // Removed first, so a value set in the surrounding environment cannot reach the rows that
        // leave this column empty.
        env.remove(QStringLiteral("MIRELO_LAYOUT"));
        if (!environment.isEmpty())
            env.insert(QStringLiteral("MIRELO_LAYOUT"), environment);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(RUNNER_PROGRAM), arguments);
        QByteArray output;
        // The program does not end by itself, so the test polls until the output names an opened
        // page and the screenshot has the expected size. A file that is missing or cannot be read
        // yet gives a null image of size 0 by 0, and the polling goes on. Output is added up
        // because readAll returns just what is new.
        const bool opened = QTest::qWaitFor([&] {
            output += process.readAll();
            return output.contains("[MyApp] opens") && QImage(shot).size() == size;
        }, 30000);
        process.kill();
        process.waitForFinished();
        QVERIFY2(opened, output.constData());
        // The line feed belongs to the searched text: "/mainTab" must be the whole location and
        // not the start of a longer one.
        QVERIFY2(output.contains(QByteArray("[MyApp] opens " + location.toUtf8() + '\n')), output.constData());
    }

    // Each activation gives the keyboard to the content, as a native window gives it to its
    // child, but a control inside the content that had it keeps it.
    void activationLeavesTheKeyboardInTheContent()
    {
        Win32Window window;
        QVERIFY(window.CreateTopLevel(QStringLiteral("Mirelo"), {10, 10}, {640, 480}));
        auto *content = new QWidget;
        auto *field = new QLineEdit(content);
        window.AttachChildContent(content);
        QVERIFY(window.MakeVisible());
        window.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.window()));
        // No control inside had the keyboard before this first activation, so it goes to the
        // content itself.
        QCOMPARE(QApplication::focusWidget(), content);

        field->setFocus();
        // A second window is needed to take the activation away; activating a window that is
        // already active would test nothing.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        window.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.window()));
        QCOMPARE(QApplication::focusWidget(), field);
    }

    void closingReleasesTheEngine()
    {
        qputenv("MIRELO_FAKE_APP", "");
        HostWindow window(projectWith(QStringLiteral(FAKE_APP_LIBRARY)));
        QVERIFY(window.CreateTopLevel(QStringLiteral("Mirelo"), {10, 10}, {1280, 720}));
        QTRY_VERIFY(window.window()->isVisible());
        window.window()->close();
        // Asked right after close() with no event loop in between, so the controller must go
        // during the close and not by a later delete. The window object itself remains, just
        // hidden.
        QVERIFY(!window.viewController());
        QVERIFY(!window.window()->isVisible());
    }

    // Without its speech library the program reads nothing aloud and says why, as
    // without a sound device.
    void aMissingSpeechLibraryFailsLikeAMissingDevice()
    {
        QTemporaryDir empty;
        // The path lies in an empty folder, so loading must fail. It is set before the window
        // exists and thus before the player can look for the library.
        qputenv("MIRELO_SPEECH_LIBRARY", empty.filePath(QStringLiteral("speech.so")).toUtf8());
        qputenv("MIRELO_FAKE_APP", "");
        HostWindow window(projectWith(QStringLiteral(FAKE_APP_LIBRARY)));
        QVERIFY(window.CreateTopLevel(QStringLiteral("Mirelo"), {10, 10}, {1280, 720}));
        QStringList errors;
        std::mutex lock;
        // The callback and the final checks take the same lock, so the list is not read while
        // another thread adds to it.
        window.player()->SetErrorCallback([&](const std::string &text) {
            std::lock_guard guard(lock);
            errors << QString::fromStdString(text);
        });
        QVERIFY(!window.player()->Initialize());
        window.player()->PlayTextToVoice("hello", "http://127.0.0.1:1/tts", "tk", "s", 0, {});
        qunsetenv("MIRELO_SPEECH_LIBRARY");
        std::lock_guard guard(lock);
        // value(0) gives an empty string when no error came, so the comparison fails instead of
        // reading past the end. The load error must be the first; the request error may stand at
        // any place.
        QCOMPARE(errors.value(0), QStringLiteral("Failed to load audio library"));
        QVERIFY(errors.contains(QStringLiteral("Failed to send request")));
    }

    void theSoundServerIsFirstContactedByTheFirstReadAloud()
    {
        // A stand-in sound server that hangs up on every caller, counting them.
        QTemporaryDir sockets;
        QLocalServer server;
        QVERIFY(server.listen(sockets.filePath(QStringLiteral("native"))));
        int contacts = 0;
        connect(&server, &QLocalServer::newConnection, &server, [&] {
            // One signal may stand for several waiting callers, so the loop takes all that are
            // pending.
            while (QLocalSocket *caller = server.nextPendingConnection()) {
                ++contacts;
                caller->abort();
                caller->deleteLater();
            }
        });
        // The variables are set before the window is created, so a contact made too early, during
        // start-up, would reach this server and be counted.
        qputenv("PULSE_SERVER", "unix:" + server.fullServerName().toUtf8());
        qputenv("MIRELO_FAKE_APP", "");
        qputenv("MIRELO_SPEECH_LIBRARY", SPEECH_LIBRARY);

        HostWindow window(projectWith(QStringLiteral(FAKE_APP_LIBRARY)));
        QVERIFY(window.CreateTopLevel(QStringLiteral("Mirelo"), {10, 10}, {1280, 720}));
        QTRY_VERIFY(window.window()->isVisible());
        // Gives an unwanted contact time to happen; without the wait a count of 0 would prove
        // little.
        QTest::qWait(300);
        QCOMPARE(contacts, 0);
        // Nor is the speech library, nor Qt Multimedia.
        QVERIFY(!testing_support::libraryLoaded("/speech.so"));
        // Both checks look at the whole process, so a test that loads the real speech library must
        // not run before this one.
        QVERIFY(!testing_support::libraryLoaded("libQt6Multimedia"));

        // The device opens when reading aloud begins; it blocks until the server answers.
        std::thread first([&window] { window.player()->Initialize(); });
        // Initialize runs on its own thread because this one must keep its event loop going: the
        // server takes its callers here, and blocking would leave the device waiting for an
        // answer.
        const bool contacted = QTest::qWaitFor([&] { return contacts > 0; });
        // Joined before the result is checked. A failed QVERIFY returns from the function, and
        // destroying a thread that is still joinable would end the whole program.
        first.join();
        qunsetenv("PULSE_SERVER");
        qunsetenv("MIRELO_SPEECH_LIBRARY");
        QVERIFY(contacted);
        QVERIFY(testing_support::libraryLoaded("libQt6Multimedia"));
    }
};

QTEST_MAIN(RunnerTest)
#include "runner_test.moc"
