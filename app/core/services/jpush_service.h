#pragma once
// Push registration after a login. No push client is attached on this desktop,
// so there is no registration id and nothing is sent; with an id the device is
// registered with the service and "push_device_registered" is stored.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class JPushService {
public:
    static JPushService *instance();

    // Never fails; a failed registration is tried again at the next login.
    QCoro::Task<> registerDevice();
    std::optional<QString> getRegistrationId() const;

    // What a push client would supply (tests stand one in).
    void setRegistrationIdSource(std::function<std::optional<QString>()> source);

private:
    std::function<std::optional<QString>()> m_source;
};

}  // namespace app
