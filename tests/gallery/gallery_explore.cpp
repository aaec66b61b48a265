// The avatar world: the desktop page signed in and out at the minimum and default sizes,
// loading, an empty and a loading tab, long names; the avatar search as a dialog and as a
// narrow page with its domain row, found nothing; the phone category view; card variants.
// Every request goes to a service that never answers, so the states shown are the ones set.

#include "tests/gallery/gallery.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/public_group_repository.h"
#include "app/presentation/explore/avatar_world_page.h"
#include "app/presentation/explore/explore_avatar_card.h"
#include "app/presentation/explore/explore_avatar_cubit.h"
#include "app/presentation/explore/explore_avatar_search_cubit.h"
#include "app/presentation/explore/explore_avatar_search_screen.h"
#include "app/presentation/explore/explore_avatar_view.h"
#include "app/presentation/explore/explore_cubit.h"
#include "app/presentation/explore/explore_widgets.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>

using namespace app;

namespace gallery_explore {

// Builds the avatar world, the avatar search, the phone category view and a row of cards from
// made-up data. The builders create cubits over repositories whose clients come from silent(),
// then copy a cubit's state, change it and emit it back. Where a view starts a load of its own, a
// short timer puts the sample's state in afterwards. The data comes from categories(), avatars()
// and favorites(), which place long texts and gaps at fixed positions. The initialiser of added
// registers the entries.
std::shared_ptr<HttpClient> silent()
{
    // Static, so the service is requested on the first call and later clients share its address.
    static const QString base = gallery::stallingService({{"GET", "/api/v2/*/*/*"},
                                                          {"GET", "/api/v2/*/*/*/*"},
                                                          {"POST", "/api/v2/*/*/*"},
                                                          {"POST", "/api/v2/*/*/*/*"}});
    return std::make_shared<HttpClient>(base);
}

// Emits the state before returning, so a page built with this cubit finds the user already signed
// in or out. The owner becomes the cubit's parent and deletes it; with a null owner it has no
// parent.
AuthCubit *auth(bool signedIn, QObject *owner)
{
    auto *cubit = new AuthCubit(owner);
    cubit->emit(signedIn ? AuthState::authenticated(QStringLiteral("t"), std::nullopt) : AuthState::unauthenticated());
    return cubit;
}

// Starts with the fixed categories and appends the others, so positions in this list, and the tab
// numbers that follow it, count the fixed ones first.
QList<CodeTableRespVO> categories(bool longNames)
{
    QList<CodeTableRespVO> list = ExploreCubit::fixedCategories();
    const char *entries[][2] = {{"life", "生活"}, {"education", "教育"}, {"travel", "旅行"}, {"health", "健康"}, {"dating", "交友"}};
    for (const auto &e : entries) {
        CodeTableRespVO c;
        c.value = QString::fromLatin1(e[0]);
        c.name = QString::fromUtf8(e[1]);
        list << c;
    }
    if (longNames) {
        CodeTableRespVO c;
        c.value = QStringLiteral("work");
        c.name = QStringLiteral("职场效率与自我管理工具");
        list << c;
    }
    return list;
}

// Works for any type with these field names; here that is UserAvatarDetailResponse and AvatarDO.
// The variations depend on the position alone, so the same count and flag give the same list.
template <typename Avatar>
QList<Avatar> avatars(int count, bool longTexts)
{
    const char *names[] = {"小镜的分身", "林老师", "阿澈", "周医生", "沐沐", "星河"};
    QList<Avatar> out;
    for (int i = 0; i < count; ++i) {
        Avatar a;
        a.id = QString::number(i + 1);
        a.avatarCode = QStringLiteral("G%1").arg(i + 1);
        a.name = QString::fromUtf8(names[i % 6]);
        a.gender = QString::number(i % 3);
        // Positions 3, 7, 11 and so on have no tags. In the others the double comma leaves an
        // empty piece after the first tag.
        a.tags = i % 4 == 3 ? QString() : QStringLiteral("温柔,,耐心,博学");
        a.briefIntroduction = QStringLiteral("二十年教龄，擅长把难题讲简单，也爱陪你聊聊生活。");
        // Positions 2, 5, 8 and so on have no picture. The rest use names from p0 to p7, and the
        // remainder by 9 starts them over: position 9 is p0 again.
        if (i % 3 != 2)
            a.avatarUrl = gallery::imageUrl(QStringLiteral("p%1").arg(i % 9));
        // Marks positions 1, 6, 11 and 16 in a list of 20.
        a.isFavorited = i % 5 == 1;
        if (longTexts && i == 0) {
            a.name = gallery::longChinese();
            a.briefIntroduction = gallery::longEnglish();
            a.tags = QStringLiteral("一个特别长的标签文字,Another very long English tag");
        }
        if (longTexts && i == 1) {
            a.name = gallery::longEnglish();
            a.briefIntroduction = gallery::longChinese();
        }
        // The eighth avatar has no name at all, so lists of at least 8 include this case, while
        // the 3 made for cards() do not. It comes after the name was assigned, which would
        // otherwise bring it back.
        if (i == 7)
            a.name.reset();
        out << a;
    }
    return out;
}

// Four entries, the third without a picture. The long name replaces the first one when longTexts
// is set.
QList<UserAvatarFavoriteVO> favorites(bool longTexts)
{
    QList<UserAvatarFavoriteVO> out;
    for (int i = 0; i < 4; ++i) {
        UserAvatarFavoriteVO f;
        f.avatarCode = QStringLiteral("F%1").arg(i);
        f.name = longTexts && i == 0 ? gallery::longChinese() : QStringLiteral("关注%1").arg(i + 1);
        if (i != 2)
            f.avatarUrl = gallery::imageUrl(QStringLiteral("p%1").arg(i + 3));
        out << f;
    }
    return out;
}

struct WorldSetup {
    bool signedIn = true;
    bool loading = false;  // no category yet
    bool longTexts = false;
    // Tab 0 is left as the page opens it. For a higher tab, tabState says what its category shows;
    // for tab 0 it is not read.
    int tab = 0;
    enum class TabState { filled, loading, empty } tabState = TabState::filled;
};

// Builds the page first and then overwrites its state. With setup.loading the main state is not
// touched, so the page stays as its own start left it.
QWidget *world(WorldSetup setup)
{
    // The auth cubit must be in the holders before the page exists, so a temporary object owns it.
    // Once the page is built that object becomes its child, and the cubit goes away with the page.
    auto *owner = new QObject;
    AvatarWorldHolders holders;
    // The holders take factories rather than finished cubits, so the page gets a new cubit, with
    // its own repositories, from each call.
    holders.explore = [] {
        return std::make_unique<ExploreCubit>(std::make_shared<CodeTableRepositoryImpl>(silent()),
                                              std::make_shared<PersonalityUserAvatarRepositoryImpl>(silent()),
                                              std::make_shared<PlatformAvatarRepositoryImpl>(silent()),
                                              std::make_shared<PublicGroupRepositoryImpl>(silent()));
    };
    holders.category = [] { return std::make_unique<ExploreAvatarCubit>(std::make_shared<PlatformAvatarRepositoryImpl>(silent())); };
    holders.auth = auth(setup.signedIn, owner);
    holders.showLogin = [] {};
    holders.showSearch = [] {};
    auto *page = new AvatarWorldPage(holders);
    owner->setParent(page);
    if (!setup.loading) {
        // Starts from the current state and not from a blank one, so fields not set below keep
        // what the cubit already had.
        ExploreState s = page->exploreCubit()->state();
        s.status = HomeLoadingStatus::success;
        s.categories = categories(setup.longTexts);
        s.popularAvatars = avatars<UserAvatarDetailResponse>(20, setup.longTexts);
        // A signed-out user gets an empty list of followed avatars, whatever the other options
        // say.
        s.favoriteAvatars = setup.signedIn ? favorites(setup.longTexts) : QList<UserAvatarFavoriteVO>{};
        s.isPopularLoadingMore = true;
        page->exploreCubit()->emit(s);
    }
    if (setup.longTexts)
        page->searchBox()->field()->setText(gallery::longEnglish());
    if (setup.tab > 0) {
        // The categories were emitted above, unless setup.loading held them back, so the index is
        // set on a page that has already received them.
        page->tabBar()->setCurrentIndex(setup.tab);
        // After the tab's own first load has started.
        QTimer::singleShot(50, page, [page, setup] {
            // The page is the timer's context, so the callback is dropped if the page is deleted
            // first. It holds a copy of setup because the function has returned by then. Without a
            // cubit for this tab nothing is changed.
            ExploreAvatarCubit *cubit = page->categoryCubit(setup.tab);
            if (!cubit)
                return;
            ExploreAvatarState s = cubit->state();
            // Three looks from two fields: loading sets the flag, filled clears it and adds 9
            // avatars, and empty clears it and leaves the items as they are.
            s.isLoading = setup.tabState == WorldSetup::TabState::loading;
            if (setup.tabState == WorldSetup::TabState::filled)
                s.items = avatars<AvatarDO>(9, setup.longTexts);
            cubit->emit(s);
        });
    }
    return page;
}

// The flags are meant to be used one at a time. If both were set, the empty status and its query
// would win, but the results would stay in the state.
ExploreAvatarSearchScreen *search(bool withResults, bool emptyResult)
{
    auto *screen = new ExploreAvatarSearchScreen(
        std::make_unique<ExploreAvatarSearchCubit>(std::make_shared<PlatformAvatarRepositoryImpl>(silent()),
                                                   std::make_shared<CodeTableRepositoryImpl>(silent())),
        auth(true, nullptr));
    ExploreAvatarSearchState s = screen->cubit()->state();
    // Drops the first two categories. The list is made with long names, so its last entry is the
    // long one.
    QList<CodeTableRespVO> domains = categories(true).mid(2);
    s.domainList = domains;
    s.selectedDomain = QStringLiteral("education");
    if (withResults) {
        s.searchResults = avatars<AvatarDO>(10, true);
        s.status = ExploreAvatarSearchLoadingStatus::success;
        s.searchQuery = QStringLiteral("林");
    }
    if (emptyResult) {
        s.status = ExploreAvatarSearchLoadingStatus::empty;
        s.searchQuery = QStringLiteral("没有这个名字");
    }
    screen->cubit()->emit(s);
    // The box gets the query from the state just emitted, so the typed text and the results shown
    // belong together.
    screen->searchBox()->field()->setText(s.searchQuery);
    return screen;
}

// Four cards from three avatars: long Chinese name, long English name, no picture, and a short one
// with hardly any text.
QWidget *cards()
{
    auto *row = new QWidget;
    row->setStyleSheet(QStringLiteral("background: #EEF2F6;"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    const QList<AvatarDO> list = avatars<AvatarDO>(3, true);
    for (int i = 0; i < 4; ++i) {
        auto *card = new ExploreAvatarCard;
        // Four cards of 200 with three gaps of 16 and margins of 16 make 800 + 48 + 32 = 880, and
        // 328 + 32 = 360, the size the entry asks for.
        card->setFixedSize(200, 328);
        // For the fourth card 3 % 3 is 0, so it starts from the first avatar with its long texts;
        // the block below replaces them and keeps the picture. It is also the one card that passes
        // false here.
        ExploreAvatarCardData d = exploreCardData(list[i % 3], i != 3);
        if (i == 2)
            d.imageUrl.reset();
        if (i == 3) {
            d.name = QStringLiteral("晚风");
            d.gender = QStringLiteral("0");
            d.tags = {};
            d.briefIntroduction.reset();
        }
        card->setData(d);
        layout->addWidget(card);
    }
    return row;
}

// The owner widget is the parent of both cubits and of the view, so deleting the returned widget
// releases them together.
QWidget *phoneView(bool empty)
{
    auto *owner = new QWidget;
    auto *cubit = new ExploreAvatarCubit(std::make_shared<PlatformAvatarRepositoryImpl>(silent()), nullptr, owner);
    cubit->setCategoryType(QStringLiteral("life"));
    auto *view = new ExploreAvatarView(cubit, QStringLiteral("life"), QStringLiteral("生活"), auth(true, owner), owner);
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Replaces what the view's own first load put in the state. The cubit is a child of the
    // timer's context object, so the raw pointer can't be used after the cubit is gone. For the
    // empty look the items are left alone and just the loading flag is cleared.
    QTimer::singleShot(50, owner, [cubit, empty] {
        ExploreAvatarState s = cubit->state();
        s.isLoading = false;
        if (!empty)
            s.items = avatars<AvatarDO>(8, false);
        cubit->emit(s);
    });
    return owner;
}

// Several entries reuse one builder at different sizes, so a change to world() or search() shows
// up in more than one sample.
const bool added = [] {
    gallery::add("explore", "world_signed_in", {1010, 760}, [] { return world({}); }, 400);
    gallery::add("explore", "world_signed_in_min", {710, 600}, [] { return world({}); }, 400);
    gallery::add("explore", "world_signed_out", {1010, 760}, [] { return world({.signedIn = false}); }, 400);
    gallery::add("explore", "world_signed_out_narrow", {600, 600}, [] { return world({.signedIn = false}); }, 400);
    gallery::add("explore", "world_loading", {1010, 600}, [] { return world({.loading = true}); }, 100);
    gallery::add("explore", "world_long_texts", {1400, 760}, [] { return world({.longTexts = true}); }, 400);
    gallery::add("explore", "world_tab_filled", {1010, 760}, [] { return world({.tab = 2}); }, 400);
    gallery::add("explore", "world_tab_loading", {1010, 600},
                 [] { return world({.tab = 1, .tabState = WorldSetup::TabState::loading}); }, 200);
    gallery::add("explore", "world_tab_empty", {1010, 600},
                 [] { return world({.tab = 3, .tabState = WorldSetup::TabState::empty}); }, 200);
    gallery::add("explore", "search_dialog", {824, 560}, [] { return search(true, false); }, 400);
    gallery::add("explore", "search_page_narrow", {420, 760}, [] { return search(true, false); }, 400);
    gallery::add("explore", "search_empty", {824, 560}, [] { return search(false, true); }, 100);
    gallery::add("explore", "cards", {880, 360}, [] { return cards(); }, 400);
    gallery::add("explore", "phone_view", {390, 760}, [] { return phoneView(false); }, 400);
    gallery::add("explore", "phone_view_empty", {390, 600}, [] { return phoneView(true); }, 200);
    return true;
}();

}  // namespace gallery_explore
