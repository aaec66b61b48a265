// The decoration holder against the loopback service.
#include "tests/profile/profile_support.h"
#include "tests/profile/profile_tests.h"

#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/avatar_management/avatar_decoration_cubit.h"

using namespace app;
using namespace profiletest;

namespace {

// Saving posts to this path. The tests both script its answers and read back what was sent there.
const QString kDiy = api("/personality/user-avatar/edit-diy");
const QString kUpload = api("/platform/avatar/upload");

// Waits for the load to settle before handing the holder over, so a caller sees its outcome at
// once. A failed load comes back the same way, with the error in the state.
std::unique_ptr<AvatarDecorationCubit> loadedDecoration(const QString &code)
{
    auto cubit = std::make_unique<AvatarDecorationCubit>(locatorRepo<PlatformAvatarRepository>(), code);
    run(cubit->loadData());
    return cubit;
}

// Keeps the order of the names, so marks({"1", "2"}) gives two addresses, the first ending in 1.
// The tests rely on that order to tell the slots apart.
QStringList marks(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out.append(QStringLiteral("https://files.example.invalid/") + QString::fromLatin1(n));
    return out;
}

}  // namespace

void DecorationTest::initTestCase() { QVERIFY(Env::get().ready); }

// Drops the routes and requests of the test before, so an exact count such as one save or none
// holds whatever ran earlier.
void DecorationTest::init() { Env::get().reset(); }

// The picker is shared by the whole process, so the one set by the upload test must not outlive
// it.
void DecorationTest::cleanup() { ImagePickerBackend::setCurrent(nullptr); }

// Four slots, padded or cut; the questions with their empty entry counting; slots keep
// their places.
void DecorationTest::slotsAndQuestions()
{
    // Five pictures are one more than the slots hold, and the null questions stand for a record
    // that has none.
    service().route("GET", detailPath("AV2001"),
                    detailAnswer("AV2001", {{"timeMarkImages", QJsonArray::fromStringList(marks({"1", "2", "3", "4", "5"}))},
                                            {"suggestedQuestions", QJsonValue::Null}}));
    service().route("GET", detailPath("AV2002"),
                    detailAnswer("AV2002", {{"timeMarkImages", QJsonArray::fromStringList(marks({"1", "2"}))},
                                            {"suggestedQuestions", QJsonArray{"一"}}}));
    auto five = loadedDecoration(QStringLiteral("AV2001"));
    QCOMPARE(five->state().timeMarkImages, marks({"1", "2", "3", "4"}));
    // No questions load as one empty entry, not as an empty list. That entry takes one of the
    // three places.
    QCOMPARE(five->state().suggestQuestions, QStringList{QString()});
    QCOMPARE(five->state().chatBackgroundColor, QStringLiteral("#fbfbfa"));
    QVERIFY(five->state().canSave());
    // From {""}, the blank is refused, "a" and "b" fill places two and three, and "c" finds the
    // list full. Had the blank been taken, "b" would be missing from the result.
    five->addQuestion(QString());
    five->addQuestion(QStringLiteral("a"));
    five->addQuestion(QStringLiteral("b"));
    five->addQuestion(QStringLiteral("c"));
    QCOMPARE(five->state().suggestQuestions, (QStringList{QString(), "a", "b"}));
    // Index 0 is the empty entry, which can be removed like the others. Index 7 lies outside the
    // list and is ignored.
    five->removeQuestion(0);
    five->removeQuestion(7);
    QCOMPARE(five->state().suggestQuestions, (QStringList{"a", "b"}));

    auto two = loadedDecoration(QStringLiteral("AV2002"));
    QCOMPARE(two->state().timeMarkImages, (marks({"1", "2"}) << QString() << QString()));
    QCOMPARE(two->state().filledSlots(), 2);
    // Slots count from 0: with 0 and 1 filled, the first empty one is 2.
    QCOMPARE(two->state().firstEmptySlot(), 2);
    // The loaded question has the first place, so two more fit and the last is dropped.
    two->addQuestion(QStringLiteral("二"));
    two->addQuestion(QStringLiteral("三"));
    two->addQuestion(QStringLiteral("四"));
    QCOMPARE(two->state().suggestQuestions, (QStringList{"一", "二", "三"}));
    // Removing blanks the slot instead of closing the gap: "2" stays in slot 1, and the first
    // empty slot moves from 2 to 0. Index 9 is out of range and changes nothing.
    two->removeGalleryItem(0);
    two->removeGalleryItem(9);
    QCOMPARE(two->state().timeMarkImages, (QStringList{QString()} << marks({"2"}) << QString() << QString()));
    QCOMPARE(two->state().firstEmptySlot(), 0);
}

