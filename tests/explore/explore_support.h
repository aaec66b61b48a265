#pragma once
// What the discovery tests share: the loopback service with every sample set and a
// signed-in app (its locator, storage and token), the samples fresh before each test,
// request bodies by path, and running a task to its end.
#include "app/core/utils/clock.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/public_group_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/explore/explore_avatar_cubit.h"
#include "app/presentation/explore/explore_calls.h"
#include "app/presentation/explore/explore_avatar_search_cubit.h"
#include "app/presentation/explore/explore_cubit.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace exploretest {

inline QString findPath() { return fakeservice::samples::api("/platform/avatar/find-page-by-param"); }
inline QString popularPath() { return fakeservice::samples::api("/personality/user-avatar/popular"); }
inline QString favoritesPath() { return fakeservice::samples::api("/platform/avatar/favorite/list"); }
inline QString addPath() { return fakeservice::samples::api("/platform/avatar/favorite/add"); }
inline QString codeTablePath() { return fakeservice::samples::api("/code-table/list/by-code"); }
inline QString groupsPath() { return fakeservice::samples::api("/zego/public-group/hot"); }

class Environment {
public:
    bool start()
    {
        if (m_started)
            return true;
        m_started = chatpagetest::startSamplesSignedIn(m_fake, m_dir.path());
        return m_started;
    }
    // The samples as registered at start, the favourites as seeded, an empty log.
    void reset()
    {
        app::Clock::setSource({});
        m_fake.clearRoutes();
        delete m_fake.findChild<QObject *>(QStringLiteral("favoriteSamples"), Qt::FindDirectChildrenOnly);
        fakeservice::samples::registerAll(m_fake);
        m_fake.clearLog();
    }
    fakeservice::FakeService &fake() { return m_fake; }

    QList<QJsonObject> bodies(const QString &path) const
    {
        QList<QJsonObject> out;
        for (const fakeservice::Request &r : m_fake.requests("POST", path))
            out << r.json().toObject();
        return out;
    }

private:
    fakeservice::FakeService m_fake;
    QTemporaryDir m_dir;
    bool m_started = false;
};

inline Environment &env()
{
    static Environment environment;
    return environment;
}

template <typename T>
std::shared_ptr<T> repository()
{
    return std::shared_ptr<T>(app::serviceLocator().make<T>());
}

inline std::unique_ptr<app::ExploreCubit> newExplore()
{
    return std::make_unique<app::ExploreCubit>(repository<app::CodeTableRepository>(),
                                               repository<app::PersonalityUserAvatarRepository>(),
                                               repository<app::PlatformAvatarRepository>(),
                                               repository<app::PublicGroupRepository>());
}

// A tab holder; the app bus replays its latest sign-in to it before it is given a category.
inline std::unique_ptr<app::ExploreAvatarCubit> newCategory(app::EventBus *bus = nullptr)
{
    auto cubit = std::make_unique<app::ExploreAvatarCubit>(repository<app::PlatformAvatarRepository>(), bus);
    if (!bus)
        QCoreApplication::processEvents();
    return cubit;
}

inline std::unique_ptr<app::ExploreAvatarSearchCubit> newSearch()
{
    return std::make_unique<app::ExploreAvatarSearchCubit>(repository<app::PlatformAvatarRepository>(),
                                                           repository<app::CodeTableRepository>());
}

inline QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Runs the task to its end (the service answers on this event loop).
inline bool run(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    markDone(std::move(task), done);
    return QTest::qWaitFor([&] { return *done; });
}

inline QString compact(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

}  // namespace exploretest
