// The speech player's speed: how soon the first PCM reaches the device after
// it arrives, whether playback runs dry while the stream keeps up, and the
// ring buffer's throughput against a plain copy.

#include "runner/speech/audio_ring_buffer.h"
#include "runner/speech/fake_audio_device.h"
#include "runner/speech/sse_stream_client.h"
#include "runner/speech/stream_audio_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace speech;
using Clock = std::chrono::steady_clock;

namespace {

// Plays synthetic streams through a StreamAudioPlayer with a fake device and a paced client, then
// times the ring buffer alone. PlayOnce wires the parts together: the client's thread stamps and
// reports payloads, the player passes them on to the device, and the calling thread polls until
// the player says "idle" or a deadline passes. This clock is given to the device and also stamps
// the arrivals, so the two times can be subtracted. It is steady, so changes to the system time
// don't disturb the results.
std::int64_t NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Writes each byte in percent-encoded form, three characters apiece, hence the reserve. Four bytes
// give "%10%01%10%01"; the byte values are small but not zero.
std::string EncodedSilence(std::size_t bytes)
{
    std::string payload;
    payload.reserve(bytes * 3);
    for (std::size_t i = 0; i < bytes; ++i)
        payload += (i % 2) ? "%01" : "%10";
    return payload;
}

// Delivers payloads on a thread of its own at a set pace, as a download would.
class PacedClient : public SseStreamClient {
public:
    PacedClient(std::size_t payloadBytes, int payloads, int intervalMs)
        : payload_(EncodedSilence(payloadBytes)), payloads_(payloads), intervalMs_(intervalMs)
    {
    }
    // The thread uses this object's members, so it has to be joined before they are destroyed;
    // destroying a joinable std::thread would also end the process.
    ~PacedClient() override { StopDownload(); }

