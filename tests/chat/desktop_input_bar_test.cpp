// The desktop input bar, offscreen: Enter and its exceptions, send and stop, the
// attach menu by avatar ownership, and the upload chips.

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/core/utils/text_controller.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/ui/kit/desktop_input_bar.h"
#include "app/ui/kit/focus_ring.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/chat/chat_input_tests.h"
#include "tests/services/shell_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace app;

namespace {

// Turns compact rows into tasks in the same order, which is the order the chips are expected in.
// The file path stays unset; a test that needs a preview or a retry fills it in afterwards.
QList<UploadTask> tasksOf(const QList<std::tuple<QString, QString, UploadStatus, double>> &rows)
{
    QList<UploadTask> tasks;
    for (const auto &[id, name, status, progress] : rows) {
        UploadTask task;
        task.id = id;
        task.fileName = name;
        task.status = status;
        task.progress = progress;
        tasks.append(task);
    }
    return tasks;
}

}  // namespace

// Drives a real input bar with simulated keys and clicks and reads the results from three places:
// the callback counters, the cubits' states and the child widgets found by object name. The fake
// service starts once for the whole class, while the cubits are made anew for each test or table
// row. A test builds its bar with makeBar(), or by hand when it needs other callbacks, and it can
// emit a prepared state into a cubit to put the bar into a situation without going through the
// steps that lead there.
class DesktopInputBarTest : public QObject {
    Q_OBJECT

    fakeservice::FakeService fake;
    // Holds the picture and the text file that the upload test writes; the directory is removed
    // together with this object.
    QTemporaryDir dir;
    // The bar gets plain pointers to these three cubits, so they must outlive it. It is declared
    // after them and is therefore destroyed first.
    std::unique_ptr<ChatInputCubit> input;
    std::unique_ptr<ChatUploadCubit> upload;
    std::unique_ptr<AuthCubit> auth;
    std::unique_ptr<DesktopInputBar> bar;
    // Raised by the callbacks from makeBar() and set back to zero in init(), so a count covers a
    // single test or row.
    int sends = 0, stops = 0, attaches = 0;

    // Builds and shows a bar on the current cubits. An avatarCode of std::nullopt stands for a
    // chat without an avatar, and withAttach = false leaves onAttach empty. A test that swaps a
    // cubit must drop the old bar first and then call this again.
    void makeBar(std::optional<QString> avatarCode = QStringLiteral("mine"), bool withAttach = true)
    {
        DesktopInputBarArgs args;
        args.onSend = [this] { ++sends; };
        if (withAttach)
            args.onAttach = [this] { ++attaches; };
        args.onStop = [this] { ++stops; };
        args.avatarCode = avatarCode;
        args.auth = auth.get();
        bar = std::make_unique<DesktopInputBar>(input.get(), upload.get(), args);
        bar->resize(720, 220);
        bar->show();
        // Layout and painting are needed before positions, heights and grabbed pixels mean
        // anything, so the helper waits until the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    }
    // This lookup and the one below go by object name and return null when there is no such child.
    // Renaming a widget in the bar therefore breaks the tests at run time, not when they are
    // compiled.
    QPlainTextEdit *field() const { return bar->findChild<QPlainTextEdit *>("inputField"); }
    QAbstractButton *button(const char *name) const { return bar->findChild<QAbstractButton *>(name); }
    // Leaves out chips that were explicitly hidden and sorts the rest by their x position, because
    // findChildren() follows the object tree and not the order on screen. The result is a
    // snapshot: call it again after the tasks change.
    QList<QWidget *> visibleChips() const
    {
        QList<QWidget *> out;
        for (QWidget *chip : bar->findChildren<QWidget *>("attachmentChip"))
            if (!chip->isHidden())
                out << chip;
        std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fake.start());
        fakeservice::samples::registerAll(fake);
        QVERIFY(dir.isValid());
    }

