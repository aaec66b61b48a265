#pragma once
// The text-to-voice stream client over WinHTTP, one download thread per
// request. No Qt here.

#include "runner/speech/sse_stream_client.h"

#include <mutex>
#include <thread>

namespace runner {

class WinHttpSseStreamClient : public speech::SseStreamClient {
public:
    ~WinHttpSseStreamClient() override;

protected:
    bool StartDownload(const speech::StreamRequest &request) override;
    void StopDownload() override;

private:
    void Download(const speech::StreamRequest &request);
    // False when a stop came first; the handle is then closed here.
    bool PublishRequest(void *request);
    void CloseRequest();

    std::thread thread_;
    std::mutex lock_;
    void *request_ = nullptr;  // the open request handle, closed by whoever comes first
    bool stopRequested_ = false;
};

}  // namespace runner
