#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

namespace app {

enum class ConnectionType { wifi, ethernet, mobile, bluetooth, vpn, other, none };

// The platform's view of the network connection.
class ConnectivityBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The current connection types, most important first; throws on failure.
    virtual QCoro::Task<QList<ConnectionType>> checkConnectivity() = 0;

    static std::shared_ptr<ConnectivityBackend> makeDefault();

Q_SIGNALS:
    void changed(const QList<ConnectionType> &types);
    void failed(const QString &error);
};

// Over QNetworkInformation. Without a usable system backend (or while it cannot
// tell) the machine counts as wired: a desktop is assumed online rather than
// blocking screens that wait for the network.
class QtConnectivityBackend : public ConnectivityBackend {
    Q_OBJECT
public:
    QtConnectivityBackend();
    QCoro::Task<QList<ConnectionType>> checkConnectivity() override;
    static QList<ConnectionType> currentTypes();
};

}  // namespace app
