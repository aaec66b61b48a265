/*
 * Runs group holders and screens against an HTTP service living in the test's own process. A test
 * starts a Fixture once and resets it before each case, which rebuilds the routes, the stored user
 * and the signed-in state; the holder builders then wire real repositories to that service.
 * Service and client share one event loop, so an answer arrives only while that loop spins, which
 * is what finish() and the QTRY macros do.
 */
#pragma once
// What the group management tests share: the loopback service with the group samples,
// a stored user, and repositories and holders over them.
#include "app/core/auth/auth_cubit.h"
#include "app/core/managers/event_bus.h"
#include "app/core/network/http_client.h"
#include "app/core/services/user_service.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/group/group_setting_cubit.h"
#include "app/presentation/group/select_member_cubit.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/group_chat.h"
#include "tests/network/net_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace grouptest {

using fakeservice::Request;
using fakeservice::Response;

// The path must bring its own leading slash: "/code-table/list/by-code" becomes
// "/api/v2/code-table/list/by-code".
inline QString api(const char *path) { return QStringLiteral("/api/v2") + QString::fromLatin1(path); }
inline QString detailPath() { return api("/zego/group-chat/group/detail"); }
inline QString pagePath() { return api("/platform/avatar/find-page-by-param"); }

// Both parameters are taken by value so that they live in the coroutine's frame across the
// suspension. If the task throws, the flag is never set and finish() runs into its timeout.
inline QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Spins the loop (the loopback service runs on it) until the call ends.
inline void finish(QCoro::Task<> task)
{
    // Shared rather than a plain local: after a timeout finish() returns while the coroutine may
    // still be suspended, and its later write needs a flag that still exists.
    auto done = std::make_shared<bool>(false);
    markDone(std::move(task), done);
    // The wait has Qt's default limit of five seconds. Running out only logs a warning, so the
    // test goes on and fails at its own checks.
    if (!QTest::qWaitFor([&] { return *done; }))
        qWarning("call did not end");
}

// With no request recorded the result is an empty object, so a test comparing a field sees an
// empty value instead of reading an empty optional.
inline QJsonObject bodyOf(const std::optional<Request> &r) { return r ? r->json().toObject() : QJsonObject(); }

inline QJsonObject member(const QString &id, const QString &name, QJsonValue active = true, const QString &role = "member")
{
    QJsonObject m{{"userId", id}, {"userName", name}, {"userAvatar", QString("https://example.invalid/" + id + ".png")}, {"role", role}};
    // Passing an undefined QJsonValue leaves the key out altogether; null is not undefined and
    // would be written as null.
    if (!active.isUndefined())
        m.insert("active", active);
    return m;
}

// `count` public avatars "P1"..."Pn" named "分身n", paged by the request's page.
inline Response avatarPage(const Request &req, int count, const QString &prefix = QStringLiteral("P"))
{
    const QJsonObject body = req.json().toObject();
    const int page = body.value("currentPage").toInt();
    QJsonArray records;
    // Pages count from 1 and hold 20. Page 3 of 55 runs from 41 to min(55, 60), giving 15 records;
    // page 4 would start at 61 and is empty.
    for (int i = (page - 1) * 20 + 1; i <= std::min(count, page * 20); ++i)
        records.append(QJsonObject{{"avatarCode", QString(prefix + QString::number(i))},
                                   {"name", QString(QStringLiteral("分身") + QString::number(i))},
                                   {"briefIntroduction", QStringLiteral("简介")}});
    // The page count rounds up: 55 gives 74 / 20 = 3, and 0 gives 0.
    return Response::envelope(QJsonObject{{"current", page}, {"pages", (count + 19) / 20}, {"records", records}});
}

// The loopback service, a data folder and the stored user "1001".
class Fixture {
public:
    fakeservice::FakeService service;
    QTemporaryDir dir;
    std::shared_ptr<app::AuthCubit> auth;

    bool start() { return service.start(); }

    // Brings a started service back to a known state. withUser decides only whether a stored user
    // exists; auth is signed in as "1001" either way.
    void reset(bool withUser = true)
    {
        service.clearRoutes();
        service.clearLog();
        // The store is a child object of the service, so it is removed explicitly before the
        // samples register again. On the first reset findChild gives null, and deleting null does
        // nothing.
        delete service.findChild<QObject *>(QStringLiteral("groupStore"));
        fakeservice::samples::group_chat::registerGroupManagement(service);
        service.route("POST", api("/personality/conversation/delete"), Response::envelope(true));
        service.route("POST", api("/personality/user-avatar/conversation/pin"), Response::envelope(true));
        service.route("GET", api("/code-table/list/by-code"),
                      Response::envelope(QJsonArray{QJsonObject{{"code", "fs_type"}, {"value", "life"}, {"name", "生活"}},
                                                    QJsonObject{{"code", "fs_type"}, {"value", "travel"}, {"name", "旅行"}}}));
        service.route("POST", pagePath(), [](const Request &req) { return avatarPage(req, 55); });
        // Folder and secret store are set before the factory is reset and before a user is saved.
        // The folder stays the same for the Fixture's life; the secret store is new each time.
        app::StoragePaths::setDataDir(dir.path());
        app::StorageFactory::setSecretStore(std::make_shared<app::MemorySecretStore>());
        app::StorageFactory::reset();
        if (withUser) {
            app::UserInfo user;
            user.userId = QStringLiteral("1001");
            user.username = QStringLiteral("user1001");
            finish(app::UserService::saveUserInfo(user));
        } else {
            // An earlier case may have stored a user, so having none takes an explicit clear.
            finish(app::UserService::clearUserInfo());
        }
        auth = std::make_shared<app::AuthCubit>();
        app::UserInfo me;
        me.userId = QStringLiteral("1001");
        me.nickname = QStringLiteral("小镜");
        auth->emit(app::AuthState::authenticated(QStringLiteral("t"), me));
    }

    // Each call makes its own HttpClient. The base address is read from the service at that
    // moment, so start() has to come first.
    template <typename Repo, typename Impl>
    std::shared_ptr<Repo> repo()
    {
        return std::make_shared<Impl>(std::make_shared<app::HttpClient>(nettest::apiBase(service)));
    }

    std::unique_ptr<app::GroupSettingCubit> settingCubit(app::EventBus *bus = nullptr)
    {
        return std::make_unique<app::GroupSettingCubit>(
            repo<app::GroupChatRepository, app::GroupChatRepositoryImpl>(),
            repo<app::PersonalityUserAvatarRepository, app::PersonalityUserAvatarRepositoryImpl>(), bus);
    }

    // Hands over the current auth, which is null until reset() has run.
    std::unique_ptr<app::SelectMemberCubit> pickerCubit()
    {
        return std::make_unique<app::SelectMemberCubit>(
            repo<app::PlatformAvatarRepository, app::PlatformAvatarRepositoryImpl>(),
            repo<app::GroupChatRepository, app::GroupChatRepositoryImpl>(),
            repo<app::CodeTableRepository, app::CodeTableRepositoryImpl>(), auth);
    }
};

}  // namespace grouptest
