#pragma once
#include "runner/speech/sse_stream_client.h"

#include <mutex>

class QThread;
class QEventLoop;

namespace speech {

// The stream client over QNetworkAccessManager: each request runs on a thread
// of its own with its own event loop and network manager.
class QtSseStreamClient : public SseStreamClient {
public:
    ~QtSseStreamClient() override;

protected:
    bool StartDownload(const StreamRequest &request) override;
    void StopDownload() override;

private:
    void Download(StreamRequest request);

    QThread *thread_ = nullptr;  // owned; joined and deleted by StopDownload
    std::mutex lock_;
    QEventLoop *loop_ = nullptr;  // the running download's loop, while it runs
    bool stopRequested_ = false;
};

}  // namespace speech
