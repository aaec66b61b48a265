/*
 * Supplies the builders for the avatar editor, the resource list and the resource creation page,
 * handing each to the caller's `replace` with its path. Two of the pages work on a state holder,
 * which is created first, given to the route's scope and passed to the page as a plain pointer.
 */
#include "app/presentation/avatar_home/avatar_home_routes.h"

#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/folder_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/presentation/avatar_home/home_repository.h"
#include "app/presentation/avatar_home/edit_avatar_base_screen.h"
#include "app/presentation/avatar_page/base_edit_avatar_cubit.h"
#include "app/presentation/resource_folders/resource_folder_pages.h"

namespace app {

void addAvatarHomeRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace)
{
    // The four repositories are fetched when the route is built, not when it is installed, so each
    // visit gets its own holder.
    replace(QStringLiteral("/edit_avatar_base"), [](const RouteState &state, RouteScope &scope) -> QWidget * {
        // The scope closes the holder when the page goes, which announces the edit.
        auto *cubit = scope.own(base_editor::EditAvatarCubit::initial(
            homeRepository<PersonalityUserAvatarRepository, PersonalityUserAvatarRepositoryImpl>(), homeRepository<CodeTableRepository, CodeTableRepositoryImpl>(),
            homeRepository<ResourceRepository, ResourceRepositoryImpl>(), homeRepository<MemoryRepository, MemoryRepositoryImpl>()));
        // An empty avatarCode still opens the editor: the screen then skips the avatar's data and
        // loads the voices only.
        return new EditAvatarBaseScreen(state.value(QStringLiteral("avatarCode")), cubit);
    });
    replace(QStringLiteral("/my_resource"), [](const RouteState &state, RouteScope &) -> QWidget * {
        return new MyResourceView(state.param(QStringLiteral("avatarCode")));
    });
    replace(QStringLiteral("/create_resource"), [](const RouteState &state, RouteScope &scope) -> QWidget * {
        auto *cubit = scope.own(new CreateResourceCubit(homeRepository<FolderRepository, FolderRepositoryImpl>(), state.param(QStringLiteral("avatarCode"))));
        return new CreateResourceScreen(cubit);
    });
}

}  // namespace app
