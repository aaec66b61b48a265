// The phone frame: each tab selected, the unread badge (none, a few, 99+), the back-press
// hint, a phone with safe-area insets and a narrow screen.

#include "tests/gallery/gallery.h"

#include "app/core/services/toast/toast_overlay_host.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/soul_repository.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/presentation/tabs/tab_cubit.h"

#include <chrono>

using namespace app;

namespace gallery_tabs {

// Answers the unread count at once, without a service.
class GalleryUnreadRepository : public PersonalityUserAvatarRepositoryImpl {
public:
    // The count is handed back as given, so capping it for display is left to the screen.
    explicit GalleryUnreadRepository(qint64 count) : m_count(count) {}
    QCoro::Task<Result<qint64>> getTotalUnreadCount() override
    {
        // There is no co_await, so the coroutine runs straight to its end and the count is there
        // without a turn of the event loop.
        Result<qint64> result = Success<qint64>{m_count};
        co_return result;
    }

private:
    qint64 m_count;
};

// Builds the whole frame on the tab with the given index. The insets stand for screen areas to be
// kept free at top and bottom, and hint adds one back press at the end.
QWidget *tabScreen(int index, qint64 unread, int top = 0, int bottom = 0, bool hint = false)
{
    auto *cubit = new TabCubit(std::make_shared<GalleryUnreadRepository>(unread), std::make_shared<SoulRepositoryImpl>(),
                               nullptr);
    cubit->setIndex(index);
    MainScreenOptions options;
    // A back press that leads to an exit calls this and so does not end the gallery.
    options.onExit = [] {};
    auto *screen = new MainScreen(cubit, std::move(options));
    // The screen needs the cubit first, so the cubit starts without a parent and is handed over
    // here; from then on deleting the screen deletes both.
    cubit->setParent(screen);
    screen->setSafeAreaInsets(top, bottom);
    if (!hint)
        return screen;
    screen->handleBackPress();
    return screen;
}

const bool tabEntries = [] {
    const QSize phone(390, 844);
    const char *names[] = {"home", "explore", "messages", "mine"};
    // The names must stay in the order of the tab indexes, since i serves for both: 2 gives
    // tab_messages and opens tab 2.
    for (int i = 0; i < 4; ++i)
        gallery::add("tabs", QStringLiteral("tab_%1").arg(QLatin1String(names[i])), phone, [i] { return tabScreen(i, 3); }, 1200);
    gallery::add("tabs", "badge_none", phone, [] { return tabScreen(2, 0); });
    gallery::add("tabs", "badge_99", phone, [] { return tabScreen(0, 99); });
    // One more than the entry above, so the pair shows both sides of the step from 99 to 99+.
    gallery::add("tabs", "badge_99_plus", phone, [] { return tabScreen(0, 100); });
    gallery::add("tabs", "back_hint", phone, [] { return tabScreen(1, 12, 0, 0, true); }, 400);
    gallery::add("tabs", "safe_area_insets", phone, [] { return tabScreen(3, 7, 47, 34, true); });
    gallery::add("tabs", "narrow", {320, 568}, [] { return tabScreen(2, 100, 0, 0, true); });
    return true;
}();

}  // namespace
