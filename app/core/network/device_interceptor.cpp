/*
 * Supplies the pass-through defaults of the interceptor base and the interceptor that stamps three
 * device headers on a request. The texts are gathered on the first request and kept in the one
 * shared instance, so later requests only reuse them.
 */
#include "app/core/network/device_interceptor.h"

#include <QLocale>
#include <QSysInfo>

namespace app {

QCoro::Task<HttpRequest> Interceptor::onRequest(HttpRequest request)
{
    co_return request;
}

QCoro::Task<HttpResponse> Interceptor::onResponse(HttpResponse response)
{
    co_return response;
}

std::shared_ptr<DeviceInterceptor> DeviceInterceptor::instance()
{
    static const std::shared_ptr<DeviceInterceptor> interceptor = std::make_shared<DeviceInterceptor>();
    return interceptor;
}

QCoro::Task<HttpRequest> DeviceInterceptor::onRequest(HttpRequest request)
{
    // A language change while the process runs is not picked up, since m_ready is not reset.
    if (!m_ready) {
        m_device = DeviceInfoUtil::getDeviceInfo();
        m_appVersion = QStringLiteral("1.0.0");
        m_language = DeviceInfoUtil::getAppLocale();
        m_ready = true;
    }
    request.setHeader("X-Device", m_device.toUtf8());
    request.setHeader("X-App-Version", m_appVersion.toUtf8());
    request.setHeader("X-Language", m_language.toUtf8());
    co_return request;
}

QString DeviceInfoUtil::deviceText(const QString &platform, const QString &model, const QString &version)
{
    QString spacedModel = model;
    // Just the model has its spaces replaced, so "Mac Pro" becomes "Mac_Pro"; platform and version
    // go in as given.
    spacedModel.replace(QLatin1Char(' '), QLatin1Char('_'));
    return platform + QLatin1Char('|') + spacedModel + QLatin1Char('|') + version;
}

QString DeviceInfoUtil::getDeviceInfo()
{
#if defined(Q_OS_WIN)
    const QString os = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    const QString os = QStringLiteral("macos");
#else
    const QString os = QSysInfo::kernelType();
#endif
    return deviceText(os, os, QSysInfo::prettyProductName());
}

QString DeviceInfoUtil::localeLanguage(const QString &localeName)
{
    // QLocale names look like "zh_CN", so section 0 is "zh"; a name without an underscore, such as
    // "C", comes back whole.
    const QString first = localeName.section(QLatin1Char('_'), 0, 0);
    return first.isEmpty() ? QStringLiteral("zh") : first;
}

QString DeviceInfoUtil::getAppLocale()
{
    return localeLanguage(QLocale::system().name());
}

}  // namespace app
