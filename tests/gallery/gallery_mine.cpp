// The phone Mine tab: signed in (with a long Chinese or English name and a large
// balance), signed out, loading and failed.

#include "tests/gallery/gallery.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/core/storage/storage_paths.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/point_repository.h"
#include "app/presentation/mine/mine_cubit.h"
#include "app/presentation/mine/mine_screen.h"

#include <QTemporaryDir>

using namespace app;

namespace gallery_mine {

// Shows the Mine tab in a chosen state without a real account. Each entry hands a MineState to
// mineScreen(), which sets up the login, puts the state into a MineCubit and builds the screen on
// top of both. The data folder and the stalling service are shared by all the entries, while the
// cubits and the screen are new for each call.
const QSize kPhone(375, 760);

// The holder over a service that never answers and a cache folder of its own, in `state`.
MineScreen *mineScreen(bool signedIn, const QString &nickname, MineState state)
{
    // Static so that the folder outlives the call: a local one would be removed on return, while
    // the screen is still in use.
    static QTemporaryDir data;
    StoragePaths::setDataDir(data.path());
    // Started on the first call and reused later. The patterns differ in how many path parts
    // follow the version.
    static const QString base = gallery::stallingService({{"GET", "/api/v2/*/*"}, {"GET", "/api/v2/*/*/*"}, {"GET", "/api/v2/*/*/*/*"}});
    auto *auth = new AuthCubit;
    if (signedIn) {
        UserInfo user;
        user.userId = QStringLiteral("1001");
        user.nickname = nickname;
        user.phone = QStringLiteral("13800138000");
        auth->emit(AuthState::authenticated(QStringLiteral("token"), user));
    } else {
        auth->emit(AuthState::unauthenticated());
    }
    auto *cubit = new MineCubit(std::make_shared<AuthUserRepository>(std::make_shared<HttpClient>(base)),
                                std::make_shared<PointRepositoryImpl>(std::make_shared<HttpClient>(base)), nullptr);
    // Emitted before the screen exists, so its constructor already finds the wanted state.
    cubit->emit(state);
    // The callback does nothing with the string it is given.
    auto *screen = new MineScreen(cubit, auth, [](const QString &) {});
    auth->setParent(screen);
    cubit->setParent(screen);
    screen->resize(kPhone);
    return screen;
}

// Only the points vary between entries. They are 64-bit because the long Chinese entry passes
// 123456789012, far beyond a 32-bit int.
MineState loaded(qint64 points)
{
    return MineState{}.toLoaded(QStringLiteral("user1001"), QString(), QStringLiteral("1001"), 3, 12, 40, {}, points);
}

// "signed_out" pairs the signed-out login with an untouched MineState; its nickname argument is
// never read.
const bool added = [] {
    gallery::add(QStringLiteral("mine"), QStringLiteral("signed_in"), kPhone,
                 [] { return mineScreen(true, QStringLiteral("小镜"), loaded(300)); });
    gallery::add(QStringLiteral("mine"), QStringLiteral("signed_in_long_chinese"), kPhone,
                 [] { return mineScreen(true, gallery::longChinese(), loaded(123456789012)); });
    gallery::add(QStringLiteral("mine"), QStringLiteral("signed_in_long_english"), kPhone,
                 [] { return mineScreen(true, gallery::longEnglish(), loaded(98765)); });
    gallery::add(QStringLiteral("mine"), QStringLiteral("signed_out"), kPhone,
                 [] { return mineScreen(false, QString(), MineState{}); });
    gallery::add(QStringLiteral("mine"), QStringLiteral("loading"), kPhone,
                 [] { return mineScreen(true, QStringLiteral("小镜"), MineState{}.toLoading()); });
    gallery::add(QStringLiteral("mine"), QStringLiteral("failed"), kPhone, [] {
        return mineScreen(true, QStringLiteral("小镜"), MineState{}.toError(QStringLiteral("加载数据失败: ") + gallery::longChinese()));
    });
    return true;
}();

}  // namespace gallery_mine
