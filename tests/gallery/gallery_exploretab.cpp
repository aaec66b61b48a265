// The phone discovery tab: the group tab, the featured tab with and without followed
// avatars (long names), a category, the failed body; the group card variants; the search
// by name (guide, results with long texts, nothing found, failed). Requests go to a
// service that never answers, so the states shown are the ones set.

#include "tests/gallery/gallery.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/public_group_repository.h"
#include "app/presentation/explore/explore_group_card.h"
#include "app/presentation/explore/explore_screen.h"
#include "app/presentation/explore/explore_search_screen.h"
#include "app/presentation/explore/explore_widgets.h"
#include "app/ui/kit/custom_tab_bar.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QTimer>

using namespace app;

namespace gallery_exploretab {

// Shows the phone discovery tab, its group cards and the search by name with fixed data. Both
// screen() and search() hand a cubit to the page through a unique_ptr but keep a raw pointer,
// through which the sample's state is emitted later. The helper functions above them supply
// groups, avatars, followed avatars and categories, with long, empty and absent values at fixed
// positions. Clients come from stalled() and share one base address, made on the first call. The
// initialiser of added registers the entries.
std::shared_ptr<HttpClient> stalled()
{
    static const QString base = gallery::stallingService({{"GET", "/api/v2/*/*/*"},
                                                          {"GET", "/api/v2/*/*/*/*"},
                                                          {"POST", "/api/v2/*/*/*"},
                                                          {"POST", "/api/v2/*/*/*/*"}});
    return std::make_shared<HttpClient>(base);
}

// The signed-in state is emitted before the cubit is returned, so the page starts out with it. The
// owner deletes the cubit.
AuthCubit *signedInAuth(QObject *owner)
{
    auto *cubit = new AuthCubit(owner);
    cubit->emit(AuthState::authenticated(QStringLiteral("t"), std::nullopt));
    return cubit;
}

// The ids are made from the member count, so two groups with the same count would share an id; the
// counts in one list have to differ.
PublicGroupEntity group(int members, std::optional<QString> topic, std::optional<QString> name, std::optional<qint64> heat)
{
    PublicGroupEntity g;
    g.groupId = QStringLiteral("g%1").arg(members);
    g.sessionId = QStringLiteral("s%1").arg(members);
    g.topic = std::move(topic);
    g.groupName = std::move(name);
    g.heat = heat;
    QList<GroupAiMember> list;
    for (int i = 0; i < members; ++i) {
        GroupAiMember m;
        m.userId = QString::number(i);
        // The second member has no picture, so any group of two or more shows one gap.
        if (i != 1)
            m.avatarUrl = gallery::imageUrl(QStringLiteral("p%1").arg(i % 9));
        list << m;
    }
    // Assigned even when there are no members: a count of 0 gives a list that is present but
    // empty.
    g.aiMembers = list;
    return g;
}

// Pairs topic and name in different ways: both present, an empty topic, an absent topic, an absent
// name, and neither. Heat ranges from absent to 99999. The member counts 6, 4, 0, 5, 2 and 3 are
// all different, which keeps the ids made by group() apart.
QList<PublicGroupEntity> groups()
{
    return {group(6, QStringLiteral("周末去哪儿玩？一起规划短途旅行"), QStringLiteral("旅行搭子"), 1280),
            group(4, QString(), QStringLiteral("读书会"), 36),
            group(0, std::nullopt, gallery::longChinese(), std::nullopt),
            group(5, gallery::longEnglish(), std::nullopt, 99999),
            group(2, std::nullopt, std::nullopt, 7),
            group(3, QStringLiteral("今天吃什么"), std::nullopt, 520)};
}

// Position 0 gets a long name and position 1 a long introduction, so the two are stretched on
// separate cards. Positions 2, 5 and so on have no picture, and the odd ones are marked as
// favourites.
QList<UserAvatarDetailResponse> popular(int count)
{
    const char *names[] = {"小镜的分身", "林老师", "阿澈", "周医生", "沐沐", "星河"};
    QList<UserAvatarDetailResponse> out;
    for (int i = 0; i < count; ++i) {
        UserAvatarDetailResponse a;
        a.avatarCode = QStringLiteral("P%1").arg(i);
        a.name = i == 0 ? gallery::longChinese() : QString::fromUtf8(names[i % 6]);
        a.gender = QString::number(i % 3);
        a.tags = QStringLiteral("温柔,,耐心,博学");
        a.briefIntroduction = i == 1 ? gallery::longEnglish() : QStringLiteral("擅长把难题讲简单，也爱陪你聊聊生活。");
        if (i % 3 != 2)
            a.avatarUrl = gallery::imageUrl(QStringLiteral("p%1").arg(i % 9));
        a.isFavorited = i % 2 == 1;
        out << a;
    }
    return out;
}

// Six entries, the first with a long name and the third without a picture.
QList<UserAvatarFavoriteVO> follows()
{
    QList<UserAvatarFavoriteVO> out;
    for (int i = 0; i < 6; ++i) {
        UserAvatarFavoriteVO f;
        f.avatarCode = QStringLiteral("F%1").arg(i);
        f.name = i == 0 ? gallery::longEnglish() : QStringLiteral("关注%1").arg(i + 1);
        if (i != 2)
            f.avatarUrl = gallery::imageUrl(QStringLiteral("p%1").arg(i + 2));
        out << f;
    }
    return out;
}

// The fixed categories come first, so the tab numbers used in the entries count them before the
// four added here.
QList<CodeTableRespVO> tabCategories()
{
    QList<CodeTableRespVO> list = ExploreCubit::fixedCategories();
    const char *entries[][2] = {{"dating", "交友"}, {"life", "生活"}, {"education", "教育与成长"}, {"travel", "旅行"}};
    for (const auto &e : entries) {
        CodeTableRespVO c;
        c.value = QString::fromLatin1(e[0]);
        c.name = QString::fromUtf8(e[1]);
        list << c;
    }
    return list;
}

// The defaults give the first tab of a loaded screen. With failed set, withFollows has no effect,
// as no lists are filled in.
struct TabSetup {
    int tab = 0;
    bool withFollows = true;
    bool failed = false;
};

// Returns a plain widget that holds the screen, owns the auth cubit and serves as the timer's
// context.
QWidget *screen(TabSetup setup)
{
    auto *owner = new QWidget;
    auto cubit = std::make_unique<ExploreCubit>(std::make_shared<CodeTableRepositoryImpl>(stalled()),
                                                std::make_shared<PersonalityUserAvatarRepositoryImpl>(stalled()),
                                                std::make_shared<PlatformAvatarRepositoryImpl>(stalled()),
                                                std::make_shared<PublicGroupRepositoryImpl>(stalled()));
    // Taken before the move, because the unique_ptr is empty afterwards. The pointer is good for
    // as long as the screen keeps the cubit.
    ExploreCubit *holder = cubit.get();
    auto *view = new ExploreScreen(std::move(cubit), signedInAuth(owner), owner);
    // An empty callback, so following a link in the sample opens nothing.
    view->content()->navigate = [](const QString &) {};
    auto *layout = new QGridLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    QTimer::singleShot(30, owner, [holder, view, setup] {
        // Starts from a blank state, so whatever the screen's own start put into the cubit is
        // replaced, and fields not set here have their defaults.
        ExploreState s;
        if (setup.failed) {
            s.status = HomeLoadingStatus::failure;
            s.errorMessage = QStringLiteral("网络连接失败，请检查网络后重试");
        } else {
            s.status = HomeLoadingStatus::success;
            s.categories = tabCategories();
            s.publicGroups = groups();
            s.popularAvatars = popular(6);
            if (setup.withFollows)
                s.favoriteAvatars = follows();
        }
        holder->emit(s);
        // The index is set after the emit, once the screen has received the categories. The
        // controller may be null, so it is checked before use; tab 0 needs no change.
        if (setup.tab > 0 && view->content()->controller())
            view->content()->controller()->setIndex(setup.tab);
    });
    return owner;
}

QWidget *groupCards()
{
    auto *owner = new QWidget;
    owner->setStyleSheet(QStringLiteral("background: #F5F7FA;"));
    auto *layout = new QGridLayout(owner);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(15);
    const QList<PublicGroupEntity> list = groups();
    for (int i = 0; i < list.size(); ++i) {
        auto *card = new ExploreGroupCard;
        // Three cards of 172 with two gaps of 15 and margins of 16 need 516 + 30 + 32 = 578 of the
        // 600 in width; two rows of 158 need 316 + 15 + 32 = 363 of the 390 in height.
        card->setFixedSize(172, 150 + 8);
        card->setGroup(list[i]);
        // Fills rows of three from the left: card 4 goes to row 4 / 3 = 1 and column 4 % 3 = 1.
        layout->addWidget(card, i / 3, i % 3);
    }
    return owner;
}

enum class SearchLook { guide, results, empty, failed };

// The guide is the page as it opens, while the other looks overwrite its state with a query and an
// outcome.
QWidget *search(SearchLook look)
{
    auto *owner = new QWidget;
    auto cubit = std::make_unique<ExploreSearchCubit>(std::make_shared<PlatformAvatarRepositoryImpl>(stalled()));
    ExploreSearchCubit *holder = cubit.get();
    auto *page = new ExploreSearchScreen(std::move(cubit), signedInAuth(owner), owner);
    auto *layout = new QGridLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    // Returns before any state is emitted or text typed, so the page keeps its own starting state.
    if (look == SearchLook::guide)
        return owner;
    ExploreSearchState s;
    s.searchQuery = QStringLiteral("林");
    if (look == SearchLook::results) {
        // The results are of another type than the popular avatars, so the fields are copied one
        // by one. Gender, tags and the favourite mark are not carried over and keep their
        // defaults.
        for (const UserAvatarDetailResponse &p : popular(8)) {
            AvatarDO a;
            a.avatarCode = p.avatarCode;
            a.name = p.name;
            a.avatarUrl = p.avatarUrl;
            a.briefIntroduction = p.briefIntroduction;
            s.searchResults << a;
        }
        s.status = ExploreSearchLoadingStatus::success;
    } else if (look == SearchLook::empty) {
        s.status = ExploreSearchLoadingStatus::empty;
    } else {
        s.status = ExploreSearchLoadingStatus::failure;
        s.errorMessage = QStringLiteral("搜索失败，请稍后重试");
    }
    page->searchBox()->field()->setText(s.searchQuery);
    // Setting the text counts as a change of the field. Stopping the timer before control returns
    // to the event loop keeps a delayed search from starting and replacing the state emitted next.
    page->debounceTimer()->stop();
    holder->emit(s);
    return owner;
}

// The builders capture nothing; each one passes its look as a TabSetup or a SearchLook, so a new
// sample needs one more call here.
const bool added = [] {
    gallery::add("exploretab", "tab_groups", {390, 760}, [] { return screen({}); }, 400);
    gallery::add("exploretab", "tab_featured", {390, 760}, [] { return screen({.tab = 1}); }, 400);
    gallery::add("exploretab", "tab_featured_no_follows", {390, 760},
                 [] { return screen({.tab = 1, .withFollows = false}); }, 400);
    gallery::add("exploretab", "tab_category", {390, 760}, [] { return screen({.tab = 3}); }, 400);
    gallery::add("exploretab", "failed", {390, 600}, [] { return screen({.failed = true}); }, 200);
    gallery::add("exploretab", "group_cards", {600, 390}, [] { return groupCards(); }, 400);
    gallery::add("exploretab", "search_guide", {390, 640}, [] { return search(SearchLook::guide); }, 100);
    gallery::add("exploretab", "search_results", {390, 760}, [] { return search(SearchLook::results); }, 400);
    gallery::add("exploretab", "search_empty", {390, 640}, [] { return search(SearchLook::empty); }, 100);
    gallery::add("exploretab", "search_failed", {390, 640}, [] { return search(SearchLook::failed); }, 100);
    return true;
}();

}  // namespace gallery_exploretab
