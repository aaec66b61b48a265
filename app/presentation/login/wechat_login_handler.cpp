/*
 * Runs a WeChat sign-in through a QR page and reduces it to one WechatLoginResult. loginDesktop
 * makes a random state, builds the authorisation address around it, shows a WechatAuthPage and
 * waits. The page checks each address its web view starts to load and closes itself with the code
 * and state once the callback address turns up. Back in loginDesktop the state must match before
 * handleAuthCode trades the code for a login, or for a request to bind a phone. Failures and
 * exceptions on the way come back as failed results.
 */
#include "app/presentation/login/wechat_login_handler.h"

#include "app/core/config/app_settings.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/webview/custom_desktop_web_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <array>
#include <exception>

namespace app {

namespace {

// The website application's id and the open platform that shows the QR page: settings
// ([wechat] website_app_id and open_host in settings.ini; MIRELO_WECHAT_WEBSITE_APP_ID and
// MIRELO_WECHAT_OPEN_HOST). The id is empty until supplied.
struct QrConnectSettings {
    QString appId;
    QString openHost;
};

// Builds the settings anew on each call, each value taken from the environment first, then the
// file, then the fallback.
QrConnectSettings qrConnectSettings()
{
    const QSettings file(AppSettings::settingsFilePath(), QSettings::IniFormat);
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    auto pick = [&](const char *env, const char *key, const char *fallback) {
        const QString fromEnv = environment.value(QLatin1String(env)).trimmed();
        // A variable holding only blanks counts as unset. The fallback applies only when the key
        // is absent from the file; a key present with an empty value yields an empty setting.
        return fromEnv.isEmpty() ? file.value(QLatin1String(key), QLatin1String(fallback)).toString().trimmed() : fromEnv;
    };
    QrConnectSettings settings{pick("MIRELO_WECHAT_WEBSITE_APP_ID", "wechat/website_app_id", ""),
                               pick("MIRELO_WECHAT_OPEN_HOST", "wechat/open_host", "https://open.weixin.qq.com")};
    // wechatAuthUrl appends a path that begins with a slash, so a host ending in "//" loses both
    // here to avoid doubled slashes.
    while (settings.openHost.endsWith(QLatin1Char('/')))
        settings.openHost.chop(1);
    return settings;
}

// Letters, digits, "-", "." and "_" stay as they are too, while ":" becomes %3A and "/" becomes
// %2F. That lets a whole address travel as one query value.
QString uriComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

// Texts are built outside the coroutines (g++ 12 and string literals there).
QString noAddressText() { return QStringLiteral("获取微信授权链接失败"); }
QString stateMismatchText() { return QStringLiteral("微信授权状态校验失败"); }
QString authTitle() { return QStringLiteral("微信授权"); }
QString authFailedText(const QString &error) { return QStringLiteral("微信授权失败: ") + error; }
QString loginFailedText(const QString &error) { return QStringLiteral("登录失败: ") + error; }
QString unknownError() { return QStringLiteral("未知错误"); }

// Both parameters are taken by value so that they live in the coroutine's frame across the waits;
// references could outlive what they point to. `repository` must not be null, as it is used at
// once.
QCoro::Task<WechatLoginResult> handleAuthCode(std::shared_ptr<AuthUserRepository> repository, QString code)
{
    try {
        const Result<WechatCheckStatusResponse> check = co_await repository->checkWechatStatus(code);
        if (check.isFailure())
            co_return WechatLoginResult::failed(check.error().message);
        const WechatCheckStatusResponse status = check.data();
        // Without a phone there is no login yet; the status goes back to the caller, carrying the
        // unionid for the binding step.
        if (!status.hasPhone)
            co_return WechatLoginResult::needBindPhone(status);
        const Result<LoginResponse> login = co_await repository->wechatLogin(status.unionid);
        if (login.isFailure())
            co_return WechatLoginResult::failed(login.error().message);
        co_return WechatLoginResult::success(login.data());
    } catch (const std::exception &error) {
        // An exception from an awaited call is thrown again at its co_await, so it ends up here as
        // a failed result and does not reach the caller.
        co_return WechatLoginResult::failed(loginFailedText(QString::fromUtf8(error.what())));
    } catch (...) {
        co_return WechatLoginResult::failed(loginFailedText(unknownError()));
    }
}

}  // namespace

WechatLoginResult WechatLoginResult::success(LoginResponse response)
{
    WechatLoginResult result;
    result.status = WechatLoginResultStatus::success;
    result.loginResponse = std::move(response);
    return result;
}

WechatLoginResult WechatLoginResult::needBindPhone(WechatCheckStatusResponse checkStatus)
{
    WechatLoginResult result;
    result.status = WechatLoginResultStatus::needBindPhone;
    result.checkStatus = std::move(checkStatus);
    return result;
}

WechatLoginResult WechatLoginResult::failed(QString message)
{
    WechatLoginResult result;
    result.status = WechatLoginResultStatus::failed;
    result.message = std::move(message);
    return result;
}

// The default-made result stands for a cancelled run, so the defaults of the struct have to keep
// that meaning.
WechatLoginResult WechatLoginResult::cancelled()
{
    return {};
}

WechatAuthResult WechatAuthResult::success(QString code, QString state)
{
    // The values are matched by position, the last being the cancelled flag, so their order must
    // follow the struct.
    return {std::move(code), std::move(state), false};
}

WechatAuthResult WechatAuthResult::cancelled()
{
    return {};
}

WechatLoginHandler::WechatLoginHandler(std::shared_ptr<AuthUserRepository> repository)
    : m_repository(std::move(repository))
{
}

// Answers at once without reading the settings; a missing application id shows up in loginDesktop
// as a failed result.
QCoro::Task<bool> WechatLoginHandler::isAvailable() const
{
    co_return true;
}

// Four 32-bit words from the system's generator give 16 bytes, written as 32 hex digits. Hex needs
// no percent-encoding, so the state can be compared as plain text when it returns.
QString WechatLoginHandler::generateRandomState()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), int(sizeof(words)));
    return QString::fromLatin1(bytes.toHex());
}

