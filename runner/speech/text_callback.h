#pragma once
#include <functional>
#include <mutex>
#include <string>

namespace speech {

using TextCallback = std::function<void(const std::string &)>;

// A callback that one thread may replace while another calls it; the call runs
// on a copy, outside the lock.
class SharedTextCallback {
public:
    void Set(TextCallback callback)
    {
        std::lock_guard guard(lock_);
        callback_ = std::move(callback);
    }
    void operator()(const std::string &text) const
    {
        TextCallback copy;
        {
            std::lock_guard guard(lock_);
            copy = callback_;
        }
        if (copy)
            copy(text);
    }

private:
    mutable std::mutex lock_;
    TextCallback callback_;
};

}  // namespace speech
