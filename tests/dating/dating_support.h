#pragma once
// What the dating tests share: the sample service signed in (the app's locator over it),
// a scripted service of their own for matches and failures, a toast host and a window.
#include "app/core/network/http_client.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/dating_repository.h"
#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/di/service_locator.h"
#include "app/routes/app_router.h"
#include "fakeservice/fake_service.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/network/net_support.h"
#include "tests/support/task_support.h"
#include "tests/support/toast_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace datingtest {

using fakeservice::Request;
using fakeservice::Response;

inline QString scriptPath(const char *path) { return QStringLiteral("/api/v2") + QString::fromUtf8(path); }

// Runs a task to its end while the test moves a manual clock: the value lands in `out`.
template <typename T>
QCoro::Task<> store(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    *out = co_await std::move(task);
}

class Fixture {
public:
    fakeservice::FakeService samples;  // every sample set, signed in
    fakeservice::FakeService script;   // routes each test sets
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    app::ToastOverlayHost *host = nullptr;
    std::unique_ptr<app::AppRouter> router;

    bool started = false;

    // Once per program: the app's locator is configured and signed in once.
    bool start()
    {
        started = script.start() && chatpagetest::startSamplesSignedIn(samples, dir.path());
        return started;
    }

    void open()
    {
        script.clearRoutes();
        script.clearLog();
        samples.clearLog();
        window = std::make_unique<QWidget>();
        host = testing_support::addToastHost(window.get(), {420, 760});
        app::PlatformUtils::setRootWidget(window.get());
        window->show();
        const auto page = [](const app::RouteState &, app::RouteScope &) { return new QWidget; };
        router = std::make_unique<app::AppRouter>(
            std::vector<app::AppRouter::Route>{{QStringLiteral("/"), page}, {QStringLiteral("/chat"), page},
                                               {QStringLiteral("/group/chat"), page},
                                               {QStringLiteral("/create_empty_avatar"), page}},
            [](const QString &) { return std::optional<QString>(); }, QStringLiteral("/"));
        router->start();
        app::AppRouter::setRoot(router.get());
    }

    void close()
    {
        QTest::qWait(10);
        app::AppRouter::setRoot(nullptr);
        router.reset();
        app::PlatformUtils::setRootWidget(nullptr);
        window.reset();
        host = nullptr;
    }

    QStringList toasts() const { return testing_support::toastTexts(host); }

    template <typename Repo>
    std::shared_ptr<Repo> sampleRepo()
    {
        return std::shared_ptr<Repo>(app::serviceLocator().make<Repo>());
    }
    template <typename Impl>
    std::shared_ptr<Impl> scriptRepo()
    {
        return std::make_shared<Impl>(std::make_shared<app::HttpClient>(nettest::apiBase(script)));
    }
};

// The one fixture both test classes use.
inline Fixture &sharedFixture()
{
    static Fixture fixture;
    return fixture;
}

}  // namespace datingtest
