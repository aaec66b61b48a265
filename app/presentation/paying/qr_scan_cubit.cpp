/*
 * Holds the state of the invite scanner. The permission check moves it to ready or error, and each
 * scanner report is then read as an invite code that ends in success or in an error message.
 * Success is final for detection: later reports are dropped.
 */
#include "app/presentation/paying/qr_scan_cubit.h"

#include "app/core/services/permission/permission_util.h"
#include "app/core/utils/countdown.h"
#include "app/presentation/paying/describe_exception.h"
#include "app/presentation/paying/invite_code.h"

#include <exception>

namespace app {

namespace {

QString scanPermissionRefused() { return QStringLiteral("相机权限被拒绝，无法进行扫描"); }

}  // namespace

QRScanCubit::QRScanCubit(std::function<qint64()> nowMs, QObject *parent)
    : BaseCubit(QRScanState{}, parent), m_nowMs(std::move(nowMs))
{
    // The lambda holds the shared clock, which keeps it alive as long as the cubit can ask for the
    // time.
    if (!m_nowMs) {
        std::shared_ptr<MonotonicClock> clock = MonotonicClock::system();
        m_nowMs = [clock] { return clock->elapsedMs(); };
    }
}

// Starts from the current state, so hasPermission survives: a bad code shows an error but doesn't
// bring up the refusal view.
void QRScanCubit::fail(const QString &message)
{
    QRScanState s = state();
    s.status = QRScanStatus::error;
    s.message = message;
    s.isCheckingPermission = false;
    emit(std::move(s));
}

QCoro::Task<> QRScanCubit::checkAndRequestCameraPermission()
{
    auto alive = lifetime();
    QRScanState checking = state();
    checking.isCheckingPermission = true;
    emit(std::move(checking));
    std::optional<PermissionStatus> status;
    std::exception_ptr error;
    try {
        status = co_await PermissionUtil::checkAndRequestPermission(Permission::camera, true);
    } catch (...) {
        // Kept for later, so that the check below, whether the cubit still exists and is open,
        // comes before any state is touched.
        error = std::current_exception();
    }
    if (!alive || isClosed())
        co_return;
    if (error) {
        fail(QStringLiteral("权限检查失败: ") + describeException(error));
        co_return;
    }
    // A limited grant does not let the camera run.
    if (*status != PermissionStatus::granted) {
        QRScanState s = state();
        s.status = QRScanStatus::error;
        s.message = scanPermissionRefused();
        s.hasPermission = false;
        s.isCheckingPermission = false;
        emit(std::move(s));
        co_return;
    }
    // A fresh state, which clears an earlier error message and the checking flag.
    emit(QRScanState{.status = QRScanStatus::ready, .hasPermission = true});
}

void QRScanCubit::handleDetection(const QList<ScannedCode> &codes)
{
    if (isClosed() || codes.isEmpty() || state().status == QRScanStatus::success)
        return;
    const qint64 now = m_nowMs();
    if (m_busy || now < m_busyUntil)
        return;
    // Refuses a report that arrives while listeners are still reacting to this one.
    m_busy = true;
    const ScannedCode &first = codes.first();
    // The display text is only a fallback for a code without raw text.
    const QString text = first.rawValue.isEmpty() ? first.displayValue : first.rawValue;
    try {
        if (const std::optional<QString> code = parseInviteCode(text)) {
            emit(QRScanState{.status = QRScanStatus::success, .inviteCode = *code, .hasPermission = state().hasPermission});
        } else {
            fail(QStringLiteral("不是有效的邀请二维码"));
        }
    } catch (const std::exception &e) {
        fail(QStringLiteral("扫描失败: ") + QString::fromUtf8(e.what()));
    }
    m_busy = false;
    // The pause counts from the end of the handling. If that is at 5000 ms, a report at 5999 is
    // dropped and one at 6000 is read.
    m_busyUntil = m_nowMs() + kBusyMs;
}

}  // namespace app
