#pragma once
// What the profile tests share: the app's registrations over the loopback service with
// every sample set and the sample user (1001, owner of AV1001 and AV2004) signed in,
// repositories from the locator, and a picker that hands out one picture.
#include "app/core/auth/auth_cubit.h"
#include "app/core/services/device/image_picker_backend.h"
#include "app/di/service_locator.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/network/net_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace profiletest {

using fakeservice::Request;
using fakeservice::Response;
using fakeservice::samples::api;

// One signed-in app for the whole program.
struct Env {
    fakeservice::FakeService service;
    QTemporaryDir dir;
    bool ready = false;

    // Made on first use; `release` ends it while the application still runs.
    static Env &get()
    {
        if (!instance())
            instance() = new Env;
        Env *env = instance();
        if (!env->ready)
            env->ready = chatpagetest::startSamplesSignedIn(env->service, env->dir.path());
        return *env;
    }
    static void release()
    {
        delete instance();
        instance() = nullptr;
    }
    static Env *&instance()
    {
        static Env *env = nullptr;
        return env;
    }
    // The sample routes again, without what a test added; an empty log.
    void reset()
    {
        service.clearRoutes();
        fakeservice::samples::registerAll(service);
        service.clearLog();
    }
};

inline fakeservice::FakeService &service() { return Env::get().service; }

template <typename T>
std::shared_ptr<T> locatorRepo()
{
    return std::shared_ptr<T>(app::serviceLocator().make<T>());
}

inline std::shared_ptr<app::AuthCubit> signedIn() { return app::serviceLocator().get<app::AuthCubit>(); }

inline QString detailPath(const char *code) { return api("/platform/avatar/detail/") + QString::fromLatin1(code); }

// A public avatar record with the fields given laid over a plain one.
inline Response detailAnswer(const char *code, QJsonObject fields = {})
{
    const QString name = QStringLiteral("分身") + QString::fromLatin1(code);
    QJsonObject o;
    o.insert(QStringLiteral("avatarCode"), QString::fromLatin1(code));
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("isPublic"), 1);
    o.insert(QStringLiteral("isFavorited"), false);
    o.insert(QStringLiteral("creator"), QStringLiteral("2002"));
    for (auto it = fields.begin(); it != fields.end(); ++it)
        o.insert(it.key(), it.value());
    return Response::envelope(o);
}

inline QCoro::Task<> markFinished(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Spins the loop (the loopback service runs on it) until the call ends.
inline void run(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    markFinished(std::move(task), done);
    if (!QTest::qWaitFor([&] { return *done; }))
        qWarning("call did not end");
}

inline QJsonObject bodyOf(const std::optional<Request> &r) { return r ? r->json().toObject() : QJsonObject(); }

class OnePicturePicker : public app::ImagePickerBackend {
public:
    QCoro::Task<QStringList> pickMultiImage(int, int, int) override { co_return QStringList(); }
    QCoro::Task<std::optional<QByteArray>> pickImageContents() override
    {
        co_return std::optional<QByteArray>(QByteArray("picture bytes"));
    }
    QCoro::Task<std::optional<QString>> takePhoto(int, std::optional<int>, std::optional<int>) override
    {
        co_return std::nullopt;
    }
};

}  // namespace profiletest
