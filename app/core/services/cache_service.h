#pragma once
// CacheService: JSON answers of the service kept on the device with the time
// they were written, in the box "app_cache". Each entry is two keys:
// "cache:<key>" (the JSON text) and "timestamp:<key>" (epoch milliseconds).
// Freshness is the caller's call: isExpired(key, its maximum age).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace app {

class CacheService {
public:
    static QCoro::Task<> setJson(QString key, QJsonObject value);
    static QCoro::Task<std::optional<QJsonObject>> getJson(QString key);
    static QCoro::Task<> setJsonList(QString key, QJsonArray list);
    static QCoro::Task<std::optional<QJsonArray>> getJsonList(QString key);
    // True when the entry is older than maxAge, has no time, or cannot be read.
    static QCoro::Task<bool> isExpired(QString key, std::chrono::milliseconds maxAge);
    static QCoro::Task<> remove(QString key);

    // Forgets the open box; the next operation opens the data folder afresh.
    static void reset();
};

}  // namespace app
