#pragma once
// How a platform part is made for each new user, replaceable by tests.

#include <functional>
#include <memory>

namespace app {

template <typename Interface>
class ReplaceableMaker {
public:
    using Maker = std::function<std::unique_ptr<Interface>()>;

    // The replacement's product, else a new `Default`.
    template <typename Default>
    static std::unique_ptr<Interface> make()
    {
        if (installed())
            return installed()();
        return std::make_unique<Default>();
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
