#pragma once
// The process's one door to the messaging SDK: registers once, shares web pages,
// launches the service's mini program (also as a file picker for the user's chat
// files) and routes the SDK's responses to whoever waits for them.
//
// Nothing is caught here: an SDK failure (on this desktop every call fails, there is
// no client) reaches the caller, who decides what to show. A failed registration is
// tried again by the next operation.

#include "app/core/services/wechat/we_chat_sdk.h"
#include "app/core/services/wechat/wechat_settings.h"

#include <QHash>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

struct PaymentResult {
    bool success = false;
    std::optional<QString> orderId;
    std::optional<QString> errorMessage;

    static PaymentResult succeeded(std::optional<QString> orderId = std::nullopt);
    static PaymentResult failure(const QString &message);
    bool operator==(const PaymentResult &) const = default;
};

class WXService : public QObject {
    Q_OBJECT
public:
    // The page the mini program opens as a file picker.
    static QString miniProgramPage();

    static WXService *instance();

    WXService(std::shared_ptr<WeChatSdk> sdk, WeChatSettings settings, QObject *parent = nullptr);
    ~WXService() override;

    // Swaps the SDK (tests); the next operation registers again.
    void setSdk(std::shared_ptr<WeChatSdk> sdk);
    void setSettings(WeChatSettings settings) { m_settings = std::move(settings); }
    bool isInitialized() const { return m_initialized; }

    QCoro::Task<bool> isWeChatInstalled();
    QCoro::Task<bool> shareWebPage(QString description, WeChatScene scene, std::optional<QByteArray> thumbData,
                                   QString title, QString webPage);
    QCoro::Task<bool> launchMiniProgram(QMap<QString, QString> params);
    // Launches the picker and calls `onResult` once, with the first mini-program
    // response after the launch. A newer picker replaces an older one's wait.
    QCoro::Task<> launchFilePickerMiniProgram(std::function<void(const WeChatResponse &)> onResult,
                                              QMap<QString, QString> params);

    // A caller that starts a payment or a login waits here, registered before it calls
    // the SDK. A waiter is called once; responses with no waiter are dropped.
    void addPaymentWaiter(const QString &extData, std::function<void(const PaymentResult &)> waiter);
    void setLoginWaiter(std::function<void(const std::optional<QString> &code)> waiter);

    // "pages/file-picker/file-picker", then "?" and the known keys in their fixed order.
    static QString buildMiniProgramPath(const QMap<QString, QString> &params);
    static PaymentResult parsePaymentResponse(const WeChatResponse &response);

Q_SIGNALS:
    void onMiniProgramResponse(const app::WeChatResponse &response);

private:
    QCoro::Task<> ensureInitialized();
    void route(const WeChatResponse &response);

    std::shared_ptr<WeChatSdk> m_sdk;
    WeChatSettings m_settings;
    bool m_initialized = false;
    QMetaObject::Connection m_sdkConnection;
    QHash<QString, std::function<void(const PaymentResult &)>> m_pendingPayments;
    std::function<void(const std::optional<QString> &)> m_pendingLogin;
    std::shared_ptr<QMetaObject::Connection> m_pickerSubscription;
};

}  // namespace app
