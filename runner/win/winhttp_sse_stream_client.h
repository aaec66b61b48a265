#pragma once
// The text-to-voice stream client over WinHTTP, one download thread per
// request. No Qt here.

#include "runner/speech/sse_stream_client.h"

#include <thread>

namespace runner {

// WinHTTP is used asynchronously: the download thread only ever waits for a
// completion or the stop event, so stopping never waits on the network, and
// the request handle is closed by the download thread alone, after its last
// call on it.
class WinHttpSseStreamClient : public speech::SseStreamClient {
public:
    WinHttpSseStreamClient();
    ~WinHttpSseStreamClient() override;
    WinHttpSseStreamClient(const WinHttpSseStreamClient &) = delete;
    WinHttpSseStreamClient &operator=(const WinHttpSseStreamClient &) = delete;

protected:
    bool StartDownload(const speech::StreamRequest &request) override;
    void StopDownload() override;

private:
    void Download(const speech::StreamRequest &request);

    std::thread thread_;
    void *stopEvent_ = nullptr;  // manual-reset event: the download is to end
};

}  // namespace runner