    // QTest calls this before each test function and before each row of a table, so no typed text,
    // task or login carries over.
    void init()
    {
        sends = stops = attaches = 0;
        input.reset(ChatInputCubit::desktop());
        // The repository talks to the local fake service under /api/v2, which is where the retry
        // in uploadChips() sends its request.
        upload = std::make_unique<ChatUploadCubit>(
            "av", std::make_shared<AiChatRepositoryImpl>(
                      std::make_shared<HttpClient>(fake.baseUrl().toString() + QStringLiteral("/api/v2"))));
        auth = std::make_unique<AuthCubit>();
        AuthState signedIn;
        UserAvatarBriefResponse mine;
        mine.avatarCode = QStringLiteral("mine");
        // The default-built entry comes first, so finding "mine" means going past an avatar that
        // does not match instead of looking only at the first.
        signedIn.avatars = QList<UserAvatarBriefResponse>{UserAvatarBriefResponse{}, mine};
        auth->emit(signedIn);
    }

    void cleanup()
    {
        // The bar goes before the cubits it points to; the other way round it would be left with
        // dangling pointers while it is being destroyed.
        bar.reset();
        upload.reset();
        input.reset();
        auth.reset();
    }

    // Enter sends only a sendable text and never types a new line; Shift+Enter does.
    void enterKey_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("after");
        // In the "text" row the spaces around "hi" survive and the field is not emptied: the bar
        // only calls onSend, and the callback here does nothing but count. Clearing the text after
        // a send is thus not the bar's work.
        QTest::newRow("empty") << "" << int(Qt::Key_Return) << false << 0 << "";
        QTest::newRow("blank") << "   " << int(Qt::Key_Return) << false << 0 << "   ";
        QTest::newRow("text") << " hi " << int(Qt::Key_Return) << false << 1 << " hi ";
        QTest::newRow("keypad") << "hi" << int(Qt::Key_Enter) << false << 1 << "hi";
        QTest::newRow("shift") << "hi" << int(Qt::Key_Return) << true << 0 << "hi\n";
    }
    void enterKey()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(int, sent);
        QFETCH(QString, after);
        makeBar();
        field()->setFocus();
        QTest::keyClicks(field(), typed);
        // Checked before the key press, since the decision to send depends on the typed text
        // having reached the cubit.
        QCOMPARE(input->state().currentInput, typed);
        QTest::keyClick(field(), Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(sends, sent);
        QCOMPARE(field()->toPlainText(), after);
        QCOMPARE(input->state().currentInput, after);
    }

    // While an input method composes, its Enter belongs to it: nothing is sent.
    void enterDuringCompositionNeverSends()
    {
        makeBar();
        field()->setFocus();
        QTest::keyClicks(field(), "ok");
        // This event carries only preedit text. It is shown in the field but is not part of its
        // document, so currentInput must stay "ok" without the "ni".
        QInputMethodEvent compose(QStringLiteral("ni"), {});
        QApplication::sendEvent(field(), &compose);
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(sends, 0);
        QCOMPARE(input->state().currentInput, QString("ok"));
        // An event with a commit string and no preedit text ends the composition and inserts 你.
        // The same Enter key that was held back before must now send.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("你"));
        QApplication::sendEvent(field(), &commit);
        QCOMPARE(input->state().currentInput, QString("ok你"));
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(sends, 1);
    }

    // The send picture does nothing until there is text; while streaming, stop replaces it.
    void sendAndStop()
    {
        makeBar();
        QTest::mouseClick(button("sendButton"), Qt::LeftButton);
        QCOMPARE(sends, 0);
        // Set through the controller and not typed, to show that the field follows the cubit's
        // text and that the cursor lands at the end, where typing would go on.
        input->textController()->setText("多行\n文本");
        QCOMPARE(field()->toPlainText(), QString("多行\n文本"));
        QCOMPARE(field()->textCursor().position(), field()->toPlainText().size());
        QTest::mouseClick(button("sendButton"), Qt::LeftButton);
        QCOMPARE(sends, 1);

        // Only one of the two buttons is offered at a time. Switching back below must restore the
        // send button, not just hide the stop button.
        bar->setStreaming(true);
        QVERIFY(button("sendButton")->isHidden());
        QVERIFY(!button("stopButton")->isHidden());
        QTest::mouseClick(button("stopButton"), Qt::LeftButton);
        // The stop click must not count as a send: sends is still 1 here, and the Enter that
        // follows brings it to 2.
        QCOMPARE(stops, 1);
        // The page decides what an Enter during streaming does.
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(sends, 2);
        bar->setStreaming(false);
        QVERIFY(!button("sendButton")->isHidden());
        QVERIFY(button("stopButton")->isHidden());
    }

    // The field grows to four lines and then stops growing; speech input locks it, and the
    // keyboard asked into the field goes to the button that ends speech input instead.
    void fieldGrowsAndLocks()
    {
        makeBar();
        // Pixel heights depend on the font and the style, so the test compares the heights of one,
        // two and four lines with each other and then expects seven lines to be as tall as four.
        const int one = field()->height();
        input->textController()->setText("1\n2");
        const int two = field()->height();
        input->textController()->setText("1\n2\n3\n4");
        const int four = field()->height();
        input->textController()->setText("1\n2\n3\n4\n5\n6\n7");
        QVERIFY(one < two && two < four);
        QCOMPARE(field()->height(), four);

        // A copy of the state with the recording flag set is emitted directly, so the lock is
        // tested without a microphone or a speech service.
        ChatInputState recording = input->state();
        recording.isDesktopVoiceRecording = true;
        input->emit(recording);
        QVERIFY(!field()->isEnabled());
        bar->activateWindow();
        // QApplication::focusWidget() reports a widget only while its window is active, so the
        // wait has to come before the focus check.
        QVERIFY(QTest::qWaitForWindowActive(bar.get()));
        bar->focusField();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button("voiceButton")));
    }

    void togglesFollowTheState()
    {
        makeBar();
        QTest::mouseClick(button("toggleThinking"), Qt::LeftButton);
        QTest::mouseClick(button("toggleAgent"), Qt::LeftButton);
        // Two of the three toggles were clicked; the network one is checked as well, to show that
        // a click does not spill over to its neighbour.
        QVERIFY(input->state().isThinking && !input->state().isNetworkEnabled && input->state().isAgentEnabled);
        QVERIFY(button("toggleThinking")->isChecked() && !button("toggleNetwork")->isChecked());
        // The old bar is dropped before its input cubit is replaced, since it still points to it.
        // The new one combines the group cubit, no avatar and no attach callback, and must hide
        // all three buttons checked below.
        bar.reset();
        input.reset(ChatInputCubit::group());
        makeBar(std::nullopt, false);
        QVERIFY(button("toggleAgent")->isHidden());
        QVERIFY(button("attachButton")->isHidden());
        QVERIFY(button("voiceButton")->isHidden());
    }

    // The avatar's resources only for the user's own avatar; choosing closes the menu.
    void attachMenuByOwnership()
    {
        using Item = DesktopInputBar::MenuItemType;
        // "mine" matches an avatar in the signed-in state from init(), so the avatar's own
        // resources come first in the menu, ahead of the two entries other avatars get too.
        makeBar(QStringLiteral("mine"));
        QTest::mouseClick(button("attachButton"), Qt::LeftButton);
        QVERIFY(bar->isAttachMenuOpen());
        QCOMPARE(bar->attachMenuItems(), (QList<Item>{Item::avatarResource, Item::recentFiles, Item::uploadFile}));
        QVERIFY(button("menuAvatarResource"));
        QTest::mouseClick(button("menuUploadFile"), Qt::LeftButton);
        QVERIFY(!bar->isAttachMenuOpen());
        QCOMPARE(attaches, 1);

        // A press outside the menu closes it, and one on 📎 leaves it closed; one on the
        // menu's own background does not.
        QTest::mouseClick(button("attachButton"), Qt::LeftButton);
        QWidget *menu = bar->findChild<QWidget *>("attachMenu");
        // It opens from the paperclip: right-aligned with it, just above it.
        const QRect clip(button("attachButton")->mapTo(menu->parentWidget(), QPoint(0, 0)), button("attachButton")->size());
        // Both rectangles are in the coordinates of the menu's parent. QRect::right() and bottom()
        // give the last pixel inside, so with the clip's top at 100 the menu's bottom may lie from
        // 89 to 99.
        QCOMPARE(menu->geometry().right(), clip.right());
        QVERIFY(menu->geometry().bottom() < clip.top() && menu->geometry().bottom() > clip.top() - 12);
        // A point near the corner hits the menu's own surface and not one of its rows, which would
        // pick an entry and close it.
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(bar->isAttachMenuOpen());
        QTest::mouseClick(field()->viewport(), Qt::LeftButton);
        QVERIFY(!bar->isAttachMenuOpen());
        QVERIFY(menu->isHidden());
        QTest::mouseClick(button("attachButton"), Qt::LeftButton);
        QVERIFY(bar->isAttachMenuOpen());
        // The press on the button is also a press outside the menu. If the menu closed on the
        // press and the click then toggled it, it would open again at once.
        QTest::mouseClick(button("attachButton"), Qt::LeftButton);
        QVERIFY(!bar->isAttachMenuOpen());

        // An avatar code missing from the user's list and no code at all must both lead to the
        // short menu.
        for (const std::optional<QString> &other : {std::optional<QString>("public"), std::optional<QString>()}) {
            bar.reset();
            makeBar(other);
            QCOMPARE(bar->attachMenuItems(), (QList<Item>{Item::recentFiles, Item::uploadFile}));
        }
        // After signing out there is no avatar list left to match, so even "mine" no longer counts
        // as the user's own.
        auth->emit(AuthState{});
        bar.reset();
        makeBar(QStringLiteral("mine"));
        QCOMPARE(bar->attachMenuItems(), (QList<Item>{Item::recentFiles, Item::uploadFile}));
    }

    // The open menu holds the keyboard: Tab and the arrows walk its rows with the ring, round
    // from the last to the first; Return or Space picks the row; Esc closes it. Each way the
    // field has the keyboard again, its text as it was.
    void attachMenuTakesTheKeyboard()
    {
        // A foreign avatar gives a menu of just two rows, so a second step in the same direction
        // already shows the wrap-around.
        makeBar(QStringLiteral("public"));
        bar->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(bar.get()));
        field()->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(field(), QStringLiteral("draft text"));
        // Opens the menu by mouse and also requires the first row to have the keyboard, which the
        // key presses below start from.
        const auto open = [this] {
            QTest::mouseClick(button("attachButton"), Qt::LeftButton);
            return bar->isAttachMenuOpen() && QApplication::focusWidget() == button("menuRecentFiles");
        };
        // The shared end condition for each way of closing. The unchanged draft shows that the
        // keys meant for the menu did not reach the field as text.
        const auto closedToField = [this] {
            return !bar->isAttachMenuOpen() && QApplication::focusWidget() == field()
                   && field()->toPlainText() == QStringLiteral("draft text");
        };
        // Each opening makes its rows anew.
        QAbstractButton *recent = nullptr;
        // Inside this test the name means the menu row and hides the fixture's upload cubit.
        QAbstractButton *upload = nullptr;
        const auto rows = [&] {
            recent = button("menuRecentFiles");
            upload = button("menuUploadFile");
        };

        QVERIFY(open());
        rows();
        // Starting on the first row, Down moves to upload, Down again wraps to recent, and Up
        // wraps back to upload. The pairs copy the pointers, so rows() must have run before the
        // loop.
        for (const auto &[key, to] : {std::pair{Qt::Key_Down, upload}, std::pair{Qt::Key_Down, recent},
                                      std::pair{Qt::Key_Up, upload}}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(QApplication::focusWidget(), to);
            QVERIFY(ui::showsFocusRing(to));
        }
        QTest::keyClick(upload, Qt::Key_Return);
        QCOMPARE(attaches, 1);
        QVERIFY(closedToField());

        QVERIFY(open());
        // The pointers from the first opening belong to rows that have been replaced, so they are
        // looked up again before use.
        rows();
        QTest::keyClick(recent, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), upload);
        QTest::keyClick(upload, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), recent);
        // Backtab on the first row wraps to the last, so Space picks the upload row and the attach
        // count goes from 1 to 2. Closing with Escape later must leave it at 2.
        QTest::keyClick(recent, Qt::Key_Backtab);
        QTest::keyClick(upload, Qt::Key_Space);
        QCOMPARE(attaches, 2);
        QVERIFY(closedToField());

        QVERIFY(open());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(closedToField());
        QCOMPARE(attaches, 2);
    }

    // Picked resources reach the page one by one, in the order they came.
    void resourcesArePassedOnInOrder()
    {
        // Built by hand because makeBar() sets neither pickResources nor onResourceSelected. The
        // menu entry is chosen by a direct call, so this bar is never shown.
        DesktopInputBarArgs args;
        QList<QString> received;
        bool askedForAvatar = false;
        args.onSend = [] {};
        args.onAttach = [] {};
        args.avatarCode = QStringLiteral("mine");
        args.auth = auth.get();
        args.onResourceSelected = [&](const ResourceSelection &one) {
            // The selection is a variant of two types whose identifiers differ, a number in one
            // and a text in the other. Going through QVariant turns both into text, so 7 arrives
            // as "7" beside "s9".
            received << std::visit([](const auto &r) { return r.id ? QVariant(*r.id).toString() : QString(); }, one);
        };
        // Stands in for the picker dialog: it notes whether avatar resources were asked for and
        // answers at once with one entry of each kind.
        args.pickResources = [&](bool avatar, std::function<void(QList<ResourceSelection>)> done) {
            askedForAvatar = avatar;
            ResourceFileRespVO a;
            a.id = 7;
            ChatSessionFileRespVO b;
            b.id = QStringLiteral("s9");
            done({a, b});
        };
        bar = std::make_unique<DesktopInputBar>(input.get(), upload.get(), args);
        bar->chooseMenuItem(DesktopInputBar::MenuItemType::avatarResource);
        QVERIFY(askedForAvatar);
        QCOMPARE(received, (QList<QString>{"7", "s9"}));
    }

    // Chips in queue order; a failed one has a red border and retries on a tap; the
    // corner button removes a chip at once; pictures preview, other files get a card.
    void uploadChips()
    {
        makeBar();
        QVERIFY(bar->findChild<QWidget *>("attachmentChips")->isHidden());
        ChatUploadState s;
        // One task per state that looks different: running, finished and failed. The capital
        // letters in photo.PNG also check that the preview does not depend on case.
        s.tasks = tasksOf({{"t1", "notes.txt", UploadStatus::uploading, 0.4},
                           {"t2", "photo.PNG", UploadStatus::success, 1.0},
                           {"t3", "flaky.txt", UploadStatus::failed, 0.0}});
        const QString picture = dir.filePath("photo.PNG");
        // The preview is read from disk, so a real picture has to exist before the state naming
        // its path is emitted. The preview may arrive later, which is why it is awaited further
        // down.
        QImage(8, 8, QImage::Format_RGB32).save(picture, "PNG");
        s.tasks[1].filePath = picture;
        s.tasks[2].filePath = dir.filePath("flaky.txt");
        QFile flaky(s.tasks[2].filePath);
        // The retry needs a file it can read. Closing it afterwards writes the ten bytes out
        // before the upload opens it.
        QVERIFY(flaky.open(QIODevice::WriteOnly) && flaky.write("0123456789") == 10);
        flaky.close();
        upload->emit(s);
        QVERIFY(!bar->findChild<QWidget *>("attachmentChips")->isHidden());
        QCOMPARE(visibleChips().size(), 3);
        QCOMPARE(visibleChips()[0]->accessibleName(), QString("notes.txt"));
        QTRY_VERIFY(visibleChips()[1]->property("hasPreview").toBool());
        QVERIFY(!visibleChips()[0]->property("hasPreview").toBool());
        // Tab stops on the chips' buttons, never on the strip that holds them.
        bar->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(bar.get()));
        field()->setFocus(Qt::TabFocusReason);
        // A local list of the widgets Tab reaches; it hides the counter of the same name in the
        // fixture. Each Tab goes to whatever has the focus at that moment, so the walk moves on
        // through the window.
        QList<QWidget *> stops;
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget();
        }
        QVERIFY(!stops.contains(bar->findChild<QWidget *>("attachmentChips")));
        QVERIFY(stops.contains(visibleChips()[0]->findChild<QAbstractButton *>("removeChip")));

        // Row 0 at half the width is the top border. For the failed chip it must be strongly red
        // with little green, and for the finished chip it must have high green, so a red border on
        // every chip would fail.
        const QImage failed = visibleChips()[2]->grab().toImage();
        const QImage done = visibleChips()[1]->grab().toImage();
        const QColor red = failed.pixelColor(failed.width() / 2, 0);
        QVERIFY2(red.red() > 200 && red.green() < 120, qPrintable(red.name()));
        QVERIFY(done.pixelColor(done.width() / 2, 0).green() > 200);

        QWidget *retrying = visibleChips()[2];
        // The point must miss the chip's removeChip button, which would take the task away instead
        // of retrying it.
        QTest::mouseClick(retrying, Qt::LeftButton, {}, QPoint(30, 50));
        // The upload runs on its own, so the task may be waiting, running or finished when it is
        // looked at; any status but failed proves the retry. The first half guards against a task
        // that is gone.
        QTRY_VERIFY(upload->state().task("t3") && upload->state().task("t3")->status != UploadStatus::failed);

        // Removal is checked without waiting: right after the click the task has left the cubit
        // and photo.PNG has moved to the front.
        QTest::mouseClick(visibleChips()[0]->findChild<QAbstractButton *>("removeChip"), Qt::LeftButton);
        QVERIFY(!upload->state().task("t1"));
        QCOMPARE(visibleChips().size(), 2);
        QCOMPARE(visibleChips()[0]->accessibleName(), QString("photo.PNG"));
    }

    // While an attachment uploads or has failed nothing is sent, by Enter or the send
    // control, and the field says why; once all have finished the text goes.
    void attachmentsHoldTheSend()
    {
        makeBar();
        field()->setFocus();
        QTest::keyClicks(field(), "hi");
        auto *send = button("sendButton");
        for (UploadStatus status : {UploadStatus::waiting, UploadStatus::uploading, UploadStatus::failed}) {
            ChatUploadState s;
            // The first task is always finished, so the second alone must hold the send back: one
            // open attachment is enough.
            s.tasks = tasksOf({{"t1", "done.txt", UploadStatus::success, 1.0}, {"t2", "slow.txt", status, 0.2}});
            upload->emit(s.copyWith({}));
            QVERIFY(!send->isEnabled());
            QTest::keyClick(field(), Qt::Key_Return);
            QTest::mouseClick(send, Qt::LeftButton);
            // Neither way of sending may get through, and sends must still be 0 after all three
            // rounds. Waiting and uploading share one hint, while failed has its own that asks for
            // a retry or removal.
            QCOMPARE(sends, 0);
            QCOMPARE(field()->toolTip(), status == UploadStatus::failed
                                             ? QStringLiteral("附件上传失败，请重试或移除后再发送")
                                             : QStringLiteral("附件上传中，请稍候再发送"));
        }
        // A finished attachment does not block. The typed "hi" was never cleared, so once the hint
        // is gone a single Enter sends it.
        ChatUploadState done;
        done.tasks = tasksOf({{"t1", "done.txt", UploadStatus::success, 1.0}});
        upload->emit(done.copyWith({}));
        QVERIFY(send->isEnabled());
        QCOMPARE(field()->toolTip(), QString());
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(sends, 1);
    }

    // The last extension decides, in any letter case: "x.png.zip" counts as zip, and "png" without
    // a dot has no extension at all. The name is passed as the message, so a failure shows which
    // one broke.
    void imageNames()
    {
        for (const char *name : {"a.jpg", "b.JPEG", "photo.PNG", "c.gif", "d.webp", "e.bmp"})
            QVERIFY2(DesktopInputBar::isImageFileName(QString::fromUtf8(name)), name);
        for (const char *name : {"notes.txt", "png", "x.png.zip", "image.svg", ""})
            QVERIFY2(!DesktopInputBar::isImageFileName(QString::fromUtf8(name)), name);
    }
};

// Hands the test out as a QObject, so the class can stay private to this source file. The object
// has no parent and belongs to the caller, who needs a QApplication before running it because the
// tests create widgets.
QObject *makeDesktopInputBarTest() { return new DesktopInputBarTest; }

#include "desktop_input_bar_test.moc"
