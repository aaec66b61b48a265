/*
 * Registers this device for push through one shared object: a pluggable source gives the id, the
 * repository sends it, and a stored flag is set only after success. No id, an empty id or a failed
 * result ends the task early with the flag untouched.
 */
#include "app/core/services/jpush_service.h"
#include "app/core/utils/trace_log.h"

#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"
#include "app/data/repositories/device_repository.h"

#include <QDebug>

namespace app {

JPushService *JPushService::instance()
{
    static JPushService service;
    return &service;
}

std::optional<QString> JPushService::getRegistrationId() const
{
    // Calling an empty std::function throws std::bad_function_call, so an unset source reads as no
    // id instead.
    return m_source ? m_source() : std::nullopt;
}

void JPushService::setRegistrationIdSource(std::function<std::optional<QString>()> source)
{
    m_source = std::move(source);
}

QCoro::Task<> JPushService::registerDevice()
{
    try {
        const std::optional<QString> id = getRegistrationId();
        if (!id || id->isEmpty())
            co_return;
        DeviceRepository repository;
        const Result<bool> result = co_await repository.registerPushDevice(DeviceRegistrationDTO{*id, 0});
        if (result.isFailure())
            co_return;
        std::shared_ptr<KVStorage> storage = co_await StorageFactory::create();
        co_await storage->setBool(StorageKeys::pushDeviceRegistered, true);
    } catch (const std::exception &e) {
        qCDebug(app::lcTrace).noquote() << QStringLiteral("[JPushService] registerDevice: ") + QString::fromUtf8(e.what());
    }
}

}  // namespace app
