#pragma once
#include <memory>

namespace app {

class ToastService;

// Keeps the toast service of the process, made on first use.
class ToastFactory {
public:
    static ToastService &instance();
    // A service of the caller's own; it behaves as the shared one.
    static std::unique_ptr<ToastService> create();
};

}  // namespace app
