// The voice screens: the list of samples, the add-voice sheet, the upload dialog, the
// cloning screen and the voice picker.

#include "tests/gallery/gallery.h"

#include "app/core/utils/page_dialog.h"

#include "app/core/services/voice_player/voice_player_service.h"
#include "app/data/repositories/resource_repository.h"
#include "app/presentation/voice/add_voice_sheet.h"
#include "app/presentation/voice/edit_voice_screen.h"
#include "app/presentation/voice/my_voice_screen.h"
#include "app/presentation/voice/voice_selection_screen.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace app;
using namespace app::voice;

namespace gallery_voice {

// Shows the voice screens with made-up data and no network. ShownVoices takes the place of the
// resource repository and answers from memory, so a cubit asking for the list gets it without
// waiting. The builders then either let the cubit load that list or emit a finished state into it,
// while the sheet and the upload dialog are put into a phase by a direct call. This size is the
// phone page shared by the full-screen entries.
const QSize kPhone{375, 720};

// Answers the list it was given (or the failure) at once; nothing is sent.
class ShownVoices : public ResourceRepository {
public:
    // An empty optional stands for a failed request, while an empty list is a successful answer
    // with no voices in it. my_voice_failed and my_voice_empty depend on that difference.
    explicit ShownVoices(std::optional<QList<PersonalVoiceConfigDO>> voices) : m_voices(std::move(voices)) {}

