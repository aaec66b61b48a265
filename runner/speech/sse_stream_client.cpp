/*
 * Holds the part of the stream client that does not depend on a network library. Both start calls
 * pack their arguments into a StreamRequest and go through Start, which ends the running download
 * before the subclass begins the next. The Report functions run the callbacks on the thread that
 * calls them.
 */
#include "runner/speech/sse_stream_client.h"

namespace speech {

void SseStreamClient::SetDataCallback(TextCallback callback) { data_.Set(std::move(callback)); }

void SseStreamClient::SetErrorCallback(TextCallback callback) { error_.Set(std::move(callback)); }

void SseStreamClient::SetStatusCallback(TextCallback callback) { status_.Set(std::move(callback)); }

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
    // Joining comes first: the download thread may still set connected_, which would undo an
    // earlier clearing.
    StopDownload();
    connected_ = false;
}

void SseStreamClient::ReportData(const std::string &payload) { data_(payload); }
void SseStreamClient::ReportError(const std::string &text) { error_(text); }
void SseStreamClient::ReportStatus(const std::string &text) { status_(text); }

}  // namespace speech
