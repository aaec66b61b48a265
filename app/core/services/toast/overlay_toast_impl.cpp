/*
 * Gives each toast kind its colour and passes the message on to the current overlay host, which
 * draws it.
 */
#include "app/core/services/toast/overlay_toast_impl.h"

#include "app/core/services/toast/toast_overlay_host.h"

namespace app {

// Neutral alone is translucent (alpha 0x80). ToastOverlayHost::takeBackdrop tests that alpha, so
// lowering another kind's alpha below 255 also gives it a blurred backdrop.
QRgb toastColor(ToastKind kind)
{
    switch (kind) {
    case ToastKind::Neutral: return 0x80000000;
    case ToastKind::Success: return 0xFF52C41A;
    case ToastKind::Error: return 0xFFF5222D;
    case ToastKind::Info: return 0xFF13C2C2;
    case ToastKind::Warning: return 0xFFFFA940;
    }
    return 0x80000000;
}

void OverlayToastImpl::show(const QString &message) { present(ToastKind::Neutral, message); }
void OverlayToastImpl::showSuccess(const QString &message) { present(ToastKind::Success, message); }
void OverlayToastImpl::showError(const QString &message) { present(ToastKind::Error, message); }
void OverlayToastImpl::showInfo(const QString &message) { present(ToastKind::Info, message); }
void OverlayToastImpl::showWarning(const QString &message) { present(ToastKind::Warning, message); }

void OverlayToastImpl::present(ToastKind kind, const QString &message)
{
    // Looked up for each toast, so a host replaced in between is never used through an old
    // pointer.
    if (auto *host = ToastOverlayHost::current())
        host->showBanner(kind, message);
}

}  // namespace app
