#pragma once
#include "app/core/services/toast/toast_service.h"

namespace app {

// Shows each toast as a banner in the registered ToastOverlayHost; with no host
// the toast is dropped. Holds no state.
class OverlayToastImpl : public ToastService {
public:
    void show(const QString &message) override;
    void showSuccess(const QString &message) override;
    void showError(const QString &message) override;
    void showInfo(const QString &message) override;
    void showWarning(const QString &message) override;

private:
    static void present(ToastKind kind, const QString &message);
};

}  // namespace app
