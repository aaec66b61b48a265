// The avatar's profile (own, followed, signed out, with the menu open, loading), the
// management hub (creator or not, failed), charge mode free and paid, and the decoration
// (empty, filled, saving, with each sheet open).

#include "tests/gallery/gallery.h"

#include "app/core/utils/page_dialog.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/point_repository.h"
#include "app/presentation/avatar_management/avatar_decoration_cubit.h"
#include "app/presentation/avatar_management/avatar_decoration_screen.h"
#include "app/presentation/avatar_management/avatar_management_screen.h"
#include "app/presentation/avatar_management/charge_mode_cubit.h"
#include "app/presentation/avatar_management/charge_mode_screen.h"
#include "app/presentation/chat/reward/reward_cubit.h"
#include "app/presentation/profile/profile_cubit.h"
#include "app/presentation/profile/profile_screen.h"

#include <QLineEdit>
#include <QTimer>
#include <QSignalBlocker>

using namespace app;
using app::profile::ProfileCubit;
using app::profile::ProfileState;
using app::profile::ProfileStatus;

namespace gallery_profile {

// Builds avatar screens in fixed states and registers them with the gallery by name. States are
// made by hand and emitted into real cubits, whose repositories talk to a service set to stall the
// listed avatar reads, so those reads bring no answer that would replace the state. avatar(),
// loaded() and auth() make the data, four page functions wrap it in screens, and the entries
// constant registers the builders at start-up. The code AV1 and the user id 1001 recur throughout
// and must stay equal, because they link the login, the avatar and the screen.
QString silent()
{
    static const QString base = gallery::stallingService({{"GET", "/api/v2/platform/avatar/detail/*"},
                                                          {"GET", "/api/v2/personality/user-avatar/get/*"},
                                                          {"GET", "/api/v2/personality/user-avatar/charge-info/*"}});
    return base;
}

// Works for a repository type that can be built from a shared HttpClient. Each call makes its own
// client, but the clients share the one base address that silent() keeps.
template <typename Repo>
std::shared_ptr<Repo> repo()
{
    return std::make_shared<Repo>(std::make_shared<HttpClient>(silent()));
}

// Makes a login state without a sign-in. Owning an avatar means that AV1, the code the screens
// here are opened with, is in the login's avatar list.
std::shared_ptr<AuthCubit> auth(bool signedIn, bool ownsAvatar)
{
    auto cubit = std::make_shared<AuthCubit>();
    if (!signedIn) {
        // Returns before the avatar list is looked at, so ownsAvatar has no effect when signedIn
        // is false.
        cubit->emit(AuthState::unauthenticated());
        return cubit;
    }
    UserInfo user;
    // Same id as the creator set in avatar(), so by default this user is the one who made the
    // avatar shown.
    user.userId = QStringLiteral("1001");
    QList<UserAvatarBriefResponse> avatars;
    if (ownsAvatar) {
        UserAvatarBriefResponse mine;
        mine.avatarCode = QStringLiteral("AV1");
        avatars.append(mine);
    }
    // The list is added before the single emit, so a listener gets user and avatars together and
    // not a signed-in state that still lacks them.
    cubit->emit(AuthState::authenticated(QStringLiteral("t"), user).copyWith(avatars));
    return cubit;
}

// Fills one avatar record with fixed values around the parts the entries vary. A missing gender
// stays unset, which is a different case from the codes "0", "1" and "2" passed by the profile
// entries.
AvatarDO avatar(const QString &name, const QString &intro, std::optional<QString> gender, bool withPicture)
{
    AvatarDO a;
    a.avatarCode = QStringLiteral("AV1");
    a.name = name;
    a.briefIntroduction = intro;
    a.gender = std::move(gender);
    // The tags travel as one comma-separated string, here three of them, and not as a list.
    a.tags = QStringLiteral("生活助手,旅行,摄影");
    a.favoriteCount = 1286;
    a.isPublic = 1;
    a.creator = QStringLiteral("1001");
    if (withPicture)
        a.avatarUrl = gallery::imageUrl(QStringLiteral("p1"));
    return a;
}

// Emits the state before the cubit is handed on, so a screen built around it finds the state
// already there. The caller owns the cubit until it moves it into a screen.
std::unique_ptr<ProfileCubit> profileCubit(const ProfileState &state)
{
    auto cubit = std::make_unique<ProfileCubit>(repo<PlatformAvatarRepositoryImpl>(), repo<PersonalityUserAvatarRepositoryImpl>());
    cubit->emit(state);
    return cubit;
}

// Gathers the three cubits the screen needs and moves them in with the holders. The returned page
// has no parent yet, so whoever asked for it must take it over.
QWidget *profilePage(ProfileState state, std::shared_ptr<AuthCubit> login)
{
    profile::ProfileHolders holders;
    holders.profile = profileCubit(state);
    holders.reward = std::make_unique<RewardCubit>(QStringLiteral("AV1"), repo<PointRepositoryImpl>());
    holders.auth = std::move(login);
    return new ProfileScreen(QStringLiteral("AV1"), false, std::move(holders));
}

// Describes a finished load. isFavorited comes from the caller because it belongs to the viewer
// and is not part of the avatar record.
ProfileState loaded(AvatarDO a, bool followed, bool greeting)
{
    ProfileState s;
    s.status = ProfileStatus::loaded;
    s.avatar = std::move(a);
    s.isFavorited = followed;
    // Without a greeting userAvatarDetail stays unset, so the page gets no detail at all instead
    // of a detail with empty fields.
    if (greeting) {
        UserAvatarDetailResponse detail;
        detail.greetingAudioUrl = QStringLiteral("https://files.example.invalid/greeting.mp3");
        SubtitleEntryDTO line;
        line.text = QStringLiteral("你好");
        // Time in the SubRip form, with a comma before the milliseconds, so this single line ends
        // at 7.4 seconds.
        line.endTime = QStringLiteral("00:00:07,400");
        detail.greetingAudioSubtitle = QList<SubtitleEntryDTO>{line};
        s.userAvatarDetail = detail;
    }
    return s;
}

// The user is signed in in both cases. The creator flag decides just whether the login lists AV1;
// the avatar's own creator field comes with the state, so a caller showing another person's avatar
// has to change both.
QWidget *management(ProfileState state, bool creator)
{
    return new AvatarManagementScreen(QStringLiteral("AV1"), false, profileCubit(state), auth(true, creator));
}

// Shows the charge settings with a given mode and price. Here the state goes in after the screen
// is built, so it lands on top of whatever the screen's construction put into the cubit.
QWidget *charge(qint64 mode, std::optional<qint64> points, bool saving = false)
{
    auto cubit = std::make_unique<ChargeModeCubit>(repo<PlatformAvatarRepositoryImpl>(), QStringLiteral("AV1"));
    // Taken before the move, because the unique_ptr is null afterwards. The pointer is good for as
    // long as the screen keeps the cubit it was given.
    ChargeModeCubit *c = cubit.get();
    auto *screen = new ChargeModeScreen(std::move(cubit));
    ChargeModeState s;
    s.status = ChargeModeStatus::success;
    // Mode and price are stored twice, as the loaded record and as the current choice, and the two
    // are kept equal. charge(1, 50) gives isChargeable 1 and 50 points in both places, so the form
    // holds no unsaved change.
    s.chargeInfo = AvatarChargeInfo{.avatarCode = QStringLiteral("AV1"), .isChargeable = mode, .pointsPerQuestion = points};
    s.isChargeable = mode;
    s.pointsPerQuestion = points;
    c->emit(s);
    // Saving is a second step on top of the success state, as in use: copyWith changes the status
    // and the mode and price emitted just before are carried along.
    if (saving)
        c->emit(s.copyWith({.status = ChargeModeStatus::submitting}));
    return screen;
}

// Tells decoration() which sheet to open once the page has its state; none leaves the page
// uncovered.
enum class Sheet { none, question, media, poster };

// Builds the decoration page in the same order as charge(): screen first, then state, then the
// sheet. The filled and saving flags are independent, so a page can be saving with or without
// content.
QWidget *decoration(bool filled, bool saving, Sheet sheet = Sheet::none, const QString &detail = QString())
{
    auto cubit = std::make_unique<AvatarDecorationCubit>(repo<PlatformAvatarRepositoryImpl>(), QStringLiteral("AV1"));
    AvatarDecorationCubit *c = cubit.get();
    auto *screen = new AvatarDecorationScreen(std::move(cubit));
    AvatarDecorationState s;
    s.isLoading = false;
    s.avatar = avatar(QStringLiteral("小镜"), QString(), std::nullopt, false);
    s.detail = detail;
    if (filled) {
        // Slots by index: pictures at 0 and 2, a clip at 1 and no address at 3, so the page has to
        // handle a mixed list. The clip's extension is in capitals, which a case-sensitive check
        // for mp4 would miss.
        s.timeMarkImages = {gallery::imageUrl(QStringLiteral("p2")), QStringLiteral("http://127.0.0.1:1/clip.MP4"),
                            gallery::imageUrl(QStringLiteral("p4")), QString()};
        s.posterImage = gallery::imageUrl(QStringLiteral("p5"));
        // Two questions of ordinary length and one cut from the long text. left(20) counts UTF-16
        // units and gives the whole string if it is shorter.
        s.suggestQuestions = {QStringLiteral("你是怎么诞生的？"), QStringLiteral("今天适合去哪里走走？"),
                              gallery::longChinese().left(20)};
        s.uploadingSlots = {2};
        s.uploadingGalleryIndex = 2;
    }
    s.isSaving = saving;
    c->emit(s);
    // Sheets open after the emit, so each one opens over a page that already has its content and
    // can read it.
    switch (sheet) {
    case Sheet::none: break;
    case Sheet::question:
        screen->openQuestionSheet();
        // Set after the sheet is opened, so the text goes into the field of the sheet now showing.
        screen->questionField()->setText(QStringLiteral("你最喜欢的一本书是什么？"));
        break;
    // Opens for slot 0, which holds a picture when filled is true, so the sheet is shown for a
    // slot already in use.
    case Sheet::media: screen->openMediaSheet(0); break;
    case Sheet::poster: screen->openPosterSheet(); break;
    }
    return screen;
}

// The lambda is called on the spot to initialise a constant, which registers the entries during
// static initialisation. The bool has no other purpose. The builders are just stored here; widgets
// are made when one is called, so no widget may be created directly in this body.
const bool entries = [] {
    const QSize dialog(400, 700);
    gallery::add("profile", "profile_own_greeting", dialog, [] {
        return profilePage(loaded(avatar(QStringLiteral("小镜的分身"), QStringLiteral("陪你规划每一天的小帮手。"), QStringLiteral("1"), true),
                                  false, true),
                           auth(true, true));
    }, 500);
    // As the desktop opens it: in its page dialog over the window.
    gallery::add("profile", "profile_in_dialog", {1000, 760}, [dialog] {
        auto *window = new QWidget;
        auto *page = profilePage(loaded(avatar(QStringLiteral("林老师"), gallery::longChinese() + gallery::longChinese(),
                                               QStringLiteral("2"), false),
                                        false, false),
                                 auth(true, false));
        // The dialog is laid over the plain window, and the window is what gets returned, so the
        // picture takes in both the page and what surrounds it.
        auto *shown = new PageDialog(window, page, dialog);
        shown->show();
        // Its keyboard placed once the window is up, as the app places it.
        QTimer::singleShot(0, shown, [shown] { shown->focusFirst(); });
        return window;
    }, 300);
    gallery::add("profile", "profile_other_followed_long_chinese", dialog, [] {
        return profilePage(loaded(avatar(gallery::longChinese(), gallery::longChinese() + gallery::longChinese(), QStringLiteral("2"), false),
                                  true, false),
                           auth(true, false));
    }, 300);
    // Signed out, yet the avatar has a greeting: the recording depends on the avatar's detail and
    // not on the login.
    gallery::add("profile", "profile_signed_out_long_english", dialog, [] {
        return profilePage(loaded(avatar(gallery::longEnglish(), gallery::longEnglish(), QStringLiteral("0"), true), false, true),
                           auth(false, false));
    }, 500);
    gallery::add("profile", "profile_menu_open", dialog, [] {
        ProfileState s = loaded(avatar(QStringLiteral("林老师"), QStringLiteral("二十年教龄，擅长把难题讲简单。"), std::nullopt, false),
                                false, false);
        // The open menu is part of the state, so no click has to be simulated.
        s.showMenu = true;
        return profilePage(s, auth(true, false));
    }, 300);
    gallery::add("profile", "profile_loading", dialog, [] {
        // No avatar is set, so the page has to draw itself with neither name nor picture. The
        // status and the flag are both set and have to agree.
        ProfileState s;
        s.status = ProfileStatus::loading;
        s.isLoading = true;
        return profilePage(s, auth(true, false));
    }, 200);
    gallery::add("profile", "profile_failed", dialog, [] {
        ProfileState s;
        s.status = ProfileStatus::error;
        s.errorMessage = QStringLiteral("分身不存在");
        return profilePage(s, auth(true, false));
    }, 200);

    gallery::add("profile", "management_creator", dialog, [] {
        return management(loaded(avatar(QStringLiteral("小镜的分身"), QStringLiteral("陪你规划每一天的小帮手。"), std::nullopt, true), false, false),
                          true);
    }, 500);
    gallery::add("profile", "management_other_long_chinese", dialog, [] {
        // Made foreign on both counts: creator 2002 differs from the login's 1001, and the false
        // passed below keeps AV1 out of the login's list. Changing one alone would give a mixed
        // case.
        AvatarDO a = avatar(gallery::longChinese(), gallery::longChinese() + gallery::longChinese(), std::nullopt, false);
        a.isPublic = 0;
        a.creator = QStringLiteral("2002");
        return management(loaded(a, false, false), false);
    }, 300);
    gallery::add("profile", "management_long_english", dialog, [] {
        return management(loaded(avatar(gallery::longEnglish(), gallery::longEnglish(), std::nullopt, false), false, false), true);
    }, 300);
    gallery::add("profile", "management_failed", dialog, [] {
        ProfileState s;
        s.status = ProfileStatus::error;
        s.errorMessage = QStringLiteral("加载失败: 网络连接超时，请检查网络后重试");
        return management(s, false);
    }, 300);

    // A free avatar has no price, which is passed as nullopt and not as zero points.
    gallery::add("profile", "charge_free", dialog, [] { return charge(0, std::nullopt); });
    gallery::add("profile", "charge_paid", dialog, [] { return charge(1, 50); });
    gallery::add("profile", "charge_paid_saving", dialog, [] { return charge(1, 1000, true); });

    gallery::add("profile", "decoration_empty", dialog, [] { return decoration(false, false); }, 300);
    gallery::add("profile", "decoration_filled", dialog, [] {
        // The two long texts are joined without a space, so the line has to break where the
        // scripts meet.
        return decoration(true, false, Sheet::none, gallery::longChinese() + gallery::longEnglish());
    }, 1500);
    gallery::add("profile", "decoration_saving", dialog, [] { return decoration(true, true); }, 1500);
    gallery::add("profile", "decoration_question_sheet", dialog, [] { return decoration(false, false, Sheet::question); }, 300);
    gallery::add("profile", "decoration_media_sheet", dialog, [] { return decoration(true, false, Sheet::media); }, 1000);
    return true;
}();

}  // namespace gallery_profile
