/*
 * Sends a POST request through asynchronous WinHTTP and passes the event stream in the response on
 * as status, error and data reports. StartDownload runs Download on a thread of its own, which
 * starts one WinHTTP operation at a time and waits for its completion or for the stop event.
 * WinHTTP's callbacks only store a result in the RequestContext and set an event, so the reports
 * come from the download thread. StopDownload sets the stop event and joins the thread; it must
 * run before another StartDownload.
 */
#include "runner/win/winhttp_sse_stream_client.h"

#include "runner/speech/stream_format.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <string>
#include <vector>

namespace runner {

namespace {

// How long a closed request may take to confirm that WinHTTP is done with it.
constexpr DWORD kCloseWaitMs = 250;
// The size of the context's buffer, and so the most one read can ask for.
constexpr DWORD kReadChunk = 16384;

// Strict, like the other conversions: text that is not UTF-8 gives nothing,
// so a URL or header is refused rather than sent with replacement characters.
std::wstring Widen(const std::string &text)
{
    if (text.empty())
        return {};
    // The first call only measures; the length is explicit, so no terminator is counted or
    // written.
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(std::size_t(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), length) !=
        length)
        return {};
    return wide;
}

// Sole owner of a WinHTTP handle, used for the session and the connection. The request handle is
// left to AsyncRequest, which must also wait for its closing report.
class Handle {
public:
    explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    void reset()
    {
        if (handle_)
            WinHttpCloseHandle(handle_);
        handle_ = nullptr;
    }
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_;
};

// What WinHTTP's worker threads share with the download thread for one
// request. It also holds the read buffer, which WinHTTP fills asynchronously,
// so it lives until WinHTTP reports the request handle closed; if that report
// never comes it is deliberately left allocated.
struct RequestContext {
    // Auto-reset, so each Await uses up exactly one completion and the next operation starts with
    // the event clear.
    HANDLE completed = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset
    // Manual-reset: closing happens once, and the event stays set even if it comes before Close
    // begins to wait.
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> failed{false};
    std::atomic<DWORD> bytes{0};
    std::vector<char> buffer = std::vector<char>(kReadChunk);

    ~RequestContext()
    {
        if (completed)
            CloseHandle(completed);
        if (closed)
            CloseHandle(closed);
    }
    bool valid() const { return completed && closed; }

    // The result is stored before the event is set, so a woken Await reads the values of its own
    // operation.
    void Complete(bool failure, DWORD count)
    {
        failed = failure;
        bytes = count;
        SetEvent(completed);
    }
};

// Runs on WinHTTP's threads, so it only records and signals. The context value is null until the
// option is set on the request handle, hence the check.
void CALLBACK OnRequestStatus(HINTERNET, DWORD_PTR contextValue, DWORD status, LPVOID info, DWORD length)
{
    auto *context = reinterpret_cast<RequestContext *>(contextValue);
    if (!context)
        return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        context->Complete(false, 0);
        break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        // Here the byte count is in the data that info points to; for a finished read it comes in
        // the length argument instead.
        context->Complete(false, info ? *static_cast<DWORD *>(info) : 0);
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        context->Complete(false, length);
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        context->Complete(true, 0);
        break;
    // The last callback for the handle; after it nothing in WinHTTP refers to the context.
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        SetEvent(context->closed);
        break;
    default:
        break;
    }
}

// Stopped is kept apart from Failed so that a stop the caller asked for can end the request
// without an error report.
enum class Outcome { Done, Failed, Stopped };

// The request handle and its context; closing is the download thread's alone.
class AsyncRequest {
public:
    AsyncRequest(HINTERNET handle, RequestContext *context, HANDLE stop)
        : handle_(handle), context_(context), stop_(stop)
    {
    }
    ~AsyncRequest() { Close(); }
    AsyncRequest(const AsyncRequest &) = delete;
    AsyncRequest &operator=(const AsyncRequest &) = delete;

