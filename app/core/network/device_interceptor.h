#pragma once
// Device headers on every request: "X-Device" (platform|model|system version),
// "X-App-Version" ("1.0.0") and "X-Language" (the locale's language, "zh" by default).
// One instance serves the whole process; the texts are computed on the first request.

#include "app/core/network/interceptor.h"

#include <QString>

#include <memory>

namespace app {

class DeviceInterceptor : public Interceptor {
public:
    static std::shared_ptr<DeviceInterceptor> instance();
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;

private:
    QString m_device;
    QString m_appVersion;
    QString m_language;
    bool m_ready = false;
};

class DeviceInfoUtil {
public:
    // "platform|model|version", e.g. "windows|windows|10.0.19045".
    static QString getDeviceInfo();
    static QString getAppLocale();

    // The rules on given inputs.
    static QString deviceText(const QString &platform, const QString &model, const QString &version);
    static QString localeLanguage(const QString &localeName);  // "en_US" -> "en"; "" -> "zh"
};

}  // namespace app