    // -1 means that nothing has arrived yet. Both stamps are written on the download thread and
    // read by PlayOnce, hence the atomics.
    std::atomic<std::int64_t> firstArrival{-1};
    std::atomic<std::int64_t> lastArrival{-1};

protected:
    bool StartDownload(const StreamRequest &) override
    {
        // Cleared before the thread starts, or a start after a stop would send nothing. An earlier
        // thread must have been joined by then, since assigning over a joinable std::thread ends
        // the process.
        stop_ = false;
        thread_ = std::thread([this] {
            ReportStatus("connected");
            const auto start = Clock::now();
            for (int i = 0; i < payloads_ && !stop_; ++i) {
                // Waits for a time counted from the start, so slow deliveries don't add up: at 20
                // ms, payload 3 is due at 60 ms whatever the earlier ones took.
                std::this_thread::sleep_until(start + std::chrono::milliseconds(i * intervalMs_));
                const std::int64_t now = NowMicros();
                if (i == 0)
                    firstArrival = now;
                // Stamped before ReportData, so the measured latency includes the player's
                // handling of the payload.
                lastArrival = now;
                ReportData(payload_);
            }
            ReportStatus("disconnected");
        });
        return true;
    }
    void StopDownload() override
    {
        // Must be set before the join, so the loop ends early. The join can still wait out the
        // current sleep, about one interval. Calling this again does nothing, as the thread is no
        // longer joinable.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::string payload_;
    int payloads_;
    int intervalMs_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Run {
    double firstWriteMs;
    int underrunsWhileStreaming;
    bool finished;
};

Run PlayOnce(std::size_t payloadBytes, int payloads, int intervalMs)
{
    auto device = std::make_unique<FakeAudioDevice>(NowMicros);
    auto client = std::make_unique<PacedClient>(payloadBytes, payloads, intervalMs);
    // Taken before the owners are moved into the player; both pointers are used only while the
    // player lives.
    FakeAudioDevice *deviceView = device.get();
    PacedClient *clientView = client.get();
    // Declared before the player and so destroyed after it, because the status callback writes to
    // it by reference.
    std::atomic<bool> idle{false};
    StreamAudioPlayer player(std::move(device), std::move(client));
    player.SetStatusCallback([&](const std::string &word) {
        if (word == "idle")
            idle = true;
    });
    player.Initialize();
    player.PlayTextToVoice("", "", "", "", 0, "");
    // Underruns are counted up to the last payload: after it the queue ends by design.
    const auto deadline = Clock::now() + std::chrono::milliseconds(payloads * intervalMs + 3000);
    // -1 until a count has been taken during the loop; if none was, the final snapshot's count is
    // returned instead.
    int underrunsAtLast = -1;
    while (!idle && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (underrunsAtLast < 0 && clientView->lastArrival >= 0 &&
            NowMicros() - clientView->lastArrival > 1000 && player.ringBuffer().Available() == 0)
            underrunsAtLast = deviceView->snapshot().underruns;
    }
    const auto snapshot = deviceView->snapshot();
    player.Stop();
    return {double(snapshot.firstWriteAt - clientView->firstArrival) / 1000.0,
            underrunsAtLast < 0 ? snapshot.underruns : underrunsAtLast, bool(idle)};
}

// Index p * size, held to the last element: 40 values give 20 for p = 0.5, and 40 cut to 39 for p
// = 1.0. The list must not be empty.
double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

}  // namespace

int main()
{
    // 1. First PCM to the device after it arrives (target: within 50 ms).
    std::vector<double> latencies;
    for (int i = 0; i < 40; ++i)
        latencies.push_back(PlayOnce(3200, 1, 10).firstWriteMs);
    std::printf("first PCM to device: median %.2f ms, p95 %.2f ms, max %.2f ms (target 50 ms)\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.95), Percentile(latencies, 1.0));

    // 2. A stream that keeps up in real time: 100 ms of audio every 100 ms, 4 s.
    const Run paced = PlayOnce(3200, 40, 100);
    std::printf("real-time stream, 4 s: %d underruns while streaming, finished in idle: %s\n",
                paced.underrunsWhileStreaming, paced.finished ? "yes" : "no");
    // Small bursts: 20 ms every 20 ms.
    const Run bursts = PlayOnce(640, 150, 20);
    std::printf("20 ms bursts, 3 s: %d underruns while streaming, finished in idle: %s\n",
                bursts.underrunsWhileStreaming, bursts.finished ? "yes" : "no");

    // 3. Ring buffer throughput against a plain copy of the same blocks.
    constexpr std::size_t kBlock = 3200;
    constexpr std::size_t kTotal = std::size_t(2) << 30;
    AudioRingBuffer ring(StreamAudioPlayer::kRingCapacity);
    std::vector<std::uint8_t> in(kBlock, 7), out(kBlock), plain(StreamAudioPlayer::kRingCapacity);
    auto start = Clock::now();
    // Each block is read back at once, so the ring never holds more than one.
    for (std::size_t done = 0; done < kTotal; done += kBlock) {
        ring.Write(in.data(), kBlock);
        ring.Read(out.data(), kBlock);
    }
    const double ringSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    std::size_t offset = 0;
    for (std::size_t done = 0; done < kTotal; done += kBlock) {
        std::memcpy(plain.data() + offset, in.data(), kBlock);
        std::memcpy(out.data(), plain.data() + offset, kBlock);
        // The offset stays below size - kBlock, so a whole block fits behind it; the capacity must
        // be larger than one block.
        offset = (offset + kBlock) % (plain.size() - kBlock);
    }
    const double copySeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double gib = double(kTotal) / double(1 << 30);
    // Both loops move the same amount, so copy time over ring time is the ring's speed as a share
    // of the plain copy's. The real-time figure matches 3,200 bytes every 100 ms, or 32,000 bytes
    // a second.
    std::printf("ring buffer: %.2f GiB/s through (write + read of %zu-byte blocks); plain copy %.2f GiB/s; "
                "ratio %.2f; real time needs 0.00003 GiB/s\n",
                gib / ringSeconds, kBlock, gib / copySeconds, copySeconds / ringSeconds);
    // Reads the copied data, which the input filled with 7; the plain copy loop wrote it last.
    return out[0] == 7 ? 0 : 1;
}
