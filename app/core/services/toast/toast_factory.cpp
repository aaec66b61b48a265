#include "app/core/services/toast/toast_factory.h"

#include "app/core/services/toast/overlay_toast_impl.h"

namespace app {

ToastService &ToastFactory::instance()
{
    // Never destroyed: toasts may be asked for until the process ends.
    static ToastService *service = create().release();
    return *service;
}

std::unique_ptr<ToastService> ToastFactory::create()
{
    return std::make_unique<OverlayToastImpl>();
}

}  // namespace app