    HINTERNET handle() const { return handle_; }
    RequestContext *context() const { return context_; }

    // Waits for the operation just started (`started` is its call's result).
    Outcome Await(BOOL started)
    {
        // A call that fails at once brings no completion, so waiting for one could block until a
        // stop.
        if (!started)
            return Outcome::Failed;
        // The stop event comes first because the lowest signalled index is returned: if both are
        // set, the stop wins.
        const HANDLE events[] = {stop_, context_->completed};
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0 + 1)
            return context_->failed ? Outcome::Failed : Outcome::Done;
        return Outcome::Stopped;
    }

    // Closing cancels what is pending; the context is freed only once WinHTTP
    // says it will call no more.
    void Close()
    {
        if (!handle_)
            return;
        WinHttpCloseHandle(handle_);
        handle_ = nullptr;
        if (WaitForSingleObject(context_->closed, kCloseWaitMs) == WAIT_OBJECT_0)
            delete context_;
        context_ = nullptr;
    }

private:
    HINTERNET handle_;
    RequestContext *context_;
    HANDLE stop_;
};

}  // namespace

// Manual-reset, so one stop is seen by every later wait of the download thread until StartDownload
// clears it.
WinHttpSseStreamClient::WinHttpSseStreamClient() : stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

WinHttpSseStreamClient::~WinHttpSseStreamClient()
{
    // The thread uses the stop event and this object, so it must be joined before the handle is
    // closed.
    StopDownload();
    if (stopEvent_)
        CloseHandle(static_cast<HANDLE>(stopEvent_));
}

