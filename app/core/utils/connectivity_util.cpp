/*
 * Maps the backend's connection types to a single answer and runs a callback once when the network
 * is there. A generation counter ties each pending check to the call that began it, and at most
 * one listener is registered, under one fixed name. Stopping, restarting and changing the backend
 * all go through stopNetworkListening().
 */
#include "app/core/utils/connectivity_util.h"
#include "app/core/utils/trace_log.h"

#include <QDebug>

namespace app {

const QString ConnectivityUtil::kListenerName = QStringLiteral("avatar_base_screen_network_listener");

namespace {
void printListenError(const QString &error)
{
    qCDebug(app::lcTrace).noquote() << QStringLiteral("网络监听错误: ") + error;
}
}  // namespace

ConnectivityUtil &ConnectivityUtil::instance()
{
    static ConnectivityUtil *util = new ConnectivityUtil;  // lives as long as the process
    return *util;
}

ConnectivityUtil &connectivityUtil()
{
    return ConnectivityUtil::instance();
}

void ConnectivityUtil::setBackend(std::shared_ptr<ConnectivityBackend> backend)
{
    // The connections belong to the old backend, so they are cut before it is swapped out.
    stopNetworkListening();
    m_backend = std::move(backend);
}

std::shared_ptr<ConnectivityBackend> ConnectivityUtil::backend()
{
    if (!m_backend)
        m_backend = ConnectivityBackend::makeDefault();
    return m_backend;
}

NetworkConnectivity ConnectivityUtil::fromConnectionType(ConnectionType type)
{
    switch (type) {
    case ConnectionType::wifi: return NetworkConnectivity::wifi;
    case ConnectionType::ethernet: return NetworkConnectivity::ethernet;
    case ConnectionType::mobile: return NetworkConnectivity::mobile;
    default: return NetworkConnectivity::none;
    }
}

QCoro::Task<NetworkConnectivity> ConnectivityUtil::checkConnectivity()
{
    // The local pointer keeps this backend alive while the check is suspended, even if
    // setBackend() replaces it.
    std::shared_ptr<ConnectivityBackend> source = backend();
    QList<ConnectionType> types;
    try {
        types = co_await source->checkConnectivity();
    } catch (...) {
        co_return NetworkConnectivity::none;
    }
    co_return types.isEmpty() ? NetworkConnectivity::none : fromConnectionType(types.first());
}

QCoro::Task<bool> ConnectivityUtil::isConnected()
{
    co_return (co_await checkConnectivity()) != NetworkConnectivity::none;
}

QCoro::Task<> ConnectivityUtil::startNetworkListening(std::function<void()> onConnected)
{
    stopNetworkListening();
    // Taken after the stop above has raised the counter. If one start holds 1 and a second raises
    // it to 2 during the check, the first sees 1 != 2 and leaves without calling back.
    const quint64 generation = m_generation;
    const bool connected = co_await isConnected();
    if (generation != m_generation)
        co_return;  // stopped or replaced while the check ran
    if (connected) {
        onConnected();
        co_return;
    }

    std::shared_ptr<ConnectivityBackend> source = backend();
    Listener listener;
    listener.changed = QObject::connect(
        source.get(), &ConnectivityBackend::changed, source.get(),
        [this, onConnected](const QList<ConnectionType> &types) {
            if (types.isEmpty() || fromConnectionType(types.first()) == NetworkConnectivity::none)
                return;
            // Disconnecting can release this lambda and its captures, hence the copy. Stopping
            // before the call also lets the callback start listening again without losing its new
            // listener.
            const std::function<void()> callback = onConnected;  // the listener goes first
            stopNetworkListening();
            callback();
        });
    // A reported failure is only logged; the listener stays for later changes.
    listener.failed = QObject::connect(source.get(), &ConnectivityBackend::failed, source.get(),
                                       [](const QString &error) { printListenError(error); });
    m_listeners.insert(kListenerName, listener);
}

void ConnectivityUtil::stopNetworkListening()
{
    // Raised even when no listener is registered, so that a start still awaiting its check is
    // cancelled too.
    ++m_generation;
    const auto found = m_listeners.constFind(kListenerName);
    if (found == m_listeners.constEnd())
        return;
    QObject::disconnect(found->changed);
    QObject::disconnect(found->failed);
    m_listeners.erase(found);
}

}  // namespace app
