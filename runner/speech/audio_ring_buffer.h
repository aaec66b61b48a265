#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace speech {

// Fixed-size byte queue between the download thread (writer) and the render
// thread (reader). Never grows and never blocks: a write takes what fits, a
// read returns what is there. One byte stays free so equal indices mean empty.
class AudioRingBuffer {
public:
    explicit AudioRingBuffer(std::size_t capacity);
    AudioRingBuffer(const AudioRingBuffer &) = delete;
    AudioRingBuffer &operator=(const AudioRingBuffer &) = delete;

    std::size_t Write(const std::uint8_t *source, std::size_t count);
    std::size_t Read(std::uint8_t *destination, std::size_t count);
    std::size_t Available() const;
    void Clear();

    std::size_t capacity() const { return capacity_; }

private:
    std::size_t BufferedLocked() const;

    std::unique_ptr<std::uint8_t[]> data_;
    const std::size_t capacity_;
    std::size_t writeIndex_ = 0;
    std::size_t readIndex_ = 0;
    mutable std::mutex lock_;
};

}  // namespace speech