// An untouched decoration goes back as loaded, without empty slots or questions; a
// removed poster is sent empty; the chat background goes back unchanged; the saved
// decoration shows on the next load.
void DecorationTest::saveBody()
{
    auto cubit = loadedDecoration(QStringLiteral("AV1001"));
    // Taken before the save, so the body is compared with what was loaded rather than with what
    // the holder has afterwards.
    const QStringList loadedMarks = cubit->state().timeMarkImages;
    QCOMPARE(cubit->state().filledSlots(), 3);
    QVERIFY(!cubit->state().posterImage.isEmpty());
    run(cubit->save());
    QCOMPARE(cubit->state().successMessage, std::optional<QString>("保存成功"));
    QJsonObject body = bodyOf(service().lastRequest("POST", kDiy));
    QCOMPARE(body.value("avatarCode").toString(), QStringLiteral("AV1001"));
    // Three of the four slots are filled, and the padding of the fourth must not reach the
    // service.
    QCOMPARE(body.value("timeMarkImages").toArray().size(), 3);
    QCOMPARE(body.value("timeMarkImages").toArray().first().toString(), loadedMarks.first());
    // The body names this list "suggestQuestions", while the loaded record calls it
    // "suggestedQuestions". The two keys must not be mixed up.
    QCOMPARE(body.value("suggestQuestions").toArray(), (QJsonArray{"你擅长什么？", "今天聊点什么？"}));
    QCOMPARE(body.value("chatBackgroundColor").toString(), QStringLiteral("#fbfbfa"));
    QCOMPARE(body.value("chatBackgroundImage").toString(), QString());
    QCOMPARE(body.value("posterImage").toString(), cubit->state().posterImage);

    cubit->clearMessages();
    cubit->removePoster();
    // With three pictures loaded, emptying the middle slot leaves two to send.
    cubit->removeGalleryItem(1);
    // The spaces around the text show that the detail is sent and stored untrimmed, unlike a
    // question typed into the sheet.
    cubit->updateDetail(QStringLiteral("  留白  "));
    run(cubit->save());
    body = bodyOf(service().lastRequest("POST", kDiy));
    QCOMPARE(body.value("posterImage").toString(), QString());
    QCOMPARE(body.value("detail").toString(), QStringLiteral("  留白  "));
    QCOMPARE(body.value("timeMarkImages").toArray().size(), 2);

    // A second holder starts without the first one's state, so these values can come only from
    // what the service kept.
    auto reopened = loadedDecoration(QStringLiteral("AV1001"));
    QCOMPARE(reopened->state().posterImage, QString());
    QCOMPARE(reopened->state().detail, QStringLiteral("  留白  "));
    QCOMPARE(reopened->state().filledSlots(), 2);

    // A loaded chat background goes back as it came; a refused save keeps the edits.
    service().route("GET", detailPath("AV2003"),
                    detailAnswer("AV2003", {{"chatBackgroundColor", "#ffeedd"}, {"chatBackgroundImage", "https://files.example.invalid/bg.png"}}));
    // Set before the save of the second avatar. The message in this answer must turn up after the
    // holder's own prefix in the error.
    service().route("POST", kDiy, Response::envelope(QJsonValue::Null, 500, "服务繁忙"));
    auto other = loadedDecoration(QStringLiteral("AV2003"));
    other->addQuestion(QStringLiteral("问"));
    run(other->save());
    body = bodyOf(service().lastRequest("POST", kDiy));
    QCOMPARE(body.value("chatBackgroundColor").toString(), QStringLiteral("#ffeedd"));
    QCOMPARE(body.value("chatBackgroundImage").toString(), QStringLiteral("https://files.example.invalid/bg.png"));
    QCOMPARE(other->state().error, std::optional<QString>("保存失败: 服务繁忙"));
    QVERIFY(!other->state().isSaving);
    // The refused save must leave the added question in place, so the user can try again without
    // retyping.
    QCOMPARE(other->state().suggestQuestions.last(), QStringLiteral("问"));
}

