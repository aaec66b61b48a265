/*
 * Keeps a circular queue in one array with two indices, all guarded by one mutex. Write moves only
 * the write index and Read only the read index, each copying in two parts when the span crosses
 * the end of the array. The fill level is worked out from the indices, not stored.
 */
#include "runner/speech/audio_ring_buffer.h"

#include <algorithm>
#include <cstring>

namespace speech {

// Left uninitialised: only written bytes are ever read, and untouched pages of the large
// buffer cost no memory until speech fills them.
AudioRingBuffer::AudioRingBuffer(std::size_t capacity)
    : data_(new std::uint8_t[capacity]), capacity_(capacity)
{
}

// The caller holds lock_. With capacity 8, read index 6 and write index 2, the wrapped case gives
// 2 + 8 - 6 = 4.
std::size_t AudioRingBuffer::BufferedLocked() const
{
    return writeIndex_ >= readIndex_ ? writeIndex_ - readIndex_ : writeIndex_ + capacity_ - readIndex_;
}

std::size_t AudioRingBuffer::Write(const std::uint8_t *source, std::size_t count)
{
    std::lock_guard guard(lock_);
    // With no capacity, the unsigned 0 - 0 - 1 below would wrap to a huge free space.
    if (capacity_ == 0)
        return 0;
    const std::size_t taken = std::min(capacity_ - BufferedLocked() - 1, count);
    if (taken == 0)
        return 0;
    // Capacity 8, write index 6 and 3 bytes taken: two go at the end, one at the start, and the
    // index becomes 1.
    const std::size_t first = std::min(taken, capacity_ - writeIndex_);
    std::memcpy(data_.get() + writeIndex_, source, first);
    std::memcpy(data_.get(), source + first, taken - first);
    writeIndex_ = (writeIndex_ + taken) % capacity_;
    return taken;
}

std::size_t AudioRingBuffer::Read(std::uint8_t *destination, std::size_t count)
{
    std::lock_guard guard(lock_);
    const std::size_t delivered = std::min(BufferedLocked(), count);
    if (delivered == 0)
        return 0;
    const std::size_t first = std::min(delivered, capacity_ - readIndex_);
    std::memcpy(destination, data_.get() + readIndex_, first);
    std::memcpy(destination + first, data_.get(), delivered - first);
    readIndex_ = (readIndex_ + delivered) % capacity_;
    return delivered;
}

std::size_t AudioRingBuffer::Available() const
{
    std::lock_guard guard(lock_);
    return BufferedLocked();
}

void AudioRingBuffer::Clear()
{
    std::lock_guard guard(lock_);
    writeIndex_ = 0;
    readIndex_ = 0;
}

}  // namespace speech
