/*
 * Resolves each setting from the environment first, then settings.ini, then a built-in default.
 * The result is loaded on first use into one process-wide object, which current() hands out by
 * reference and reload() overwrites.
 */
#include "app/core/config/app_settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace app {

namespace {

const char *const kDefaultServiceUrl = "https://api.mirelo.example";
const char *const kDefaultWebHost = "https://www.mirelo.example";
const char *const kDefaultWsHost = "wss://api.mirelo.example";
const char *const kDefaultBankNumberLookupUrl = "https://banks.mirelo.example/lookup";
const char *const kDefaultTaxGuideUrl = "https://files.mirelo.example/docs/commission-tax-withholding.docx";
const char *const kDefaultVatGuideUrl = "https://files.mirelo.example/docs/vat-invoice-guide.docx";
const char *const kDefaultAgreementUrl = "https://files.mirelo.example/docs/commission-agreement.pdf";
const char *const kDefaultWithdrawContact = "400-000-0000";
const char *const kDefaultSupportEmail = "support@mirelo.example";
const char *const kDefaultSupportPhone = "400-000-0000";

QString trimmedUrl(QString url)
{
    // Drops every trailing slash, so "host//" becomes "host". apiBaseUrl() appends a path that
    // starts with "/", and a slash left here would be doubled.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

AppSettings &stored()
{
    // Loaded at the first call and kept; a later change of the file or the environment shows only
    // after reload().
    static AppSettings settings = AppSettings::load(AppSettings::settingsFilePath(), QProcessEnvironment::systemEnvironment());
    return settings;
}

}  // namespace

QString AppSettings::settingsFilePath()
{
    // Qt builds this folder from the application's and organisation's names, so they must be set
    // before the first read.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("settings.ini"));
}

AppSettings AppSettings::load(const QString &iniPath, const QProcessEnvironment &environment)
{
    // A file that does not exist is no error: each key is then missing and its default applies.
    const QSettings file(iniPath, QSettings::IniFormat);
    auto pick = [&](const char *env, const char *key, const char *fallback) {
        const QString fromEnv = environment.value(QLatin1String(env));
        // A variable set to an empty string counts as not set, so it cannot blank out a value from
        // the file.
        if (!fromEnv.isEmpty())
            return trimmedUrl(fromEnv);
        // The default stands in only for a missing key; a key present with an empty value stays
        // empty.
        return trimmedUrl(file.value(QLatin1String(key), QLatin1String(fallback)).toString());
    };
    AppSettings settings;
    settings.serviceUrl = pick("MIRELO_SERVICE_URL", "service/url", kDefaultServiceUrl);
    settings.webHost = pick("MIRELO_WEB_HOST", "service/web_host", kDefaultWebHost);
    settings.wsHost = pick("MIRELO_WS_HOST", "service/ws_host", kDefaultWsHost);
    settings.bankNumberLookupUrl = pick("MIRELO_BANK_LOOKUP_URL", "links/bank_number_lookup", kDefaultBankNumberLookupUrl);
    settings.taxWithholdingGuideUrl = pick("MIRELO_TAX_GUIDE_URL", "links/tax_guide", kDefaultTaxGuideUrl);
    settings.vatInvoiceGuideUrl = pick("MIRELO_VAT_GUIDE_URL", "links/vat_invoice_guide", kDefaultVatGuideUrl);
    settings.commissionAgreementUrl = pick("MIRELO_AGREEMENT_URL", "links/commission_agreement", kDefaultAgreementUrl);
    // Same order of sources as pick, but the value is taken as written, since a name, phone number
    // or email address is not a URL to trim.
    auto text = [&](const char *env, const char *key, const char *fallback) {
        const QString fromEnv = environment.value(QLatin1String(env));
        return fromEnv.isEmpty() ? file.value(QLatin1String(key), QLatin1String(fallback)).toString() : fromEnv;
    };
    settings.restrictedAccountName = text("MIRELO_RESTRICTED_ACCOUNT", "account/restricted_name", "");
    settings.supportEmail = text("MIRELO_SUPPORT_EMAIL", "support/email", kDefaultSupportEmail);
    settings.supportPhone = text("MIRELO_SUPPORT_PHONE", "support/phone", kDefaultSupportPhone);
    settings.withdrawServiceContact = text("MIRELO_WITHDRAW_CONTACT", "support/withdraw_contact", kDefaultWithdrawContact);
    // Has its own variable and key but shares the phone layout's default; setting only
    // support/phone leaves the desktop number unchanged.
    settings.desktopSupportPhone = text("MIRELO_DESKTOP_SUPPORT_PHONE", "support/desktop_phone", kDefaultSupportPhone);
    return settings;
}

const AppSettings &AppSettings::current()
{
    return stored();
}

void AppSettings::reload()
{
    // Assigns into the existing object, so references obtained from current() stay valid and show
    // the new values.
    stored() = load(settingsFilePath(), QProcessEnvironment::systemEnvironment());
}

}  // namespace app