// parseCallback recognises the end of the login by this address. wechatAuthUrl spells out the same
// one as redirect_uri, so the two have to change together.
QUrl WechatLoginHandler::callbackUrl()
{
    return QUrl(AppSettings::current().serviceUrl + QStringLiteral("/auth/wechat/callback"));
}

// Empty when the application id or the host is missing, which loginDesktop reports as a failure
// before any page opens.
QString WechatLoginHandler::wechatAuthUrl(const QString &state)
{
    const QrConnectSettings settings = qrConnectSettings();
    if (settings.appId.isEmpty() || settings.openHost.isEmpty())
        return {};
    const std::array<std::pair<QString, QString>, 7> pairs{{
        {QStringLiteral("appid"), settings.appId},
        {QStringLiteral("scope"), QStringLiteral("snsapi_login")},
        {QStringLiteral("redirect_uri"), AppSettings::current().serviceUrl + QStringLiteral("/auth/wechat/callback")},
        {QStringLiteral("state"), state},
        {QStringLiteral("login_type"), QStringLiteral("jssdk")},
        {QStringLiteral("self_redirect"), QStringLiteral("true")},
        {QStringLiteral("style"), QStringLiteral("black")},
    }};
    QStringList query;
    for (const auto &[key, value] : pairs)
        query << uriComponent(key) + QLatin1Char('=') + uriComponent(value);
    // The fragment is added after the encoding, since encoded its "#" would turn into %23 and
    // become part of the query.
    return settings.openHost + QStringLiteral("/connect/qrconnect?") + query.join(QLatin1Char('&'))
        + QStringLiteral("#wechat_redirect");
}

