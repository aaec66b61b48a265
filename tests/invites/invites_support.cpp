#include "tests/invites/invites_support.h"

#include "app/core/network/http_client.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/withdraw_repository.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/wallet.h"
#include "tests/network/net_support.h"
#include "tests/support/toast_support.h"

#include <QWidget>

using namespace app;
using namespace std::chrono_literals;

namespace invitestest {

Environment::Environment() = default;
Environment::~Environment() = default;

Environment &env()
{
    static Environment environment;
    return environment;
}

WithdrawRecord sampleRecord(qint64 approved, qint64 payment, std::optional<QString> remark, std::optional<QString> paymentTime)
{
    WithdrawRecord r;
    r.id = 7;
    r.amount = 150.5;
    r.isApproved = approved;
    r.paymentStatus = payment;
    r.remark = std::move(remark);
    r.paymentTime = std::move(paymentTime);
    r.createdAt = QStringLiteral("1764637200000");
    r.cardNumber = QStringLiteral("6225880123456789");
    return r;
}

QString Environment::api(const char *path) { return QStringLiteral("/api/v2") + QString::fromLatin1(path); }

bool Environment::start()
{
    m_fake = std::make_unique<fakeservice::FakeService>();
    if (!m_fake->start())
        return false;
    fakeservice::samples::account::registerAccountSamples(*m_fake);
    m_client = std::make_shared<HttpClient>(nettest::apiBase(*m_fake));
    auto login = nettest::run(AuthUserRepository(m_client).login(QString::fromLatin1(fakeservice::samples::account::kPhone),
                                                                 QString::fromLatin1(fakeservice::samples::account::kSmsCode)));
    if (!login.value || !login.value->isSuccess())
        return false;
    const QByteArray token = login.value->data().accessToken->toUtf8();
    m_client->jsonOptions().headers.append({QByteArray("Authorization"), QByteArray(QByteArray("Bearer ") + token)});
    return true;
}

void Environment::reset()
{
    m_fake->clearRoutes();
    // The wallet's routes hold its state: drop both and register them anew.
    delete m_fake->findChild<QObject *>(QStringLiteral("walletSamples"), Qt::FindDirectChildrenOnly);
    fakeservice::samples::account::registerAccountSamples(*m_fake);
    fakeservice::samples::wallet::registerWalletSamples(*m_fake);
    m_fake->clearLog();

    m_window = std::make_unique<QWidget>();
    m_host = testing_support::addToastHost(m_window.get(), {1100, 760});
    PlatformUtils::setRootWidget(m_host);
    m_window->show();
}

void Environment::finish()
{
    QTest::qWait(20);  // let started-and-not-awaited work end inside its test
    m_window.reset();
    m_host = nullptr;
    PlatformUtils::setRootWidget(nullptr);
}

QStringList Environment::toasts() const
{
    return testing_support::toastTexts(m_host);
}

InviteCubit *Environment::inviteCubit() const
{
    return new InviteCubit(std::make_shared<AuthUserRepository>(m_client), std::make_shared<WithdrawRepositoryImpl>(m_client));
}

WithdrawCubit *Environment::withdrawCubit() const
{
    return new WithdrawCubit(std::make_shared<WithdrawRepositoryImpl>(m_client));
}

void Environment::answer(const QByteArray &method, const char *path, const QJsonValue &data, int code, const QString &message)
{
    m_fake->route(method, api(path), fakeservice::Response::envelope(data, code, message));
}

}  // namespace invitestest

namespace invitestest {

void Environment::fail(const QByteArray &method, const char *path)
{
    m_fake->route(method, api(path), fakeservice::Response::json(QJsonObject{{QStringLiteral("msg"), QStringLiteral("服务繁忙")}}, 500));
}

}  // namespace invitestest
