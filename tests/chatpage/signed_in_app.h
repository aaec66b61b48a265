#pragma once
// The app's own registrations over the loopback service, with a user signed in through
// the sample SMS code: what the chat page's tests and its benchmark start from.
#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/platform_messenger.h"
#include "app/core/services/token_service.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/di/injection.h"
#include "app/di/service_locator.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/samples.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

namespace chatpagetest {

inline QCoro::Task<> signInThroughSamples(bool *done, bool signIn = true)
{
    co_await app::configureDependencies();
    if (!signIn) {
        *done = true;
        co_return;
    }
    const std::unique_ptr<app::AuthUserRepository> users = app::serviceLocator().make<app::AuthUserRepository>();
    const app::Result<app::LoginResponse> login = co_await users->login(
        QString::fromLatin1(fakeservice::samples::account::kPhone), QString::fromLatin1(fakeservice::samples::account::kSmsCode));
    if (login.isSuccess()) {
        const QString token = login.data().token.value_or(QString());
        co_await app::TokenService::saveToken(token, QDateTime::currentMSecsSinceEpoch() + 3600 * 1000);
        co_await app::serviceLocator().get<app::AuthCubit>()->login(token, std::nullopt);
    }
    *done = true;
}

// Points the app at `service` with its data in `dataDir`, then configures and (unless told
// not to) signs in; `done` turns true when that has ended (the caller spins the event loop).
inline void startSignedIn(const fakeservice::FakeService &service, const QString &dataDir, bool *done, bool signIn = true)
{
    qputenv("MIRELO_SERVICE_URL", service.baseUrl().toString().toUtf8());
    app::AppSettings::reload();
    app::StoragePaths::setDataDir(dataDir);
    app::StorageFactory::setSecretStore(std::make_shared<app::MemorySecretStore>());
    app::StorageFactory::reset();
    // No runner here: a messenger of our own answers every platform call ("no handler"),
    // so a holder that awaits one while it closes still finishes.
    if (!app::platformMessenger())
        app::setPlatformMessenger(new engine::Messenger(QCoreApplication::instance()));
    signInThroughSamples(done, signIn);
}

// Starts `service` with every sample set, then configures and (unless told not to) signs in
// as above; false when the service did not start or that did not end within ten seconds.
inline bool startSamplesSignedIn(fakeservice::FakeService &service, const QString &dataDir, bool signIn = true)
{
    if (!service.start())
        return false;
    fakeservice::samples::registerAll(service);
    bool done = false;
    startSignedIn(service, dataDir, &done, signIn);
    QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return done;
}

}  // namespace chatpagetest
