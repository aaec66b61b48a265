#pragma once
// How a platform part is made for each new user, replaceable by tests.

#include <functional>
#include <memory>

namespace app {

template <typename Interface>
class ReplaceableMaker {
public:
    using Maker = std::function<std::unique_ptr<Interface>()>;

    // The replacement's product, else `fallback()`'s.
    template <typename Fallback>
    static std::unique_ptr<Interface> make(Fallback fallback)
    {
        if (installed())
            return installed()();
        return fallback();
    }
    // Empty restores the default.
    static void replace(Maker maker) { installed() = std::move(maker); }

private:
    static Maker &installed()
    {
        static Maker maker;
        return maker;
    }
};

}  // namespace app
