// The dating screens: the matchmaker screen without avatars, incomplete and complete (and
// with long names; a short window at its top and end), the profile form (loaded, with
// required marks, long texts, both wheels), the match screen (matching, matched,
// unmatched, confirming), the sphere empty, turned and hovered, and frames of the radar.

#include "tests/gallery/gallery.h"

#include "app/core/utils/page_dialog.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/presentation/dating/dating_information_screen.h"
#include "app/presentation/dating/dating_match_screen.h"
#include "app/presentation/dating/dating_screen.h"
#include "app/presentation/dating/dating_widgets.h"
#include "app/presentation/dating/radar_widget.h"
#include "app/presentation/dating/universe_widget.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace app;

namespace gallery_dating {

// A service that never answers: the screens show the states the entries set.
QString silent()
{
    // Static, so the first call sets up one service and later calls reuse its address for every
    // repository. An answer to any of these requests could replace the state an entry has emitted,
    // so they have to stay pending.
    static const QString base = gallery::stallingService({{"GET", "/api/v2/personality/user-avatar/list"},
                                                          {"GET", "/api/v2/im/dating/plaza/list"},
                                                          {"GET", "/api/v2/im/dating/profile/avatar/status"},
                                                          {"GET", "/api/v2/im/dating/profile/full/detail"},
                                                          {"POST", "/api/v2/im/dating/plaza/match/quick"},
                                                          {"POST", "/api/v2/im/dating/plaza/match/group-chat/confirm"}});
    return base;
}

// Works for any repository that can be built from a shared HttpClient. Each call makes a new
// client, but all of them point at the one silent service.
template <typename Repo>
std::shared_ptr<Repo> repo()
{
    return std::make_shared<Repo>(std::make_shared<HttpClient>(silent()));
}

// Makes n profiles with ids from 2000 and codes from AVP0, the same on every call. With longNames,
// even positions get Chinese and odd ones English text. The matched person in match() copies the
// entry at position 3, so changes to the numbering or names belong in both places.
QList<PlazaProfileVO> plaza(int n, bool longNames = false)
{
    const char *const names[] = {"晚风", "Luna", "山野来信", "阿澈", "Wanderer", "小橘子", "星河入梦", "Mika", "雨后", "陈述句"};
    QList<PlazaProfileVO> out;
    for (int i = 0; i < n; ++i) {
        PlazaProfileVO p;
        p.userId = 2000 + i;
        p.avatarCode = QStringLiteral("AVP%1").arg(i);
        // The names repeat after ten, so position 13 is called the same as position 3. The
        // remainder must not exceed the length of the array above.
        p.avatarName = longNames ? (i % 2 ? gallery::longEnglish() : gallery::longChinese()) : QString::fromUtf8(names[i % 10]);
        // One profile in four gets a picture (positions 1, 5, 9 and so on), so the sphere shows
        // nodes with and without one. The picture number wraps at nine: position 9 uses p0 and
        // position 13 uses p4.
        if (i % 4 == 1)
            p.avatarUrl = gallery::imageUrl(QStringLiteral("p%1").arg(i % 9));
        out.append(p);
    }
    return out;
}

UserAvatarBriefResponse avatar(const QString &code, const QString &name, int picture)
{
    UserAvatarBriefResponse a;
    a.avatarCode = code;
    a.name = name;
    a.avatarUrl = gallery::imageUrl(QStringLiteral("p%1").arg(picture));
    return a;
}

// Stops the spheres inside a page and turns them to a fixed angle, so the picture does not depend
// on how many frames have passed. It finds only spheres that exist already, which is why callers
// run it after the view is built and the state emitted. A page without spheres is left as it is.
void stillSpheres(QWidget *page)
{
    for (CustomUniverseWidget *u : page->findChildren<CustomUniverseWidget *>()) {
        u->setFrameTimerEnabled(false);
        u->setRotation(0.35, 0.6);
    }
}

QWidget *datingScreen(DatingAvatarStatus status, bool longTexts = false)
{
    auto *cubit = new DatingCubit(repo<PersonalityUserAvatarRepositoryImpl>(), repo<DatingRepositoryImpl>());
    auto auth = std::make_shared<AuthCubit>();
    auto *screen = new DatingScreen(nullptr, cubit, auth);
    // A fresh state rather than a copy of the cubit's, so every field not set below has its
    // default.
    DatingState s;
    s.status = DatingStatus::success;
    s.avatarStatus = status;
    s.plazaList = plaza(longTexts ? 14 : 20, longTexts);
    // Without an avatar, the avatar list, the current avatar and the status cache all stay empty.
    if (status != DatingAvatarStatus::noAvatar) {
        const int count = longTexts ? 9 : 3;
        for (int i = 0; i < count; ++i)
            s.userAvatars.append(avatar(QStringLiteral("AV%1").arg(i), longTexts ? gallery::longChinese() : QStringLiteral("分身%1").arg(i), i));
        // Needs at least two avatars, which both counts (3 and 9) give. Position 1 has the code
        // AV1, the key under which its status is cached below; if the two differed, the current
        // avatar would have no cached status.
        s.currentAvatar = s.userAvatars.at(1);
        AvatarStatusVO vo;
        // Derived from the requested status so that the cached details agree with avatarStatus.
        // The preference is complete in both cases, so an incomplete avatar lacks only its
        // profile.
        vo.profileCompleted = status == DatingAvatarStatus::avatarCompleted;
        vo.preferenceCompleted = true;
        // The long variant uses a ten-digit count to strain the layout; it still fits a signed
        // 32-bit integer.
        vo.matchedCount = longTexts ? 1234567890 : 1286;
        s.avatarStatusCache.insert(QStringLiteral("AV1"), vo);
    }
    cubit->emit(s);
    stillSpheres(screen);
    return screen;
}

// A short window scrolled to its end, where the buttons are.
QWidget *scrolledToEnd(QWidget *screen)
{
    // The scroll range is known only after the window has been laid out, so the jump waits for the
    // event loop instead of running at once. Passing the screen as context drops the call if the
    // screen is destroyed first. Only the first scroll area found is moved.
    QTimer::singleShot(100, screen, [screen] {
        if (auto *scroll = screen->findChild<QScrollArea *>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    });
    return screen;
}

// An incomplete request carries just the avatar code and leaves the rest at its defaults. The
// person's own gender is a number while the wanted one is a string, so the two cannot be assigned
// alike.
ProfilePreferenceUpsertReq formRequest(bool complete)
{
    ProfilePreferenceUpsertReq r;
    r.avatarCode = QStringLiteral("AV1");
    if (complete) {
        r.profile.gender = 2;
        r.profile.birthday = QStringLiteral("1996-05-08");
        r.preference.targetGender = QStringLiteral("1");
        r.preference.targetAgeMin = 26;
        r.preference.targetAgeMax = 35;
    }
    return r;
}

DatingInformationScreen *form(bool complete, const QString &introduction = QString(), const QString &description = QString())
{
    auto *cubit = new DatingInformationCubit(QStringLiteral("AV1"), repo<DatingRepositoryImpl>());
    auto *screen = new DatingInformationScreen(QStringLiteral("AV1"), cubit);
    DatingInformationState s;
    s.status = DatingInformationStatus::success;
    // Original and current request are built with equal values, so the form starts without a
    // difference between them.
    s.originalRequest = formRequest(complete);
    s.currentRequest = formRequest(complete);
    cubit->emit(s);
    // The two long texts go in through their controllers once the state is out, not through the
    // request.
    cubit->selfIntroductionController()->setText(introduction);
    cubit->descriptionController()->setText(description);
    return screen;
}

// Starts from the empty form, fills some fields through the cubit as a user would, then marks
// those still missing. Introduction and gender are filled and unmarked; birthday and target gender
// are untouched and marked.
QWidget *formWithMarks()
{
    DatingInformationScreen *screen = form(false);
    DatingInformationCubit *cubit = screen->cubit();
    cubit->updateSelfIntroduction(QStringLiteral("喜欢旅行和摄影。"));
    cubit->updateProfileGender(1);
    // A lower age without an upper one leaves the range half filled, so targetAgeRange is still
    // among the marks.
    cubit->updatePreferenceAgeRange(22, std::nullopt);
    QSet<QString> marks{QStringLiteral("birthday"), QStringLiteral("targetGender"), QStringLiteral("targetAgeRange")};
    // Read after the updates above, so that emitting the copy with its marks keeps those edits.
    // Taken earlier, it would undo them.
    DatingInformationState s = cubit->state();
    s.requiredFieldsWarning = marks;
    cubit->emit(s);
    return screen;
}

// The same person as position 3 of plaza(): 2000 + 3, AVP3 and the fourth name. The match
// therefore also appears in the sphere, although there without a picture.
PlazaQuickMatchDetail match(int score)
{
    PlazaQuickMatchDetail d;
    d.userId = 2003;
    d.avatarCode = QStringLiteral("AVP3");
    d.displayName = QStringLiteral("阿澈");
    d.avatarUrl = gallery::imageUrl(QStringLiteral("p3"));
    d.matchScore = score;
    return d;
}

// The flags are read in order: matched gives success with a score and tags, whatever loading says;
// otherwise loading leaves the status at its default; with neither, the match has failed. chatting
// is copied as it is and is combined with matched to show the confirmation.
QWidget *matchScreen(bool loading, bool matched, bool chatting, bool longTags = false)
{
    auto *cubit = new DatingMatchCubit(repo<DatingRepositoryImpl>(), repo<GroupChatRepositoryImpl>());
    auto *screen = new DatingMatchScreen(QStringLiteral("AV1"), gallery::imageUrl(QStringLiteral("p1")), QStringLiteral("小明"), cubit);
    DatingMatchState s;
    s.isLoading = loading;
    s.isChatting = chatting;
    s.plazaList = plaza(20);
    if (matched) {
        s.status = DatingMatchStatus::success;
        s.matchDetail = match(87);
        // Long tags go to the first person only, so a long list stands beside a short one.
        s.matchTags1 = longTags ? QStringList{gallery::longChinese(), QStringLiteral("摄影"), gallery::longEnglish()}
                                : QStringList{QStringLiteral("摄影"), QStringLiteral("早睡早起"), QStringLiteral("真诚")};
        s.matchTags2 = QStringList{QStringLiteral("徒步"), QStringLiteral("幽默")};
    } else if (!loading) {
        s.status = DatingMatchStatus::failure;
    }
    cubit->emit(s);
    stillSpheres(screen);
    return screen;
}

QWidget *universe(int profiles, double rotX, double rotY, bool hover)
{
    auto *view = new CustomUniverseWidget;
    // The timer is stopped before the angles are set, so no frame can turn the sphere away from
    // them.
    view->setFrameTimerEnabled(false);
    view->setProfiles(plaza(profiles));
    view->setRotation(rotX, rotY);
    if (hover) {
        // Deferred to the event loop because the node positions and the view's size are not final
        // while the widget is still being built.
        QTimer::singleShot(0, view, [view] {
            // At 407 by 320 this is 0.45 * 320 = 144, which makes the depth limits below 72 and
            // -28.8.
            const double r = 0.45 * std::min(view->width(), view->height());
            for (const universe::ProjectedNode &n : view->projectedNodes()) {
                // Takes the first node that is neither far in front nor far behind and lies within
                // 120 pixels of the vertical centre line, which leaves room at the sides. If no
                // node qualifies, nothing is hovered.
                if (n.z < 0.5 * r && n.z > -0.2 * r && std::abs(n.x - view->width() / 2.0) < 120) {
                    QMouseEvent move(QEvent::MouseMove, QPointF(n.x, n.y), view->mapToGlobal(QPointF(n.x, n.y)), Qt::NoButton,
                                     Qt::NoButton, Qt::NoModifier);
                    // sendEvent delivers at once and does not take ownership, so the event can
                    // live on the stack; a posted event could not.
                    QCoreApplication::sendEvent(view, &move);
                    return;
                }
            }
        });
    }
    return view;
}

// Time moves only when the clock is advanced by hand. The view is built at the clock's starting
// time and the clock moved on afterwards, so ms is the time passed since the view was made and the
// same ms gives the same frame.
QWidget *radarFrame(qint64 ms)
{
    auto clock = std::make_shared<ManualMonotonicClock>();
    auto *view = new CustomRadarWidget(nullptr, clock, 11);
    clock->advance(ms);
    return view;
}

// Declared before the entries because they read it during static initialisation, which follows the
// order within a file.
const QSize kPhone(420, 760);

const bool added = [] {
    const QSize asked(420, 760);
    // The size is captured by value: the lambda can be called after this function has returned,
    // when a reference to the local would dangle. kPhone needs no capture since it lives at
    // namespace scope.
    gallery::add("dating", "phone_form_page", gallery::kPhoneWindow, [asked] {
        return gallery::overPhoneWindow(form(true, gallery::longChinese(), gallery::longEnglish()), asked, PageDialogForm::page);
    });
    gallery::add("dating", "phone_match_page", gallery::kPhoneWindow, [asked] {
        return gallery::overPhoneWindow(matchScreen(false, true, false, true), asked, PageDialogForm::page);
    }, 200);
    gallery::add("dating", "screen_no_avatar", kPhone, [] { return datingScreen(DatingAvatarStatus::noAvatar); }, 200);
    gallery::add("dating", "screen_incomplete", kPhone, [] { return datingScreen(DatingAvatarStatus::avatarNotCompleted); }, 200);
    gallery::add("dating", "screen_complete", kPhone, [] { return datingScreen(DatingAvatarStatus::avatarCompleted); }, 200);
    gallery::add("dating", "screen_long_texts", kPhone, [] { return datingScreen(DatingAvatarStatus::avatarCompleted, true); }, 200);
    gallery::add("dating", "screen_short_window", QSize(360, 520), [] { return datingScreen(DatingAvatarStatus::avatarNotCompleted); }, 200);
    gallery::add("dating", "screen_short_window_end", QSize(360, 520), [] {
        return scrolledToEnd(datingScreen(DatingAvatarStatus::avatarCompleted));
    }, 300);
    gallery::add("dating", "form_loaded", kPhone, [] { return form(true, QStringLiteral("喜欢旅行和摄影。"), QString()); });
    gallery::add("dating", "form_marks", kPhone, [] { return formWithMarks(); });
    gallery::add("dating", "form_long_texts", kPhone, [] {
        return form(true, gallery::longChinese() + gallery::longChinese() + gallery::longChinese(),
                    gallery::longEnglish() + QStringLiteral(" ") + gallery::longEnglish());
    });
    gallery::add("dating", "form_birthday_wheel", kPhone, [] {
        DatingInformationScreen *screen = form(true);
        // Opened after form() has emitted its state, so the birthday 1996-05-08 is already in the
        // request.
        screen->openBirthdayPicker();
        return screen;
    });
    gallery::add("dating", "form_age_wheel", kPhone, [] {
        // The incomplete form has no target ages, so this wheel opens with no range chosen yet.
        DatingInformationScreen *screen = form(false);
        screen->openAgePicker(true);
        return screen;
    });
    gallery::add("dating", "match_matching", kPhone, [] { return matchScreen(true, false, false); }, 120);
    gallery::add("dating", "match_matched", kPhone, [] { return matchScreen(false, true, false); }, 200);
    gallery::add("dating", "match_long_tags", kPhone, [] { return matchScreen(false, true, false, true); }, 200);
    gallery::add("dating", "match_unmatched", kPhone, [] { return matchScreen(false, false, false); }, 200);
    gallery::add("dating", "match_confirming", kPhone, [] { return matchScreen(false, true, true); }, 200);
    gallery::add("dating", "universe_empty", QSize(407, 320), [] { return universe(0, 0, 0, false); });
    // This and the next entry use the same 24 profiles and differ only in rotation, so any change
    // between them comes from the turning.
    gallery::add("dating", "universe_frame_a", QSize(407, 320), [] { return universe(24, 0, 0, false); });
    gallery::add("dating", "universe_frame_b", QSize(407, 320), [] { return universe(24, 0.3, 1.2, false); });
    gallery::add("dating", "universe_hovered", QSize(407, 320), [] { return universe(24, 0.2, 0.5, true); }, 80);
    gallery::add("dating", "radar_0ms", kPhone, [] { return radarFrame(0); });
    gallery::add("dating", "radar_800ms", kPhone, [] { return radarFrame(800); });
    gallery::add("dating", "radar_1700ms", kPhone, [] { return radarFrame(1700); });
    return true;
}();

}  // namespace gallery_dating
