#include "runner/speech/sse_stream_client.h"

namespace speech {

void SseStreamClient::SetDataCallback(TextCallback callback)
{
    std::lock_guard guard(lock_);
    data_ = std::move(callback);
}

void SseStreamClient::SetErrorCallback(TextCallback callback)
{
    std::lock_guard guard(lock_);
    error_ = std::move(callback);
}

void SseStreamClient::SetStatusCallback(TextCallback callback)
{
    std::lock_guard guard(lock_);
    status_ = std::move(callback);
}

bool SseStreamClient::StartTextRequest(const std::string &url, const std::string &token, const std::string &text,
                                       const std::string &sessionId)
{
    return Start(StreamRequest{true, url, token, text, sessionId, {}});
}

bool SseStreamClient::StartGroupRequest(const std::string &url, const std::string &token,
                                        const std::string &sessionId, const std::string &groupId)
{
    return Start(StreamRequest{false, url, token, {}, sessionId, groupId});
}

bool SseStreamClient::Start(StreamRequest request)
{
    // At most one request: a running one ends before the next begins.
    StopStream();
    return StartDownload(request);
}

void SseStreamClient::StopStream()
{
    StopDownload();
    connected_ = false;
}

void SseStreamClient::Call(TextCallback SseStreamClient::*slot, const std::string &text)
{
    TextCallback callback;
    {
        std::lock_guard guard(lock_);
        callback = this->*slot;
    }
    if (callback)
        callback(text);
}

void SseStreamClient::ReportData(const std::string &payload) { Call(&SseStreamClient::data_, payload); }
void SseStreamClient::ReportError(const std::string &text) { Call(&SseStreamClient::error_, text); }
void SseStreamClient::ReportStatus(const std::string &text) { Call(&SseStreamClient::status_, text); }

}  // namespace speech
