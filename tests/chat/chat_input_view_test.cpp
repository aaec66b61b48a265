// The phone chat input: which right-hand button shows, when the toggle row shows, a hold
// to talk driven by the mouse (sliding away cancels, sliding back sends the recognised
// text once, after the release), the level bars and the attachment tiles' fallbacks.

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/core/utils/text_controller.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/presentation/chat/input/chat_input.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "tests/chat/chat_input_tests.h"
#include "tests/chat/scripted_speech.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace app;
using chattest::ScriptedSpeech;

// Lets ChatInputAction pass through QTest's data columns and QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(app::ChatInputAction)

namespace {

std::shared_ptr<AuthCubit> authAs(bool signedIn)
{
    auto auth = std::make_shared<AuthCubit>();
    UserInfo user;
    user.userId = QStringLiteral("u1");
    auth->emit(signedIn ? AuthState::authenticated(QStringLiteral("t"), user) : AuthState::unauthenticated());
    return auth;
}

UploadTask uploadTask(QString id, QString name, QString kind, QString path = {})
{
    UploadTask t;
    t.id = std::move(id);
    t.fileName = std::move(name);
    t.fileKind = std::move(kind);
    t.filePath = std::move(path);
    t.fileSize = QStringLiteral("2 KB");
    t.status = UploadStatus::success;
    return t;
}

// An input with its holders, the way a screen places it.
struct InputRig {
    QWidget window;
    // The group preset has no attachments and no agent toggle, which the button and pill checks
    // below rely on.
    std::unique_ptr<ChatInputCubit> input{ChatInputCubit::group()};
    ChatUploadCubit upload{QStringLiteral("g1"),
                           std::make_shared<AiChatRepositoryImpl>(std::make_shared<HttpClient>(QStringLiteral("http://127.0.0.1:9")))};
    // Declared after the input and so destroyed before it, which is why the destructor must close
    // the input and wait first.
    ScriptedSpeech speech;
    ChatInput *view = nullptr;
    QStringList sent;  // the input's text each time the screen was asked to send

    // The window is shown because isVisible() is false for any child of a hidden window. onSend
    // only notes the text and does not clear the input, so two sends in a row record it twice.
    explicit InputRig(bool signedIn = true)
    {
        input->setSpeechService(&speech);
        ChatInputArgs args;
        args.onSend = [this] { sent.append(input->textController()->text()); };
        args.auth = authAs(signedIn);
        view = new ChatInput(input.get(), &upload, std::move(args), &window);
        window.resize(390, 400);
        view->setGeometry(0, 200, 390, 200);
        window.show();
    }
    // Closes the holders, then turns the event loop until the scripted speech has finished its
    // disposal. A count of 0 means that no disposal was begun, so there is nothing to wait for.
    ~InputRig()
    {
        input->close();
        upload.close();
        // The holder's close disposes the speech later; it must not outlive it.
        if (!QTest::qWaitFor([this] { return speech.disposals == 0 || speech.disposed; }))
            qFatal("the speech was not disposed");
    }
    ChatInputContent *content() const { return view->content(); }
    QWidget *hold() const { return content()->holdButton(); }
};

}  // namespace

class ChatInputViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix an order of precedence: streaming gives stop, then voice mode gives keyboard,
    // then non-blank text gives send, then voice if it is allowed and the user is signed in, and
    // otherwise none.
    void rightHandButton_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<bool>("voiceMode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("voiceAllowed");
        QTest::addColumn<ChatInputAction>("action");
        QTest::newRow("streaming beats text") << true << false << "你好" << true << true << ChatInputAction::stop;
        QTest::newRow("streaming in voice mode") << true << true << "" << true << true << ChatInputAction::stop;
        QTest::newRow("voice mode") << false << true << "" << true << true << ChatInputAction::keyboard;
        QTest::newRow("text") << false << false << "你好" << true << true << ChatInputAction::send;
        QTest::newRow("text without voice") << false << false << "hi" << true << false << ChatInputAction::send;
        QTest::newRow("blanks") << false << false << "   " << true << true << ChatInputAction::voice;
        QTest::newRow("blanks without voice") << false << false << " " << true << false << ChatInputAction::none;
        QTest::newRow("signed out") << false << false << "" << false << true << ChatInputAction::none;
    }
    // Asks the rule directly with a hand-built state, no widgets involved. canSend is not set, so
    // send rests on currentInput: with all else equal, "你好" gives send and three spaces give
    // voice.
    void rightHandButton()
    {
        QFETCH(bool, streaming);
        QFETCH(bool, voiceMode);
        QFETCH(QString, text);
        QFETCH(bool, signedIn);
        QFETCH(bool, voiceAllowed);
        QFETCH(ChatInputAction, action);
        ChatInputState s;
        s.currentInput = text;
        s.isVoiceMode = voiceMode;
        s.allowVoiceMode = voiceAllowed;
        s.showVoiceButton = voiceAllowed;
        QCOMPARE(chatInputAction(s, streaming, signedIn), action);
    }

    // The view follows the holder and the login: the add button and the voice button need
    // a signed-in user; text turns the voice button into send, a tap sends once.
    void viewFollowsTheHolder()
    {
        InputRig out(false);
        QCOMPARE(out.content()->action(), ChatInputAction::none);
        QVERIFY(!out.content()->attachButton()->isVisible());

        InputRig rig;
        ChatInputContent *c = rig.content();
        QCOMPARE(c->action(), ChatInputAction::voice);
        QVERIFY(!c->attachButton()->isVisible());  // the group preset has no attachments
        QTest::keyClicks(c->field(), QStringLiteral("hello"));
        QCOMPARE(rig.input->textController()->text(), QStringLiteral("hello"));
        QCOMPARE(c->action(), ChatInputAction::send);
        // The tap and Return each send once, and the rig leaves the text in place, hence two equal
        // entries.
        QTest::mouseClick(c->actionButton(), Qt::LeftButton);
        QTest::keyClick(c->field(), Qt::Key_Return);
        QCOMPARE(rig.sent, QStringList({QStringLiteral("hello"), QStringLiteral("hello")}));
        rig.view->setStreaming(true);
        QCOMPARE(c->action(), ChatInputAction::stop);
        rig.view->setStreaming(false);
        rig.input->clearInput();
        QCOMPARE(c->field()->text(), QString());
        // The voice button enters voice mode: the field gives way to "按住说话".
        QTest::mouseClick(c->actionButton(), Qt::LeftButton);
        QVERIFY(rig.input->state().isVoiceMode);
        QVERIFY(c->holdButton()->isVisible() && !c->field()->isVisible());
        QCOMPARE(c->action(), ChatInputAction::keyboard);
        QTest::mouseClick(c->actionButton(), Qt::LeftButton);
        QVERIFY(!rig.input->state().isVoiceMode && c->field()->isVisible());
    }

    void toggleRowHidesForKeyboardAndTasks()
    {
        InputRig rig;
        ChatInputContent *c = rig.content();
        QVERIFY(c->toggleRow()->isVisible());
        QVERIFY(c->pill(0)->isVisible() && c->pill(1)->isVisible() && !c->pill(2)->isVisible());
        // A bottom inset above 0 means an open keyboard; 280 hides the row and 0 brings it back.
        c->setBottomInset(280);
        QVERIFY(!c->toggleRow()->isVisible());
        c->setBottomInset(0);
        QVERIFY(c->toggleRow()->isVisible());
        // Copies the holder's state, swaps in a finished task and emits it, so the strip fills
        // without an upload running.
        ChatUploadState s = rig.upload.state();
        s.tasks = {uploadTask(QStringLiteral("t1"), QStringLiteral("a.pdf"), QStringLiteral("pdf"))};
        rig.upload.emit(s);
        QVERIFY(!c->toggleRow()->isVisible());
        QVERIFY(c->fileStrip()->isVisible());
        QCOMPARE(c->tiles().size(), 1);
        // The badge removes the task; the row comes back with the last one gone.
        QTest::mouseClick(c->tiles().first()->removeBadge(), Qt::LeftButton);
        QVERIFY(rig.upload.state().tasks.isEmpty());
        QVERIFY(c->toggleRow()->isVisible() && !c->fileStrip()->isVisible());

        InputRig simple;
        simple.input.reset(ChatInputCubit::simple());
        // A second view on the simple preset, without an upload holder. It is never shown, so
        // isVisible() would be false whatever the preset; isVisibleTo(&plain) asks whether the row
        // would show together with its view.
        ChatInput plain(simple.input.get(), nullptr, {}, &simple.window);
        QVERIFY(!plain.content()->toggleRow()->isVisibleTo(&plain));
    }

    // Hold to talk with the mouse: 25 px above the overlay arms the cancel and sends
    // nothing; back inside the recognised text goes out once, after the release.
    void holdToTalk()
    {
        InputRig rig;
        rig.input->toggleVoiceMode();
        QWidget *hold = rig.hold();
        QVERIFY(hold->isVisible());

        // Recording starts asynchronously, and the hold button then grows into the overlay. The
        // height wait matters because the mouse points below are relative to this widget: y = -25
        // must be measured from the overlay's top.
        QTest::mousePress(hold, Qt::LeftButton, {}, hold->rect().center());
        QTRY_VERIFY(rig.input->state().isRecording);
        QTRY_COMPARE(hold->height(), ChatInputContent::kOverlayHeight);  // the overlay takes its place
        QVERIFY(!rig.content()->actionButton()->isVisible());
        rig.speech.onPartial(QStringLiteral("取消这句"));
        // One pixel past the 24 px margin above the top. The move only changes the state; the
        // release at the same point makes it a cancel.
        QTest::mouseMove(hold, QPoint(hold->width() / 2, -25));
        QVERIFY(rig.input->state().isRecordingOutsideButton);
        QTest::mouseRelease(hold, Qt::LeftButton, {}, QPoint(hold->width() / 2, -25));
        QTRY_VERIFY(!rig.input->state().isRecording);
        QTRY_COMPARE(hold->height(), ChatInputContent::kActionSize);
        QCoreApplication::processEvents();
        QVERIFY(rig.sent.isEmpty());

        // The second hold also shows that the cancel left nothing behind. The sides have no
        // margin, so x = -5 is outside at once; y = -20 is within the 24 px above the top and
        // counts as inside again.
        QTest::mousePress(hold, Qt::LeftButton, {}, hold->rect().center());
        QTRY_VERIFY(rig.input->state().isRecording);
        rig.speech.onPartial(QStringLiteral("你好"));
        rig.speech.finalOnStop = QStringLiteral("你好世界");
        QTest::mouseMove(hold, QPoint(-5, 10));
        QVERIFY(rig.input->state().isRecordingOutsideButton);
        QTest::mouseMove(hold, QPoint(hold->width() / 2, -20));
        QVERIFY(!rig.input->state().isRecordingOutsideButton);
        // Released inside, so the final from the stop goes out, "你好世界" and not the partial "你好".
        // The send comes only after the stop, hence the retrying comparison.
        QTest::mouseRelease(hold, Qt::LeftButton, {}, QPoint(hold->width() / 2, -20));
        QTRY_COMPARE(rig.sent, QStringList{QStringLiteral("你好世界")});

        // A hold without speech sends nothing.
        rig.speech.finalOnStop.reset();
        rig.input->clearInput();
        QTest::mousePress(hold, Qt::LeftButton, {}, hold->rect().center());
        QTRY_VERIFY(rig.input->state().isRecording);
        QTest::mouseRelease(hold, Qt::LeftButton, {}, hold->rect().center());
        QTRY_VERIFY(!rig.input->state().isRecording);
        // Waiting for idle and then running the queued events gives a late send the chance to
        // raise the count before it is checked.
        QTRY_COMPARE(rig.input->state().recognitionStatus, SpeechRecognitionStatus::idle);
        QCoreApplication::processEvents();
        QCOMPARE(rig.sent.size(), 1);
    }

    // Only the top edge has a margin: on a 390 by 100 box y = -24 is still inside and -25 is not,
    // while 1 px past the left, right or bottom edge is already outside.
    void outsideRule_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("outside");
        QTest::newRow("inside") << QPointF(50, 50) << false;
        QTest::newRow("24 above") << QPointF(50, -24) << false;
        QTest::newRow("25 above") << QPointF(50, -25) << true;
        QTest::newRow("left") << QPointF(-1, 50) << true;
        QTest::newRow("right") << QPointF(391, 50) << true;
        QTest::newRow("below") << QPointF(50, 101) << true;
    }
    void outsideRule()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, outside);
        QCOMPARE(isOutsideHold(point, QSizeF(390, 100), 0), outside);
    }

    void levelBars()
    {
        // Five levels fill the last places and the 25 before them rest at the minimum height of 4.
        // The results fit 4 + 12 * level with a cap of 32: 0.5 gives 10, 2.0 gives 28, and 3.0
        // would give 40 but stops at 32.
        const QList<qreal> bars = recordingBarHeights({0.0, 0.5, 1.0, 2.0, 3.0});
        QCOMPARE(bars.size(), 30);
        for (int i = 0; i < 25; ++i)
            QCOMPARE(bars[i], 4.0);
        QCOMPARE(bars.mid(25), QList<qreal>({4, 10, 16, 28, 32}));
        // Only the newest 30 of a longer history.
        QList<double> many(40, 0.0);
        // Only the newest of 40 entries is raised, so a last bar of 16 shows that the cut drops
        // the oldest.
        many.last() = 1.0;
        QCOMPARE(recordingBarHeights(many).last(), 16.0);

        // The overlay's bars move to their targets.
        InputRig rig;
        rig.input->toggleVoiceMode();
        QTest::mousePress(rig.hold(), Qt::LeftButton, {}, rig.hold()->rect().center());
        QTRY_VERIFY(rig.input->state().isRecording);
        // The same five levels through the speech callback must settle at the same heights; the
        // retry gives the bars time to move.
        for (double level : {0.0, 0.5, 1.0, 2.0, 3.0})
            rig.speech.onLevel(level);
        QTRY_COMPARE(rig.content()->shownBarHeights(), bars);
        QTest::mouseRelease(rig.hold(), Qt::LeftButton, {}, rig.hold()->rect().center());
        QTRY_VERIFY(!rig.input->state().isRecording);
    }

    void glowFollowsTheBreath()
    {
        // The glow has 0.95 of its size at breath 0 and 1.05 at breath 1. With b at 240 the calm
        // oval is 456 high and 273.6 wide, so it runs from x = 63.2 to 336.8 and leaves the corner
        // at x = 0 bare.
        const QRectF calm = RecordingBackgroundPainter::glowOval(QSizeF(400, 100), 0);
        QCOMPARE(calm.center(), QPointF(200, 140));
        QCOMPARE(calm.height(), 2 * 240 * 0.95);
        QCOMPARE(calm.width(), 2 * 0.6 * 240 * 0.95);
        // b stops at 320 on a wide box.
        QCOMPARE(RecordingBackgroundPainter::glowOval(QSizeF(1000, 100), 1).height(), 2 * 320 * 1.05);
        QVERIFY(RecordingBackgroundPainter(0.5).shouldRepaint(RecordingBackgroundPainter(0.4)));
        QVERIFY(!RecordingBackgroundPainter(0.5).shouldRepaint(RecordingBackgroundPainter(0.5)));
        // Starts fully transparent, so the alpha read back comes from the painter alone. 70 % of
        // 255 is about 178, and the limit of 150 leaves room for the blur.
        QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        RecordingBackgroundPainter(0.5).paint(p, image.size());
        p.end();
        // Inside the oval the blurred fill stands at about 70 %.
        QVERIFY(qAlpha(image.pixel(200, 99)) > 150);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qBlue(image.pixel(200, 99)) > qRed(image.pixel(200, 99)));
    }

    // The kind may be a MIME type or a plain word. Word and document share an icon, and kinds
    // without one of their own, such as media, get the generic icon.
    void fileIcons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("icon");
        QTest::newRow("pdf") << "application/pdf" << "chat_file_pdf";
        QTest::newRow("word") << "Word" << "chat_file_doc";
        QTest::newRow("document") << "document" << "chat_file_doc";
        QTest::newRow("sheet") << "spreadsheet" << "chat_file_table";
        QTest::newRow("image") << "image" << "chat_file_image";
        QTest::newRow("media") << "media" << "chat_file_generic";
        QTest::newRow("other") << "other" << "chat_file_generic";
    }
    void fileIcons()
    {
        QFETCH(QString, kind);
        QFETCH(QString, icon);
        QCOMPARE(attachmentFileIcon(kind), icon);
    }

    // A picture whose local file is gone, and a ".bmp", show the file view; a picture that
    // is there shows itself.
    void tilePreviewFallbacks()
    {
        // Declared before the rig, so the folder and its pictures outlast the tiles that read
        // them.
        QTemporaryDir dir;
        const QString present = dir.filePath(QStringLiteral("here.png"));
        QImage picture(20, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(present));
        // A real, readable picture: only its file name can keep it from being previewed.
        QVERIFY(picture.save(dir.filePath(QStringLiteral("p.bmp"))));
        QVERIFY(!isPreviewFileName(QStringLiteral("p.bmp")));
        QVERIFY(isPreviewFileName(QStringLiteral("P.JPEG")));

        InputRig rig;
        ChatUploadState s = rig.upload.state();
        s.tasks = {uploadTask(QStringLiteral("gone"), QStringLiteral("gone.png"), QStringLiteral("image"),
                              dir.filePath(QStringLiteral("gone.png"))),
                   uploadTask(QStringLiteral("bmp"), QStringLiteral("p.bmp"), QStringLiteral("image"),
                              dir.filePath(QStringLiteral("p.bmp"))),
                   uploadTask(QStringLiteral("here"), QStringLiteral("here.png"), QStringLiteral("image"), present)};
        rig.upload.emit(s);
        const QList<ChatInputFileTile *> tiles = rig.content()->tiles();
        QCOMPARE(tiles.size(), 3);
        // The preview appears with a delay, so the expected one is waited for first. Draining the
        // thread pool and the event queue then lets a load for the other two show up before they
        // are checked.
        QTRY_VERIFY(tiles[2]->showsPreview());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!tiles[0]->showsPreview());
        QVERIFY(!tiles[1]->showsPreview());
    }
};

// The caller owns the returned test object.
QObject *makeChatInputViewTest() { return new ChatInputViewTest; }

#include "chat_input_view_test.moc"