    QCoro::Task<Result<PersonalVoiceListResponse>> getPersonalVoiceList() override
    {
        if (!m_voices)
            co_return Failure(500, QStringLiteral("服务器开小差了，请稍后再试"));
        PersonalVoiceListResponse answer;
        // The answer is made to look like the service's own, with its code set beside the data, so
        // a caller that checks the code as well as the Result accepts it.
        answer.code = 0;
        answer.data = *m_voices;
        co_return Success<PersonalVoiceListResponse>{answer};
    }
    QCoro::Task<Result<AvatarBoundVoiceResponse>> getAvatarBoundVoice(QString) override
    {
        // Fails on purpose: no bound voice comes from here, and the picker entry passes one in
        // directly.
        co_return Failure(-1, QString());
    }
    // Reports success and leaves m_voices as it is, so a list loaded again after an upload or a
    // delete is unchanged.
    QCoro::Task<Result<void>> uploadPersonalVoice(QString) override { co_return Success<void>{}; }
    QCoro::Task<Result<void>> deletePersonalVoice(QString) override { co_return Success<void>{}; }
    QCoro::Task<Result<McpListResponse>> getUserAvatarMcp(QString) override { co_return Failure(-1, QString()); }

private:
    std::optional<QList<PersonalVoiceConfigDO>> m_voices;
};

PersonalVoiceConfigDO config(const QString &id, const QString &name, const QString &description, qint64 seconds,
                             const QString &type = QStringLiteral("personal"))
{
    PersonalVoiceConfigDO c;
    c.id = id;
    // Derived from the short id, so "b" becomes "voice-b". The picker entry names its bound voice
    // by that result, and the two have to change together.
    c.voiceId = QStringLiteral("voice-") + id;
    c.voiceName = name;
    c.description = description;
    c.url = QStringLiteral("https://cdn.example/") + id + QStringLiteral(".m4a");
    c.voiceType = type;
    c.duration = seconds;
    c.createTime = QStringLiteral("2026-03-05T09:07:00");
    return c;
}

// Four rows that differ in what may upset the layout: an ordinary one, one long in name and
// description, a system voice with no description and a length of 0, and one of 6000 seconds,
// which is 100 minutes and needs three digits for them.
QList<PersonalVoiceConfigDO> samples()
{
    return {config(QStringLiteral("a"), QStringLiteral("我的声音"), QStringLiteral("我自己录的声音"), 75),
            config(QStringLiteral("b"), gallery::longChinese(), gallery::longEnglish(), 42),
            config(QStringLiteral("s"), QStringLiteral("系统默认音色"), QString(), 0, QStringLiteral("system")),
            config(QStringLiteral("d"), gallery::longEnglish(), QStringLiteral("朗读腔"), 6000)};
}

// One player is shared by the list and the picker. It is created on the first call, which happens
// inside a builder and not while the entries are being registered.
std::shared_ptr<VoicePlayerService> player()
{
    static auto shared = std::make_shared<VoicePlayerService>();
    return shared;
}

// The cubit is made first because the screen takes it, and is then given to the screen as a child
// so that both are deleted together.
QWidget *myVoice(std::optional<QList<PersonalVoiceConfigDO>> voices, bool playing = false)
{
    auto *cubit = new MyVoiceCubit(std::make_shared<ShownVoices>(std::move(voices)), player());
    auto *screen = new MyVoiceScreen(cubit);
    cubit->setParent(screen);
    // The playing state is built from the list the cubit already holds, so it needs the load to
    // have finished by now. If no list is there the screen is left as it is, and the optional is
    // not read while empty.
    if (playing && cubit->state().voices)
        cubit->emit(MyVoiceState::success(*cubit->state().voices, 1, 17.4, true));
    return screen;
}

const bool added = [] {
    gallery::add("voice", "my_voice_list", kPhone, [] { return myVoice(samples()); });
    gallery::add("voice", "my_voice_playing", kPhone, [] { return myVoice(samples(), true); });
    gallery::add("voice", "my_voice_empty", kPhone, [] { return myVoice(QList<PersonalVoiceConfigDO>{}); });
    gallery::add("voice", "my_voice_failed", kPhone, [] { return myVoice(std::nullopt); });

    // The sheet's callback answers true without sending anything, so confirming counts as a
    // successful upload. The lambda holds no data and is copied into each builder.
    const auto sheet = [] { return new AddVoiceBottomSheet([](QString) -> QCoro::Task<bool> { co_return true; }); };
    gallery::add("voice", "sheet_menu", {420, 420}, [sheet] { return sheet(); });
    gallery::add("voice", "phone_sheet", gallery::kPhoneWindow,
                 [sheet] { return gallery::overPhoneWindow(sheet(), {420, 420}, PageDialogForm::sheet); });
    gallery::add("voice", "sheet_recording", {420, 420}, [sheet] {
        auto *s = sheet();
        // While recording there is no finished file, so the path is empty; the next entry passes a
        // path together with false.
        s->showRecorded(QString(), 8, true);
        return s;
    });
    gallery::add("voice", "sheet_recorded", {420, 420}, [sheet] {
        auto *s = sheet();
        // Just a path to show, as nothing here creates the file.
        s->showRecorded(QStringLiteral("/tmp/voice_record_1.m4a"), 23, false);
        return s;
    });

    // Puts the dialog straight into one phase, with no upload behind it. The message is left empty
    // except for the failed phase.
    const auto dialog = [](UploadProgressDialog::Phase phase, const QString &message) {
        auto *d = new UploadProgressDialog({}, QString());
        d->showPhase(phase, message);
        return d;
    };
    gallery::add("voice", "upload_progress", {340, 220}, [dialog] { return dialog(UploadProgressDialog::Phase::uploading, {}); });
    gallery::add("voice", "upload_done", {340, 220}, [dialog] { return dialog(UploadProgressDialog::Phase::done, {}); });
    gallery::add("voice", "upload_failed", {340, 220},
                 [dialog] { return dialog(UploadProgressDialog::Phase::failed, gallery::longChinese()); });

    // Emits the state before the screen is built, so the screen starts from it. The repository
    // holds an empty list, as the cloning screen is shown here without any voices.
    const auto clone = [](EditVoiceState state) {
        auto *cubit = new EditVoiceCubit(std::make_shared<ShownVoices>(QList<PersonalVoiceConfigDO>{}));
        cubit->emit(state);
        return new EditVoiceScreen(cubit);
    };
    QList<double> wave;
    // A quiet start of 20 samples at 0.08, then 37 louder ones. The remainder runs from 0 to 10,
    // which keeps these between 0.15 and about 0.88: for i = 20, 740 % 11 is 3 and the sample is
    // about 0.37. With no random numbers the wave is the same on each run.
    for (int i = 0; i < 57; ++i)
        wave.append(i < 20 ? 0.08 : 0.15 + 0.8 * ((i * 37) % 11) / 11.0);
    gallery::add("voice", "clone_idle", kPhone, [clone] { return clone({}); });
    gallery::add("voice", "clone_recording", kPhone,
                 [clone, wave] { return clone({.isRecording = true, .recordDuration = 6400, .waveSamples = wave}); });
    gallery::add("voice", "clone_too_short", kPhone, [clone, wave] {
        // Designated initialisers have to follow the order in which the fields are declared, and
        // the fields left out keep their defaults, so isRecording is not mentioned here.
        return clone({.isRecordingCompleted = true, .recordDuration = 9900, .waveSamples = wave,
                      .audioFilePath = QStringLiteral("/tmp/v.m4a")});
    });
    gallery::add("voice", "clone_saving", kPhone, [clone, wave] {
        return clone({.isRecordingCompleted = true, .isSaving = true, .recordDuration = 24000, .waveSamples = wave,
                      .audioFilePath = QStringLiteral("/tmp/v.m4a")});
    });

    gallery::add("voice", "picker_choice", kPhone, [] {
        auto *cubit = new VoiceSelectionCubit(std::make_shared<ShownVoices>(samples()), player());
        AvatarBoundVoiceVO bound;
        // The id that config() makes for the sample "b", so the bound voice is one of the rows in
        // the list.
        bound.voiceId = QStringLiteral("voice-b");
        auto *screen = new VoiceSelectionScreen(cubit, bound);
        // Loaded after the screen exists, so the list reaches it as a change of state.
        cubit->loadVoiceList(true);
        return screen;
    }, 50);
    return true;
}();

}  // namespace gallery_voice
