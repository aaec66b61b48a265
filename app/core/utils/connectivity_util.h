#pragma once
#include "app/core/services/device/connectivity_backend.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace app {

enum class NetworkConnectivity { wifi, ethernet, mobile, none };

// What counts as connected, and waiting for the network to come back.
class ConnectivityUtil {
public:
    static ConnectivityUtil &instance();
    static const QString kListenerName;  // "avatar_base_screen_network_listener"

    // The first connection type the platform reports; anything but Wi-Fi,
    // Ethernet and mobile data, or a failure, is `none`.
    QCoro::Task<NetworkConnectivity> checkConnectivity();
    QCoro::Task<bool> isConnected();

    // Calls `onConnected` at once when connected, else on the first change to
    // a connected type, then stops listening. A later call replaces this one.
    QCoro::Task<> startNetworkListening(std::function<void()> onConnected);
    void stopNetworkListening();
    bool isListening() const { return m_listeners.contains(kListenerName); }

    // Null restores the platform's backend.
    void setBackend(std::shared_ptr<ConnectivityBackend> backend);

    static NetworkConnectivity fromConnectionType(ConnectionType type);

private:
    ConnectivityUtil() = default;
    std::shared_ptr<ConnectivityBackend> backend();

    struct Listener {
        QMetaObject::Connection changed;
        QMetaObject::Connection failed;
    };
    std::shared_ptr<ConnectivityBackend> m_backend;
    QHash<QString, Listener> m_listeners;
    quint64 m_generation = 0;
};

// The same object as ConnectivityUtil::instance().
ConnectivityUtil &connectivityUtil();

}  // namespace app
