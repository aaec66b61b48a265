/*
 * Wraps the messaging SDK so that operations first make sure the app is registered and the SDK's
 * response signal is connected. Responses come back separately from the calls, and route() sorts
 * them by kind. Payments go to the waiter stored under their extra data, a login to the single
 * login waiter, and mini-program answers out as a signal the file picker subscribes to. Waiters
 * are taken out of their place before they are called.
 */
#include "app/core/services/wechat/wx_service.h"

#include <QStringList>
#include <QUrl>

namespace app {

namespace {

QString cancelledPaymentText()
{
    return QStringLiteral("用户取消支付");
}

QString failedPaymentText(int code)
{
    return QStringLiteral("支付失败，错误码: ") + QString::number(code);
}

}  // namespace

PaymentResult PaymentResult::succeeded(std::optional<QString> orderId)
{
    return PaymentResult{true, std::move(orderId), std::nullopt};
}

PaymentResult PaymentResult::failure(const QString &message)
{
    return PaymentResult{false, std::nullopt, message};
}

QString WXService::miniProgramPage()
{
    return QStringLiteral("pages/file-picker/file-picker");
}

WXService *WXService::instance()
{
    // Built on the first call and not deleted, so no destructor runs at process exit. The settings
    // are read at that moment, and later changes need setSettings().
    static WXService *service = new WXService(std::make_shared<DesktopWeChatSdk>(), WeChatSettings::current());
    return service;
}

WXService::WXService(std::shared_ptr<WeChatSdk> sdk, WeChatSettings settings, QObject *parent)
    : QObject(parent), m_sdk(std::move(sdk)), m_settings(std::move(settings))
{
}

WXService::~WXService()
{
    QObject::disconnect(m_sdkConnection);
    if (m_pickerSubscription)
        QObject::disconnect(*m_pickerSubscription);
}

void WXService::setSdk(std::shared_ptr<WeChatSdk> sdk)
{
    // Disconnecting also makes the stored connection test false, which lets ensureInitialized()
    // connect to the new SDK. Waiters already registered stay in place.
    QObject::disconnect(m_sdkConnection);
    m_sdk = std::move(sdk);
    m_initialized = false;
}

QString WXService::buildMiniProgramPath(const QMap<QString, QString> &params)
{
    if (params.isEmpty())
        return miniProgramPage();
    // The map iterates in alphabetical order, so this list sets the order of the query, and keys
    // outside it are left out. With token "a&b" and mode "x" the query is "mode=x&token=a%26b",
    // where the encoding keeps the "&" from starting a new pair.
    static const QStringList order = {QStringLiteral("mode"),     QStringLiteral("expertId"),
                                      QStringLiteral("sessionId"), QStringLiteral("folderId"),
                                      QStringLiteral("avatarCode"), QStringLiteral("callbackUrl"),
                                      QStringLiteral("token")};
    QStringList pairs;
    for (const QString &key : order) {
        const auto it = params.constFind(key);
        if (it == params.constEnd())
            continue;
        // As a URI component: only letters, digits and - _ . ! ~ * ' ( ) stay as they are.
        pairs << key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(*it, "!~*'()"));
    }
    return miniProgramPage() + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

// The order of the tests matters: -4 gives the cancel text even if the SDK sent a message, and the
// SDK's message goes before the general one. Code -1 without a message gives the general text
// ending in -1.
PaymentResult WXService::parsePaymentResponse(const WeChatResponse &response)
{
    if (response.errCode == 0)
        return PaymentResult::succeeded();
    if (response.errCode == -4)
        return PaymentResult::failure(cancelledPaymentText());
    if (response.errStr && !response.errStr->isEmpty())
        return PaymentResult::failure(*response.errStr);
    return PaymentResult::failure(failedPaymentText(response.errCode));
}

void WXService::route(const WeChatResponse &response)
{
    switch (response.kind) {
    case WeChatResponse::Kind::payment: {
        // take() removes the waiter before it runs, so it may register again under the same key.
        // For an unknown key it returns an empty function, which the test below skips.
        const auto waiter = m_pendingPayments.take(response.extData);
        if (waiter)
            waiter(parsePaymentResponse(response));
        break;
    }
    case WeChatResponse::Kind::miniProgram:
        Q_EMIT onMiniProgramResponse(response);
        break;
    case WeChatResponse::Kind::login: {
        // The slot is emptied first, so a new login waiter set from inside the callback is kept.
        auto waiter = std::exchange(m_pendingLogin, {});
        if (waiter)
            waiter(response.errCode == 0 ? std::optional<QString>(response.code) : std::nullopt);
        break;
    }
    case WeChatResponse::Kind::other:
        break;
    }
}

QCoro::Task<> WXService::ensureInitialized()
{
    if (m_initialized)
        co_return;
    // This copy keeps the SDK alive during the wait, even if setSdk() replaces the member
    // meanwhile.
    std::shared_ptr<WeChatSdk> sdk = m_sdk;
    co_await sdk->registerApp(m_settings.appId);
    // The service lives for the process; only a swap of the SDK (tests) ends this.
    if (sdk != m_sdk)
        co_return;
    // Two operations can both be waiting for registration. The second finds the connection made,
    // so a response is not routed twice.
    if (!m_sdkConnection)
        m_sdkConnection = connect(sdk.get(), &WeChatSdk::response, this, &WXService::route);
    m_initialized = true;
}

QCoro::Task<bool> WXService::isWeChatInstalled()
{
    co_await ensureInitialized();
    co_return co_await m_sdk->isWeChatInstalled();
}

QCoro::Task<bool> WXService::shareWebPage(QString description, WeChatScene scene, std::optional<QByteArray> thumbData,
                                          QString title, QString webPage)
{
    // A failed registration throws here, before anything is shared.
    co_await ensureInitialized();
    WeChatWebPage page;
    page.webPage = webPage;
    page.title = title;
    page.description = description;
    page.thumbData = thumbData;
    page.scene = scene;
    co_return co_await m_sdk->shareWebPage(page);
}

QCoro::Task<bool> WXService::launchMiniProgram(QMap<QString, QString> params)
{
    co_await ensureInitialized();
    const QString path = buildMiniProgramPath(params);
    const std::optional<bool> answer =
        co_await m_sdk->launchMiniProgram(m_settings.miniProgramId, path, WeChatSdk::MiniProgramType::release);
    // No answer counts as not launched.
    co_return answer.value_or(false);
}

QCoro::Task<> WXService::launchFilePickerMiniProgram(std::function<void(const WeChatResponse &)> onResult,
                                                     QMap<QString, QString> params)
{
    // The older wait ends before the launch, so its callback cannot receive the new picker's
    // response. The member is cleared too, so whatever it holds after the wait below was put there
    // by another call.
    if (m_pickerSubscription)
        QObject::disconnect(*std::exchange(m_pickerSubscription, nullptr));
    // Subscribing comes after this, so a launch that throws leaves no wait behind.
    co_await launchMiniProgram(params);
    // The slot must disconnect itself, yet connect() returns the handle only after the lambda is
    // built. The shared pointer lets the lambda hold the place where the handle will be stored.
    auto subscription = std::make_shared<QMetaObject::Connection>();
    *subscription = connect(this, &WXService::onMiniProgramResponse, this,
                            [this, subscription, onResult](const WeChatResponse &response) {
                                QObject::disconnect(*subscription);
                                // By now the member may belong to a newer picker, which must stay
                                // subscribed.
                                if (m_pickerSubscription == subscription)
                                    m_pickerSubscription = nullptr;
                                // Called last, when this wait is fully undone, so the callback can
                                // launch another picker.
                                if (onResult)
                                    onResult(response);
                            });
    // A picker started while this one launched has taken over: it is replaced in turn.
    if (m_pickerSubscription)
        QObject::disconnect(*m_pickerSubscription);
    m_pickerSubscription = subscription;
}

void WXService::addPaymentWaiter(const QString &extData, std::function<void(const PaymentResult &)> waiter)
{
    // A second waiter with the same extra data replaces the first, which is then not called. The
    // key must equal the extra data the payment is sent with.
    m_pendingPayments.insert(extData, std::move(waiter));
}

void WXService::setLoginWaiter(std::function<void(const std::optional<QString> &)> waiter)
{
    // There is one slot, so a later login replaces the wait of an earlier one.
    m_pendingLogin = std::move(waiter);
}

}  // namespace app
