/*
 * Reduces Qt's reachability and transport medium to a single connection type, read afresh for each
 * query. A change in either property emits the type computed from both.
 */
#include "app/core/services/device/connectivity_backend.h"

#include <QNetworkInformation>

namespace app {

std::shared_ptr<ConnectivityBackend> ConnectivityBackend::makeDefault()
{
    return std::make_shared<QtConnectivityBackend>();
}

QtConnectivityBackend::QtConnectivityBackend()
{
    // Qt keeps one instance per process, so a backend loaded earlier is reused. If loading fails
    // the instance stays null, no signal is connected and currentTypes answers ethernet.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    if (auto *info = QNetworkInformation::instance()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this] { Q_EMIT changed(currentTypes()); });
        connect(info, &QNetworkInformation::transportMediumChanged, this,
                [this] { Q_EMIT changed(currentTypes()); });
    }
}

QList<ConnectionType> QtConnectivityBackend::currentTypes()
{
    auto *info = QNetworkInformation::instance();
    if (!info)
        return {ConnectionType::ethernet};
    // Reachability is judged before the medium, so a disconnected machine reports none even if a
    // medium is still known. Local, site and online reachability all go on to the medium.
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {ConnectionType::none};
    case QNetworkInformation::Reachability::Unknown:
        return {ConnectionType::ethernet};
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi: return {ConnectionType::wifi};
    case QNetworkInformation::TransportMedium::Cellular: return {ConnectionType::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth: return {ConnectionType::bluetooth};
    default: return {ConnectionType::ethernet};
    }
}

QCoro::Task<QList<ConnectionType>> QtConnectivityBackend::checkConnectivity()
{
    co_return currentTypes();
}

}  // namespace app
