#pragma once
// A client of the loopback service's sample sets, signed in with the sample account: its
// JSON and stream requests carry the bearer token.
#include "app/core/network/http_client.h"
#include "app/data/repositories/auth_user_repository.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/samples.h"
#include "tests/network/net_support.h"

#include <memory>

namespace nettest {

// Registers the sample sets on `service` (started) and signs in; null when that fails.
inline std::shared_ptr<app::HttpClient> signedInClient(fakeservice::FakeService &service)
{
    auto client = std::make_shared<app::HttpClient>(apiBase(service));
    fakeservice::samples::registerAll(service);
    auto login = run(app::AuthUserRepository(client).login(QString::fromLatin1(fakeservice::samples::account::kPhone),
                                                           QString::fromLatin1(fakeservice::samples::account::kSmsCode)));
    if (!login.value || !login.value->isSuccess() || !login.value->data().accessToken)
        return nullptr;
    const QByteArray bearer = QByteArray("Bearer ") + login.value->data().accessToken->toUtf8();
    client->jsonOptions().headers.append({QByteArray("Authorization"), bearer});
    client->streamOptions().headers.append({QByteArray("Authorization"), bearer});
    return client;
}

}  // namespace nettest
