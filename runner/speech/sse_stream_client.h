#pragma once
#include "runner/speech/text_callback.h"

#include <atomic>
#include <string>

namespace speech {

// What one text-to-voice request needs.
struct StreamRequest {
    bool hasBody = true;  // a text request; a group request has none
    std::string url;
    std::string token;
    std::string text;
    std::string sessionId;
    std::string groupId;  // kept with the request, never sent
};

// Fetches one text-to-voice event stream at a time on a download thread of its
// own and hands each "data:" payload to the data callback as it arrives.
// Reports "connected" once a 2xx answer is there and "disconnected" after every
// connected stream; failures are texts beginning "Failed to". An answer that is
// not 2xx is a failure and none of its body is delivered. When StopStream
// returns, the download thread has ended and no callback runs any more.
class SseStreamClient {
public:
    virtual ~SseStreamClient() = default;

    void SetDataCallback(TextCallback callback);
    void SetErrorCallback(TextCallback callback);
    void SetStatusCallback(TextCallback callback);

    bool StartTextRequest(const std::string &url, const std::string &token, const std::string &text,
                          const std::string &sessionId);
    bool StartGroupRequest(const std::string &url, const std::string &token, const std::string &sessionId,
                           const std::string &groupId);
    void StopStream();

    bool connected() const { return connected_; }

protected:
    // Starts the download thread for the request; false when it could not start.
    virtual bool StartDownload(const StreamRequest &request) = 0;
    // Aborts the pending network call and joins the download thread.
    virtual void StopDownload() = 0;

    void ReportData(const std::string &payload);
    void ReportError(const std::string &text);
    void ReportStatus(const std::string &text);

    std::atomic<bool> connected_{false};

private:
    bool Start(StreamRequest request);

    SharedTextCallback data_;
    SharedTextCallback error_;
    SharedTextCallback status_;
};

}  // namespace speech