QCoro::Task<WechatLoginResult> WechatLoginHandler::loginDesktop(QWidget *)
{
    // Nothing of `this` is touched after the first suspension.
    std::shared_ptr<AuthUserRepository> repository = m_repository;
    try {
        const QString state = generateRandomState();
        const QString url = wechatAuthUrl(state);
        if (url.isEmpty())
            co_return WechatLoginResult::failed(noAddressText());

        QWidget *page = new WechatAuthPage(url, authTitle());
        QCoro::Task<std::optional<WechatAuthResult>> shown = PlatformUtils::showPageByPlatform<WechatAuthResult>(page);
        const std::optional<WechatAuthResult> answer = co_await std::move(shown);
        // A page that went away without an answer counts the same as one closed with its button.
        if (!answer || answer->isCancelled)
            co_return WechatLoginResult::cancelled();
        // Only the answer to this run's own page counts.
        if (answer->state != state)
            co_return WechatLoginResult::failed(stateMismatchText());
        // This has to come before the exchange, because handleAuthCode uses the repository without
        // a test of its own.
        if (!repository)
            co_return WechatLoginResult::failed(noAddressText());
        const QString code = answer->code.value_or(QString());
        QCoro::Task<WechatLoginResult> exchange = handleAuthCode(repository, code);
        co_return co_await std::move(exchange);
    } catch (const std::exception &error) {
        // handleAuthCode turns its own exceptions into results, so this covers building the
        // address and showing the page.
        co_return WechatLoginResult::failed(authFailedText(QString::fromUtf8(error.what())));
    } catch (...) {
        co_return WechatLoginResult::failed(authFailedText(unknownError()));
    }
}

WechatAuthPage::WechatAuthPage(QString url, QString title, QWidget *parent)
    : QWidget(parent), m_url(std::move(url)), m_title(std::move(title))
{
    setObjectName(QStringLiteral("WechatAuthPage"));
    // A child QWidget does not paint its background by itself; this fills it with the Window
    // colour set below.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgba(ui::palette::white));
    setPalette(colours);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout();
    header->setContentsMargins(16, 16, 16, 12);
    header->setSpacing(12);
    m_close = new ui::BoxIconButton(QStringLiteral("close"), QStringLiteral("关闭"),
                                    [this] { answer(WechatAuthResult::cancelled()); }, this);
    header->addWidget(m_close);
    auto *titleLabel = new QLabel(m_title, this);
    titleLabel->setFont(ui::AppFonts::font(16, 700));
    QPalette titleColours = titleLabel->palette();
    titleColours.setColor(QPalette::WindowText, QColor::fromRgba(ui::palette::ink));
    titleLabel->setPalette(titleColours);
    header->addWidget(titleLabel, 1);
    column->addLayout(header);

    // The stretch of 1 gives the web view all the height the header leaves.
    column->addWidget(new ui::CustomDesktopWebView(m_url, QColor::fromRgba(ui::palette::webProgress), {},
                                                   [this](const QString &address) { onPageStarted(address); }, this),
                      1);
}

// Nothing means the address is not a finished callback and the page stays open. A callback with
// "?code=abc&state=1f" yields code abc and state 1f.
std::optional<WechatAuthResult> WechatAuthPage::parseCallback(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QUrl expected = WechatLoginHandler::callbackUrl();
    // Origin and path must both match, so a code parameter on some other page along the way is not
    // taken for the answer.
    if (!url.isValid() || !ui::PlatformWebViewController::sameOrigin(expected, url) || url.path() != expected.path())
        return std::nullopt;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("code")))
        return std::nullopt;
    // A code without a state cannot be matched to a run, so it ends the page as cancelled.
    if (!query.hasQueryItem(QStringLiteral("state")))
        return WechatAuthResult::cancelled();
    // Full decoding undoes the percent-encoding, so %2F in the address arrives as "/".
    return WechatAuthResult::success(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
                                     query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
}

void WechatAuthPage::onPageStarted(const QString &address)
{
    if (const std::optional<WechatAuthResult> result = parseCallback(address))
        answer(*result);
}

// The first answer wins, be it the callback or the close button; a callback address that starts
// loading twice asks for only one pop.
void WechatAuthPage::answer(const WechatAuthResult &result)
{
    if (m_answered)
        return;
    // Set before the pop, so a call that comes back here while the page is closing returns early.
    m_answered = true;
    // The variant must hold exactly WechatAuthResult, the type loginDesktop asks
    // showPageByPlatform for.
    PageDialog::pop(this, QVariant::fromValue(result));
}

}  // namespace app
