#pragma once
// The invite scanner's state: the camera permission, then each reported code
// read as an invitation. One code is handled at a time, and reports are dropped
// for a second after one was handled, so a code held in view is taken once.
#include "app/core/cubit/base_cubit.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

enum class QRScanStatus { initial, ready, success, error };

struct QRScanState {
    QRScanStatus status = QRScanStatus::initial;
    std::optional<QString> message{};
    std::optional<QString> inviteCode{};
    bool hasPermission = false;
    bool isCheckingPermission = false;

    bool operator==(const QRScanState &) const = default;
};

// One code found in a frame: its raw text when it has one, and its display text.
struct ScannedCode {
    QString rawValue;
    QString displayValue;
};

class QRScanCubit : public BaseCubit<QRScanState> {
    Q_OBJECT
public:
    static constexpr qint64 kBusyMs = 1000;

    // `nowMs`: a monotonic millisecond clock; the default is the system's.
    explicit QRScanCubit(std::function<qint64()> nowMs = {}, QObject *parent = nullptr);

    QCoro::Task<> checkAndRequestCameraPermission();
    // One report of the scanner: its first code is read.
    void handleDetection(const QList<ScannedCode> &codes);

private:
    void fail(const QString &message);

    std::function<qint64()> m_nowMs;
    bool m_busy = false;
    qint64 m_busyUntil = 0;
};

}  // namespace app
