#pragma once

namespace app {

// Something a state holder owns and releases when it closes: a repository
// cancels its requests still in flight.
class Disposable {
public:
    virtual ~Disposable() = default;
    virtual void dispose() = 0;
};

}  // namespace app
