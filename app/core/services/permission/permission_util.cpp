/*
 * Finds a permission's status and asks the user only where that status leaves it open.
 * `checkAndRequestPermission` picks one of two coroutines: `standardPath` handles the permission
 * itself, `harmonyPath` turns it into its equivalents and requests them together. Both mark what
 * they request in `busyTable`, but on a busy permission the first waits while the second fails.
 */
#include "app/core/services/permission/permission_util.h"
#include "app/core/utils/trace_log.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/permission/permission_backend.h"
#include "app/core/services/toast/toast_util.h"

#include <QDebug>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace app {

namespace {

// Shared by all callers and without a lock, so permission requests must all run on one thread.
QSet<Permission> &busyTable()
{
    static QSet<Permission> table;
    return table;
}

std::function<bool()> &probe()
{
    static std::function<bool()> fn;
    return fn;
}

// Marks permissions busy for its lifetime, also when a request fails.
class BusyMarks {
public:
    explicit BusyMarks(QList<Permission> permissions) : m_permissions(std::move(permissions))
    {
        for (Permission p : m_permissions)
            busyTable().insert(p);
    }
    // Runs when the owning coroutine returns or throws, and that ends the polling loop in
    // `standardPath`. The set keeps no counts: two overlapping marks on one permission would both
    // vanish with the first, so callers check the table before marking.
    ~BusyMarks()
    {
        for (Permission p : m_permissions)
            busyTable().remove(p);
    }
    // A copy's destructor would clear the marks while the request still runs.
    Q_DISABLE_COPY_MOVE(BusyMarks)

private:
    QList<Permission> m_permissions;
};

PermissionException requestFailure(std::exception_ptr error)
{
    return PermissionException(QStringLiteral("权限请求失败: ") + errorText(error, QStringLiteral("未知错误")));
}

void tellPermanentlyDenied(Permission permission)
{
    const QString text = PermissionUtil::getPermissionDisplayName(permission)
        + QStringLiteral("权限被永久拒绝，请在设置中开启");
    qCDebug(app::lcTrace).noquote() << "[PermissionUtil]" << text;
    ToastUtil::showError(text);
}

std::runtime_error alreadyRequesting(Permission permission)
{
    const QString text = QStringLiteral("权限 ") + PermissionUtil::getPermissionDisplayName(permission)
        + QStringLiteral(" 正在请求中，请稍后再试");
    return std::runtime_error(text.toStdString());
}

QCoro::Task<PermissionStatus> standardPath(Permission permission, bool showDialog)
{
    std::shared_ptr<PermissionBackend> backend = PermissionBackend::current();
    if (busyTable().contains(permission)) {
        // Another caller is asking the user; answer what that leaves behind.
        while (busyTable().contains(permission))
            co_await QCoro::sleepFor(PermissionUtil::kBusyPollInterval);
        // A caller that waited sends no request of its own and shows no message, even if the
        // status is now `permanentlyDenied`.
        co_return co_await backend->status(permission);
    }

    // No `co_await` lies between the busy check and this mark, so no other coroutine on the thread
    // can get in between. It covers the status read as well as the request.
    BusyMarks mark({permission});
    const PermissionStatus status = co_await backend->status(permission);
    if (isGrantedOrLimited(status))
        co_return status;
    // Asking again cannot help here. `denied`, `restricted` and `provisional` go on to the
    // request.
    if (status == PermissionStatus::permanentlyDenied) {
        if (showDialog)
            tellPermanentlyDenied(permission);
        co_return status;
    }

    PermissionStatus answer = PermissionStatus::denied;
    std::exception_ptr failure;
    try {
        answer = co_await backend->request(permission);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a failed request is wrapped in PermissionException; an error from the status read above
    // reaches the caller as it was thrown.
    if (failure)
        throw requestFailure(failure);
    if (answer == PermissionStatus::permanentlyDenied && showDialog)
        tellPermanentlyDenied(permission);
    co_return answer;
}

QCoro::Task<PermissionStatus> harmonyPath(Permission permission, bool showDialog)
{
    std::shared_ptr<PermissionBackend> backend = PermissionBackend::current();
    const QList<Permission> equivalents = PermissionUtil::harmonyEquivalents(permission);

    bool allGranted = true;
    bool anyPermanentlyDenied = false;
    // For `storage`, with `photos` granted and `photosAddOnly` denied, `allGranted` ends false and
    // `anyPermanentlyDenied` false, so both are requested below, the granted one too.
    for (Permission equivalent : equivalents) {
        const PermissionStatus status = co_await backend->status(equivalent);
        allGranted = allGranted && isGrantedOrLimited(status);
        anyPermanentlyDenied = anyPermanentlyDenied || status == PermissionStatus::permanentlyDenied;
    }
    // A `limited` equivalent counts as granted and is reported so; this path never answers
    // `limited`.
    if (allGranted)
        co_return PermissionStatus::granted;
    // One equivalent refused for good settles the whole permission. The message names the
    // permission the caller asked for, not the equivalent.
    if (anyPermanentlyDenied) {
        if (showDialog)
            tellPermanentlyDenied(permission);
        co_return PermissionStatus::permanentlyDenied;
    }

    QList<std::pair<Permission, PermissionStatus>> answers;
    std::exception_ptr failure;
    try {
        // All equivalents are checked before any is marked, so a busy one leaves no marks behind.
        // The error thrown here is caught below and leaves as a PermissionException carrying its
        // text.
        for (Permission equivalent : equivalents) {
            if (busyTable().contains(equivalent))
                throw alreadyRequesting(equivalent);
        }
        // Lives only inside the `try`, so the permissions are free again before any message is
        // shown.
        BusyMarks marks(equivalents);
        answers = co_await backend->requestAll(equivalents);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw requestFailure(failure);

    if (showDialog) {
        // Shows one message at most, naming the first equivalent refused for good.
        for (const auto &[asked, status] : answers) {
            if (status == PermissionStatus::permanentlyDenied) {
                tellPermanentlyDenied(asked);
                break;
            }
        }
    }
    // Answers of `granted` and `permanentlyDenied` together give `denied`: unlike the status check
    // above, a refusal made during the request is not reported as permanent.
    for (const auto &[asked, status] : answers) {
        if (!isGrantedOrLimited(status))
            co_return PermissionStatus::denied;
    }
    co_return PermissionStatus::granted;
}

}  // namespace

QCoro::Task<PermissionStatus> PermissionUtil::checkAndRequestPermission(Permission permission,
                                                                        bool showDialog)
{
    if (isHarmonyOs())
        return harmonyPath(permission, showDialog);
    return standardPath(permission, showDialog);
}

QString PermissionUtil::getPermissionDisplayName(Permission permission)
{
    switch (permission) {
    case Permission::camera: return QStringLiteral("相机");
    case Permission::photos: return QStringLiteral("相册");
    case Permission::photosAddOnly: return QStringLiteral("相册（仅添加）");
    case Permission::microphone: return QStringLiteral("麦克风");
    case Permission::notification: return QStringLiteral("通知");
    case Permission::contacts: return QStringLiteral("通讯录");
    case Permission::calendar: return QStringLiteral("日历");
    case Permission::location: return QStringLiteral("位置信息");
    case Permission::locationWhenInUse: return QStringLiteral("位置信息（使用期间）");
    case Permission::locationAlways: return QStringLiteral("位置信息（始终）");
    case Permission::storage: return QStringLiteral("存储");
    case Permission::manageExternalStorage: return QStringLiteral("外部存储管理");
    case Permission::sensors: return QStringLiteral("传感器");
    case Permission::bluetooth: return QStringLiteral("蓝牙");
    case Permission::bluetoothScan: return QStringLiteral("蓝牙扫描");
    case Permission::bluetoothConnect: return QStringLiteral("蓝牙连接");
    case Permission::bluetoothAdvertise: return QStringLiteral("蓝牙广播");
    // `speech`, `phone`, `sms`, `videos` and `audio` end here with the general word for a
    // permission.
    default: return QStringLiteral("权限");
    }
}

void PermissionUtil::setPlatformProbe(std::function<bool()> fn)
{
    probe() = std::move(fn);
}

bool PermissionUtil::isHarmonyOs()
{
    if (probe())
        return probe()();
    // The executable-path and system-name tests cannot apply to this desktop
    // build; the variable is what marks a HarmonyOS run here.
    return qEnvironmentVariableIsSet("OHOS_APP");
}

QList<Permission> PermissionUtil::harmonyEquivalents(Permission permission)
{
    // The only permission that maps to others; the rest stand for themselves, so the list is never
    // empty.
    if (permission == Permission::storage)
        return {Permission::photos, Permission::photosAddOnly};
    return {permission};
}

bool PermissionUtil::isBusy(Permission permission)
{
    return busyTable().contains(permission);
}

}  // namespace app
