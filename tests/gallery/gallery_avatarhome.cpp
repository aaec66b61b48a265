// The phone home: empty, loading, failed and with sessions (scrolled and not), the share
// sheet, the drawer, the base editor's phone page, the folder pages signed in and out, and
// folder creation; over a service that never answers, so the states set here stay.

#include "tests/gallery/gallery.h"

#include "app/core/utils/page_dialog.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/folder_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/presentation/avatar_home/avatar_base_screen.h"
#include "app/presentation/avatar_home/edit_avatar_base_screen.h"
#include "app/presentation/avatar_page/base_edit_avatar_cubit.h"
#include "app/presentation/resource_folders/resource_folder_pages.h"

#include <QTimer>
#include <QLineEdit>
#include <QScrollBar>

using namespace app;

namespace gallery_avatarhome {

// Builds phone-sized screens in chosen states and registers them as gallery entries. The home,
// editor and folder builders follow one path: repositories over the stalled client, a cubit, a
// hand-filled state emitted into it, then a screen that shows that cubit. Objects a screen depends
// on are created before it and given to it as children afterwards, so they live as long as it
// does. The registrations at the end pick the variants through flags and small functions that fill
// the state.
const QSize kPhone{375, 812};

// Makes a new client on each call, while the base address is a static that is set up once, so the
// many repositories here share one stalling service.
std::shared_ptr<HttpClient> stalled()
{
    static const QString base = gallery::stallingService({{"GET", "/*"}, {"POST", "/*"}, {"GET", "/api/v2/folder/tree"}, {"POST", "/api/v2/folder/create"}});
    return std::make_shared<HttpClient>(base);
}

// The cubit is a child of the owner passed in, so the caller decides its lifetime. Its state is
// emitted before it is returned, so a screen built with it finds the sign-in already settled.
AuthCubit *login(QObject *owner, bool signedIn)
{
    auto *auth = new AuthCubit(owner);
    if (signedIn) {
        UserInfo user;
        user.userId = QStringLiteral("1001");
        auth->emit(AuthState::authenticated(QStringLiteral("token"), user));
    } else {
        auth->emit(AuthState::unauthenticated());
    }
    return auth;
}

UserAvatarBriefResponse avatar(const QString &code, const QString &name)
{
    UserAvatarBriefResponse a;
    a.avatarCode = code;
    a.name = name;
    return a;
}

// Derives each variation from the index n, so a run of sessions mixes types, languages and absent
// fields while staying the same on every run.
AiChatSession session(int n, bool longTexts)
{
    AiChatSession s;
    s.id = QStringLiteral("s%1").arg(n);
    s.avatarCode = QStringLiteral("AV1");
    // Sessions are one hour apart in milliseconds, so n = 7 adds 25,200,000. The widening to
    // qint64 comes before the multiplication because the product would overflow a 32-bit int from
    // n = 597.
    s.createTime = QString::number(1767232800000 + qint64(n) * 3600 * 1000);
    // For n from 0 to 7, sessions 1, 4 and 7 get type 2 and the others type 1.
    s.dialogueType = n % 3 == 1 ? 2 : 1;
    // With long texts, odd sessions pair an English title with a Chinese summary and even ones the
    // reverse, so each row carries both scripts. The short title counts from one: session 0 reads
    // #1.
    s.title = longTexts ? (n % 2 ? gallery::longEnglish() : gallery::longChinese()) : QStringLiteral("周末去哪里爬山 #%1").arg(n + 1);
    SessionSummaryContentDTO content;
    content.content = longTexts ? (n % 2 ? gallery::longChinese() : gallery::longEnglish())
                                : QStringLiteral("我们聊了周末爬山的路线，定下了出发时间和要带的东西。");
    s.summaryContent = content;
    // Sessions 3, 7 and so on leave the last message unset, which gives the list rows without one.
    if (n % 4 != 3)
        s.lastAssistantMessage = longTexts ? gallery::longEnglish() : QStringLiteral("好的，就这么定了，记得带水。");
    return s;
}

// The first parameter is unnamed and unused. The fill function runs at once, before the state is
// emitted, so what it captures need not outlive this call. The returned screen has no parent, so
// it belongs to the caller.
AvatarBaseScreen *home(QObject *, bool signedIn, const std::function<void(AvatarBaseState &)> &fill, int scroll = 0)
{
    auto cubit = std::make_unique<AvatarBaseCubit>(std::make_shared<PersonalityUserAvatarRepositoryImpl>(stalled()),
                                                   std::make_shared<AiChatRepositoryImpl>(stalled()), nullptr);
    AvatarBaseState s;
    fill(s);
    cubit->emit(s);
    AvatarBaseScreen::Options options;
    options.cubit = std::move(cubit);
    // This is a factory for the sidebar's cubit, not the cubit itself. It captures nothing, so it
    // stays valid after this function returns.
    options.sidebar = [] {
        auto sidebar = std::make_unique<AvatarSidebarCubit>(std::make_shared<PlatformAvatarRepositoryImpl>(stalled()),
                                                            std::make_shared<PersonalityUserAvatarRepositoryImpl>(stalled()));
        AvatarSidebarState st;
        AvatarDO detail;
        detail.avatarCode = QStringLiteral("AV1");
        detail.name = QStringLiteral("小镜的分身");
        detail.expiryTime = QStringLiteral("1798732800000");
        st.avatarDetail = detail;
        st.memberInfo = MemberInfo{QStringLiteral("尊贵的年会员")};
        sidebar->emit(st);
        return sidebar;
    };
    options.refreshOnStart = false;
    options.privacyCheck = false;
    // The options need the auth cubit before the screen exists, so a plain object holds it for the
    // moment. Once the screen is built it adopts that object, and deleting the screen then deletes
    // the auth cubit too.
    auto *owner = new QObject;
    options.auth = login(owner, signedIn);
    auto *screen = new AvatarBaseScreen(std::move(options));
    owner->setParent(screen);
    screen->resize(kPhone);
    // A scroll bar clamps a value to the range it has at that moment, so this comes after the
    // resize that gives the screen its size. Zero leaves the list where it starts.
    if (scroll)
        screen->sessionList()->verticalScrollBar()->setValue(scroll);
    return screen;
}

// The current id, the current avatar and the key in the session map must all name the same avatar,
// here AV1. The other two avatars get no entry in the map.
void filled(AvatarBaseState &s, bool longTexts)
{
    s.userAvatars = {avatar(QStringLiteral("AV1"), longTexts ? gallery::longChinese() : QStringLiteral("小镜的分身")),
                     avatar(QStringLiteral("AV2"), QStringLiteral("林老师")), avatar(QStringLiteral("AV3"), QStringLiteral("阿澈"))};
    s.currentAvatarId = QStringLiteral("AV1");
    s.currentAvatar = s.userAvatars.first();
    IPageAiChatSession page;
    page.current = 1;
    // The page is the first of two, so the state says that more sessions remain to be loaded.
    page.pages = 2;
    QList<AiChatSession> records;
    // Eight records reach every branch in session(): both types, both languages, and rows with and
    // without a last message.
    for (int i = 0; i < 8; ++i)
        records << session(i, longTexts);
    page.records = records;
    s.sessionMap.insert(QStringLiteral("AV1"), page);
}

// Unlike the other builders here, this one shows the screen itself, so that the drawer opens over
// a screen that is already visible.
QWidget *withDrawer(bool longTexts)
{
    AvatarBaseScreen *screen = home(nullptr, true, [longTexts](AvatarBaseState &s) { filled(s, longTexts); });
    screen->show();
    screen->openDrawer();
    return screen;
}

// The cubit is released from its unique_ptr and has no owner until the screen becomes its parent
// near the end. The state is emitted before the screen is built, so the screen starts from filled
// data.
QWidget *editor(bool longTexts, bool withVoices, bool changed)
{
    auto *cubit = base_editor::EditAvatarCubit::initial(std::make_shared<PersonalityUserAvatarRepositoryImpl>(stalled()),
                                                        std::make_shared<CodeTableRepositoryImpl>(stalled()),
                                                        std::make_shared<ResourceRepositoryImpl>(stalled()),
                                                        std::make_shared<MemoryRepositoryImpl>(stalled()))
                      .release();
    base_editor::EditAvatarState s;
    s.name = QStringLiteral("小镜的分身");
    s.greeting = longTexts ? gallery::longEnglish() : QStringLiteral("你好呀！");
    s.description = longTexts ? gallery::longChinese() : QString();
    s.briefIntroduction = longTexts ? gallery::longChinese() : QStringLiteral("陪你规划每一天的小帮手。");
    s.gender = QStringLiteral("1");
    const char *domains[][2] = {{"life", "生活"}, {"education", "教育"}, {"travel", "旅行"}, {"health", "健康"}, {"work", "职场与效率工具"}};
    for (const auto &d : domains) {
        // The codes are plain ASCII, but the labels are Chinese text in char arrays and must be
        // decoded as UTF-8; reading them as Latin-1 would garble them.
        CodeTableRespVO c;
        c.value = QString::fromLatin1(d[0]);
        c.name = QString::fromUtf8(d[1]);
        s.availableDomains << c;
    }
    // The selection holds a code, not a label, and has to match the value of one of the domains
    // offered above.
    s.domains = {QStringLiteral("life")};
    s.permission = RolePermission::shareable;
    if (withVoices) {
        for (const char *name : {"我的声音", "温柔女声", "Very long voice name"}) {
            PersonalVoiceConfigDO v;
            // The id repeats the name, which lets the selected id below match the first voice.
            // Without voices, both the list and the selection keep their defaults.
            v.voiceId = QString::fromUtf8(name);
            v.voiceName = QString::fromUtf8(name);
            s.availableVoices << v;
        }
        s.selectedVoiceId = QStringLiteral("我的声音");
    }
    s.hasChanges = changed;
    s.isDataInitialized = true;
    cubit->emit(s);
    auto *screen = new EditAvatarBaseScreen(QStringLiteral("AV1"), cubit, false);
    cubit->setParent(screen);
    screen->resize(kPhone);
    return screen;
}

// The empty flag wins over the long texts: with it set, no folder is added at all.
QWidget *folders(bool signedIn, bool longTexts, bool empty)
{
    auto *owner = new QObject;
    AuthCubit *auth = login(owner, signedIn);
    // The lambda keeps a raw pointer to the auth cubit, which stays valid because the cubit's
    // owner becomes a child of the view below. The flags are captured by value, so the lambda does
    // not depend on this function's locals.
    auto *view = new MyResourceView(QStringLiteral("AV1"), auth, [auth, longTexts, empty] {
        auto cubit = std::make_unique<MyResourceCubit>(std::make_shared<FolderRepositoryImpl>(stalled()), auth, QStringLiteral("AV1"));
        MyResourceState s;
        if (!empty) {
            FolderRespVO voice;
            voice.id = 30;
            voice.name = QStringLiteral("会议录音");
            voice.folderType = 1;
            s.voiceFolders = {voice};
            // The system folder goes into its own field, apart from the ordinary list, and so do
            // the voice folders.
            FolderRespVO system;
            system.id = 0;
            system.name = QStringLiteral("系统文件夹");
            s.systemFolder = system;
            // The three folders differ in what they lack. Folder 10 has a name, 3 files and 5200
            // words; folder 11 has a name but neither count; folder 12 has no name but 5 files and
            // 5200 words.
            for (int i = 0; i < 3; ++i) {
                FolderRespVO f;
                f.id = 10 + i;
                if (i != 2)
                    f.name = longTexts ? (i ? gallery::longEnglish() : gallery::longChinese()) : QStringLiteral("我的资料 %1").arg(i + 1);
                f.subFileCount = i == 1 ? std::optional<qint64>() : std::optional<qint64>(3 + i);
                f.totalWordCount = i == 1 ? std::optional<qint64>() : std::optional<qint64>(5200);
                s.folders << f;
            }
        }
        cubit->emit(s);
        // The timer uses the cubit as its context, so the call is dropped if the cubit is
        // destroyed first. Returning the unique_ptr moves ownership but not the object, so the raw
        // pointer stays good, and the state is captured as a copy.
        if (empty) {
            // The view starts a load (which stalls here) after making the holder: the state
            // with nothing in it is shown once that has begun.
            QTimer::singleShot(0, cubit.get(), [c = cubit.get(), s] { c->emit(s); });
        }
        return cubit;
    });
    owner->setParent(view);
    view->resize(kPhone);
    return view;
}

// No state is emitted here: the long variant types into the name field, and the short one leaves
// the form as it opens. The cubit passes to the screen once the screen exists.
QWidget *creation(bool longTexts)
{
    auto *cubit = new CreateResourceCubit(std::make_shared<FolderRepositoryImpl>(stalled()), QStringLiteral("AV1"));
    auto *screen = new CreateResourceScreen(cubit);
    cubit->setParent(screen);
    if (longTexts)
        screen->nameField()->setText(gallery::longChinese());
    screen->resize(kPhone);
    return screen;
}

// Runs while the namespace is initialised. The lambdas postpone building widgets until an entry is
// asked for.
const bool entries = [] {
    gallery::add("avatarhome", "home_empty", kPhone, [] { return home(nullptr, true, [](AvatarBaseState &) {}); }, 100);
    gallery::add("avatarhome", "home_loading", kPhone, [] { return home(nullptr, true, [](AvatarBaseState &s) { s.isLoading = true; }); });
    gallery::add("avatarhome", "home_failed", kPhone,
                 [] { return home(nullptr, true, [](AvatarBaseState &s) { s.errorMessage = QStringLiteral("网络连接失败，请检查网络后重试"); }); });
    gallery::add("avatarhome", "home_failed_long", kPhone,
                 [] { return home(nullptr, true, [](AvatarBaseState &s) { s.errorMessage = gallery::longEnglish(); }); });
    gallery::add("avatarhome", "home_sessions", kPhone, [] { return home(nullptr, true, [](AvatarBaseState &s) { filled(s, false); }); }, 100);
    gallery::add("avatarhome", "home_sessions_scrolled", kPhone,
                 [] { return home(nullptr, true, [](AvatarBaseState &s) { filled(s, false); }, 420); }, 100);
    gallery::add("avatarhome", "home_sessions_long", kPhone, [] { return home(nullptr, true, [](AvatarBaseState &s) { filled(s, true); }, 200); }, 100);
    // Clearing the map keeps the avatars and the current one but removes the entry for AV1. That
    // differs from home_empty, whose state has no avatars either.
    gallery::add("avatarhome", "home_no_sessions_yet", kPhone, [] {
        return home(nullptr, true, [](AvatarBaseState &s) {
            filled(s, false);
            s.sessionMap.clear();
        });
    });
    gallery::add("avatarhome", "share_sheet", {375, 180}, [] { return new AvatarShareSheet(avatar(QStringLiteral("AV1"), QStringLiteral("小镜的分身"))); });
    gallery::add("avatarhome", "drawer", kPhone, [] { return withDrawer(false); }, 400);
    gallery::add("avatarhome", "drawer_long", kPhone, [] { return withDrawer(true); }, 400);
    gallery::add("avatarhome", "editor", kPhone, [] { return editor(false, true, true); });
    gallery::add("avatarhome", "editor_long_no_voices", kPhone, [] { return editor(true, false, false); });
    gallery::add("avatarhome", "folders", kPhone, [] { return folders(true, false, false); });
    gallery::add("avatarhome", "folders_long", kPhone, [] { return folders(true, true, false); });
    gallery::add("avatarhome", "folders_empty", kPhone, [] { return folders(true, false, true); });
    gallery::add("avatarhome", "folders_signed_out", kPhone, [] { return folders(false, false, false); });
    gallery::add("avatarhome", "create_resource", kPhone, [] { return creation(false); });
    gallery::add("avatarhome", "create_resource_long", kPhone, [] { return creation(true); });
    // The form is first sized as a phone screen by creation(), then handed over with a size of its
    // own to be placed in a phone window as a page.
    gallery::add("avatarhome", "phone_create_resource_page", gallery::kPhoneWindow,
                 [] { return gallery::overPhoneWindow(creation(true), {420, 760}, PageDialogForm::page); });
    return true;
}();

}  // namespace gallery_avatarhome