// The first save marks the state as saving before its answer comes, and a save called meanwhile
// returns without posting. The 300 ms delay keeps that first request open while the second call is
// made.
void DecorationTest::secondSaveTapIgnored()
{
    auto cubit = loadedDecoration(QStringLiteral("AV2001"));
    Response slow = Response::envelope(true);
    slow.delayMs = 300;
    service().route("POST", kDiy, slow);
    // Started without run, since waiting here would end the save before the second tap.
    cubit->save();
    QVERIFY(cubit->state().isSaving);
    run(cubit->save());
    QTRY_VERIFY(!cubit->state().isSaving);
    QCOMPARE(service().count("POST", kDiy), 1);
}

// A failed load leaves the initial values, says why and offers no save: a save would
// replace the stored decoration with blanks.
void DecorationTest::failedLoadOffersNoSave()
{
    // The refusal carries an empty message, yet the error checked below must have text, so the
    // holder has to supply its own.
    service().route("GET", detailPath("AV2001"), Response::envelope(QJsonValue::Null, 500, QString()));
    auto cubit = loadedDecoration(QStringLiteral("AV2001"));
    QVERIFY(!cubit->state().isLoading);
    QVERIFY(cubit->state().error.has_value());
    QVERIFY(!cubit->state().error->isEmpty());
    QCOMPARE(cubit->state().timeMarkImages, (QStringList{QString(), QString(), QString(), QString()}));
    QVERIFY(!cubit->state().canSave());
    // Called directly, past the canSave check a screen would make: save itself must refuse as
    // well.
    run(cubit->save());
    QCOMPARE(service().count("POST", kDiy), 0);
}

// One upload per slot at a time; a failed upload leaves the slot and says why.
void DecorationTest::busySlotRefusesSecondUpload()
{
    ImagePickerBackend::setCurrent(std::make_shared<OnePicturePicker>());
    auto cubit = loadedDecoration(QStringLiteral("AV2001"));
    Response slow = Response::envelope(QJsonObject{{"cosUrl", "https://files.example.invalid/new.png"}});
    slow.delayMs = 400;
    service().route("POST", kUpload, slow);
    // Left running on purpose; the delayed answer keeps slot 0 busy for the second call.
    cubit->uploadGalleryItem(0);
    // The slot need not be busy by the time the call returns, so the test waits for it.
    QTRY_VERIFY(cubit->state().isSlotUploading(0));
    QCOMPARE(cubit->state().uploadingGalleryIndex, std::optional<int>(0));
    run(cubit->uploadGalleryItem(0));
    QTRY_VERIFY(!cubit->state().isSlotUploading(0));
    // One request for two calls shows that the second was refused, not queued behind the first.
    QCOMPARE(service().count("POST", kUpload), 1);
    QCOMPARE(cubit->state().timeMarkImages.first(), QStringLiteral("https://files.example.invalid/new.png"));
    QCOMPARE(cubit->state().successMessage, std::optional<QString>("上传成功"));
    QVERIFY(!cubit->state().uploadingGalleryIndex);

    cubit->clearMessages();
    service().route("POST", kUpload, Response::envelope(QJsonValue::Null, 500, "文件过大"));
    run(cubit->uploadPoster());
    // The service's reason follows the holder's prefix, and the busy mark must be gone, or the
    // poster could not be tried again.
    QCOMPARE(cubit->state().error, std::optional<QString>("上传失败: 文件过大"));
    QVERIFY(!cubit->state().isUploadingPoster);
    QCOMPARE(cubit->state().posterImage, QString());
}

// The ending decides, in upper or lower case, and a bare file name is enough. "mp4" elsewhere in
// the address does not count, so a picture called mp4.png is no video, and neither is an empty
// address.
void DecorationTest::videoAddresses()
{
    QVERIFY(isVideoAddress(QStringLiteral("https://a.example/clip.MP4")));
    QVERIFY(isVideoAddress(QStringLiteral("https://a.example/live.m3u8")));
    QVERIFY(isVideoAddress(QStringLiteral("x.Mov")));
    QVERIFY(isVideoAddress(QStringLiteral("x.avi")));
    QVERIFY(!isVideoAddress(QStringLiteral("https://a.example/mp4.png")));
    QVERIFY(!isVideoAddress(QString()));
}
