/*
 * Sends named calls to the native side over a platform channel and turns each answer into a value
 * or a thrown HuaweiChannelError. The public methods await call() and pass what comes back through
 * check(), which tells an absent side from an ordinary error. A successful initialize() is
 * remembered in the single instance, and showLogin() runs it first when that has not happened yet.
 */
#include "app/presentation/login/huawei_auth_service.h"

#include "app/core/platform_messenger.h"

#include <QTimer>

#include <coroutine>

namespace app {

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

bool isMissingSide(const engine::MethodResponse &response)
{
    return response.kind == engine::MethodResponse::Kind::NotImplemented
           || response.errorCode == QLatin1String(engine::kMissingHandlerCode);
}

// Throws for anything but a success; an error answer with `prefix` before its message.
void check(const engine::MethodResponse &response, const QString &prefix)
{
    if (response.isSuccess())
        return;
    // Tested before the ordinary error, so an absent side gets the flag and no prefix.
    if (isMissingSide(response)) {
        const QString message = response.errorMessage.isEmpty() ? text("not implemented") : response.errorMessage;
        throw HuaweiChannelError(response.errorCode, message, true);
    }
    throw HuaweiChannelError(response.errorCode, prefix + response.errorMessage);
}

// The method name is taken by value because the coroutine frame must own it while the call is
// pending.
QCoro::Task<engine::MethodResponse> call(QString method)
{
    // Without a messenger nobody would ever answer.
    if (!platformMessenger()) {
        co_return engine::MethodResponse::error(QString::fromLatin1(engine::kMissingHandlerCode),
                                                QStringLiteral("No messenger for %1").arg(method));
    }
    const engine::MethodChannel channel = platformChannel(HuaweiAuthService::channelName());
    engine::MethodResponse response = co_await channel.call(method);
    co_return response;
}

// Resumes after `ms` on a precise timer: a coarse one may fire a few per cent early.
class PreciseDelay {
public:
    explicit PreciseDelay(int ms) : m_ms(ms) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QTimer::singleShot(m_ms, Qt::PreciseTimer, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}

private:
    int m_ms;
};

}  // namespace

// m_utf8 is built from the member, as the parameter is already moved from; this relies on
// m_message being declared first.
HuaweiChannelError::HuaweiChannelError(QString code, QString message, bool missingSide)
    : m_code(std::move(code)), m_message(std::move(message)), m_missingSide(missingSide), m_utf8(m_message.toUtf8())
{
}

QString HuaweiAuthService::channelName()
{
    return QStringLiteral("com.mirelo.auth/huawei");
}

HuaweiAuthService &HuaweiAuthService::instance()
{
    static HuaweiAuthService service;
    return service;
}

QCoro::Task<> HuaweiAuthService::initialize()
{
    if (m_isInitialized)
        co_return;
    const engine::MethodResponse response = co_await call(text("initialize"));
    check(response, text("Huawei Auth 初始化失败: "));
    // Set only once check() has passed, so a failed start is tried again by the next caller.
    m_isInitialized = true;
}

QCoro::Task<bool> HuaweiAuthService::isAvailable()
{
    const engine::MethodResponse response = co_await call(text("isAvailable"));
    // The type is tested too: a text "true" would convert to true but counts as false here.
    if (response.isSuccess())
        co_return response.value.typeId() == QMetaType::Bool && response.value.toBool();
    if (isMissingSide(response))
        check(response, QString());
    co_return false;
}

QCoro::Task<std::optional<QVariantMap>> HuaweiAuthService::showLogin()
{
    if (!m_isInitialized)
        co_await initialize();
    const engine::MethodResponse response = co_await call(text("showLogin"));
    check(response, text("华为登录失败: "));
    // An error has been thrown by now, so only a success waits, an empty one included.
    const PreciseDelay delay(kAnswerDelayMs);
    co_await delay;
    if (!response.value.isValid() || response.value.isNull())
        co_return std::nullopt;
    // A value that is no map becomes an empty map, which has no status.
    co_return response.value.toMap();
}

}  // namespace app