// The previous thread must have been joined by StopDownload, even if its download ended by itself:
// assigning to a joinable std::thread ends the process. True means only that the thread started;
// later failures come as error reports.
bool WinHttpSseStreamClient::StartDownload(const speech::StreamRequest &request)
{
    if (!stopEvent_)
        return false;
    // Cleared before the thread exists; otherwise the stop left from the last download would end
    // this one at its first wait.
    ResetEvent(static_cast<HANDLE>(stopEvent_));
    try {
        // The request is captured by value, so the caller's copy may go while the download runs.
        thread_ = std::thread([this, request] { Download(request); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

// Blocks until Download has returned, so it must not be called from a report made on the download
// thread. Repeating it, or calling it with no download, is harmless.
void WinHttpSseStreamClient::StopDownload()
{
    if (stopEvent_)
        SetEvent(static_cast<HANDLE>(stopEvent_));
    if (thread_.joinable())
        thread_.join();
}

void WinHttpSseStreamClient::Download(const speech::StreamRequest &request)
{
    const std::wstring url = Widen(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer asks for a pointer into url instead of a copy. Those
    // parts are not zero-terminated, so host and path are built with their lengths.
    parts.dwSchemeLength = DWORD(-1);
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    if (url.empty() || !WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts)) {
        ReportError("Failed to parse URL");
        return;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    const std::wstring agent = Widen(speech::kUserAgent);
    Handle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session) {
        ReportError("Failed to open WinHTTP session");
        return;
    }
    Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) {
        ReportError("Failed to connect");
        return;
    }
    // A plain pointer, because the context may have to outlive this function. Until pending takes
    // it over, each early return deletes it by hand.
    auto *context = new RequestContext;
    if (!context->valid()) {
        delete context;
        ReportError("Failed to open request");
        return;
    }
    HINTERNET requestHandle =
        WinHttpOpenRequest(connection.get(), L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_REFRESH | (secure ? WINHTTP_FLAG_SECURE : 0));
    if (!requestHandle) {
        delete context;
        ReportError("Failed to open request");
        return;
    }
    DWORD_PTR contextValue = reinterpret_cast<DWORD_PTR>(context);
    if (WinHttpSetStatusCallback(requestHandle, OnRequestStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK ||
        !WinHttpSetOption(requestHandle, WINHTTP_OPTION_CONTEXT_VALUE, &contextValue, sizeof(contextValue))) {
        // No callback can come for a request that never started.
        WinHttpCloseHandle(requestHandle);
        delete context;
        ReportError("Failed to open request");
        return;
    }
    // Owns the request handle and the context from here on. It is declared after session and
    // connection, so on every return the request is closed before them.
    AsyncRequest pending(requestHandle, context, static_cast<HANDLE>(stopEvent_));

    // A stop is the caller's doing, not a fault to report.
    const auto fail = [&](Outcome outcome, const std::string &text) {
        if (outcome != Outcome::Stopped)
            ReportError(text);
    };

    for (const auto &[name, value] : speech::StreamRequestHeaders(request.token)) {
        const std::wstring header = Widen(name + ": " + value);
        // A header that is not text is not sent half-converted.
        if (header.empty() || !WinHttpAddRequestHeaders(pending.handle(), header.c_str(), DWORD(-1),
                                                        WINHTTP_ADDREQ_FLAG_ADD)) {
            fail(Outcome::Failed, "Failed to send request");
            return;
        }
    }
    // A request without a body is still a POST, sent with length 0.
    std::string body = request.hasBody ? speech::BuildTextRequestBody(request.text, request.sessionId) : std::string();
    Outcome outcome = pending.Await(WinHttpSendRequest(
        pending.handle(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body.empty() ? WINHTTP_NO_REQUEST_DATA : body.data(),
        DWORD(body.size()), DWORD(body.size()), contextValue));
    if (outcome != Outcome::Done) {
        fail(outcome, "Failed to send request");
        return;
    }
    outcome = pending.Await(WinHttpReceiveResponse(pending.handle(), nullptr));
    if (outcome != Outcome::Done) {
        fail(outcome, "Failed to receive response");
        return;
    }
    DWORD status = 0;
    DWORD size = sizeof(status);
    // The number flag makes WinHTTP write the status as a DWORD, so no header text has to be
    // parsed.
    if (!WinHttpQueryHeaders(pending.handle(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        fail(Outcome::Failed, "Failed to receive response");
        return;
    }
    if (!speech::IsSuccessStatus(int(status))) {
        fail(Outcome::Failed, speech::HttpStatusFailure(int(status)));
        return;
    }

    // Set only after a success status, so the earlier failures report an error without "connected"
    // or "disconnected".
    connected_ = true;
    ReportStatus("connected");
    // One reader takes all the chunks in order, as the ends of reads need not fall on line ends.
    speech::SseLineReader reader;
    // The buffer belongs to the context because a cancelled read may still write to it until the
    // handle has closed. The reference must not be used after pending.Close().
    std::vector<char> &chunk = pending.context()->buffer;
    // A timeout of 0 only polls, so a stop made while data was being reported ends the loop before
    // another query.
    while (WaitForSingleObject(static_cast<HANDLE>(stopEvent_), 0) != WAIT_OBJECT_0) {
        if (pending.Await(WinHttpQueryDataAvailable(pending.handle(), nullptr)) != Outcome::Done)
            break;
        // Zero bytes available is how WinHTTP marks the end of the response.
        const DWORD available = pending.context()->bytes;
        if (available == 0)
            break;
        // With 40000 bytes available, this reads 16384 and leaves the rest for the next rounds.
        const DWORD want = available < DWORD(chunk.size()) ? available : DWORD(chunk.size());
        if (pending.Await(WinHttpReadData(pending.handle(), chunk.data(), want, nullptr)) != Outcome::Done)
            break;
        const DWORD read = pending.context()->bytes;
        if (read == 0)
            break;
        // Only the first read bytes are fresh; the rest of the buffer may hold older data.
        reader.Feed(chunk.data(), read, [this](const std::string &payload) { ReportData(payload); });
    }
    // Closed before the report, so the request is already cancelled when the listener hears
    // "disconnected". The destructor's second Close then finds no handle and does nothing.
    pending.Close();
    connected_ = false;
    ReportStatus("disconnected");
}

}  // namespace runner
