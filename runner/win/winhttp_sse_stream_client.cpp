#include "runner/win/winhttp_sse_stream_client.h"

#include "runner/speech/stream_format.h"

#include <windows.h>
#include <winhttp.h>

#include <string>
#include <vector>

namespace runner {

namespace {

std::wstring Widen(const std::string &text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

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

}  // namespace

WinHttpSseStreamClient::~WinHttpSseStreamClient()
{
    StopDownload();
}

bool WinHttpSseStreamClient::StartDownload(const speech::StreamRequest &request)
{
    {
        std::lock_guard guard(lock_);
        stopRequested_ = false;
    }
    try {
        thread_ = std::thread([this, request] { Download(request); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void WinHttpSseStreamClient::StopDownload()
{
    {
        std::lock_guard guard(lock_);
        stopRequested_ = true;
    }
    // Closing the request handle makes a blocked send or read return at once.
    CloseRequest();
    if (thread_.joinable())
        thread_.join();
}

bool WinHttpSseStreamClient::PublishRequest(void *request)
{
    std::lock_guard guard(lock_);
    if (stopRequested_) {
        WinHttpCloseHandle(request);
        return false;
    }
    request_ = request;
    return true;
}

void WinHttpSseStreamClient::CloseRequest()
{
    std::lock_guard guard(lock_);
    if (request_)
        WinHttpCloseHandle(request_);
    request_ = nullptr;
}

void WinHttpSseStreamClient::Download(const speech::StreamRequest &request)
{
    const std::wstring url = Widen(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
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
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        ReportError("Failed to open WinHTTP session");
        return;
    }
    Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) {
        ReportError("Failed to connect");
        return;
    }
    HINTERNET requestHandle =
        WinHttpOpenRequest(connection.get(), L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_REFRESH | (secure ? WINHTTP_FLAG_SECURE : 0));
    if (!requestHandle) {
        ReportError("Failed to open request");
        return;
    }
    if (!PublishRequest(requestHandle))
        return;

    // From here on a stop may close the handle under us: every failure after a
    // stop request is the stop, not a fault to report.
    const auto stopped = [this] {
        std::lock_guard guard(lock_);
        return stopRequested_;
    };
    const auto fail = [&](const char *text) {
        if (!stopped())
            ReportError(text);
        CloseRequest();
    };

    for (const auto &[name, value] : speech::StreamRequestHeaders(request.token)) {
        const std::wstring header = Widen(name + ": " + value);
        WinHttpAddRequestHeaders(requestHandle, header.c_str(), DWORD(-1), WINHTTP_ADDREQ_FLAG_ADD);
    }
    std::string body = request.hasBody ? speech::BuildTextRequestBody(request.text, request.sessionId) : std::string();
    if (!WinHttpSendRequest(requestHandle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body.empty() ? WINHTTP_NO_REQUEST_DATA : body.data(),
                            DWORD(body.size()), DWORD(body.size()), 0)) {
        fail("Failed to send request");
        return;
    }
    if (!WinHttpReceiveResponse(requestHandle, nullptr)) {
        fail("Failed to receive response");
        return;
    }
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(requestHandle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        fail("Failed to receive response");
        return;
    }
    if (!speech::IsSuccessStatus(int(status))) {
        fail(speech::HttpStatusFailure(int(status)).c_str());
        return;
    }

    connected_ = true;
    ReportStatus("connected");
    speech::SseLineReader reader;
    std::vector<char> chunk;
    while (!stopped()) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(requestHandle, &available) || available == 0)
            break;
        chunk.resize(available);
        DWORD read = 0;
        if (!WinHttpReadData(requestHandle, chunk.data(), available, &read) || read == 0)
            break;
        reader.Feed(chunk.data(), read, [this](const std::string &payload) { ReportData(payload); });
    }
    CloseRequest();
    connected_ = false;
    ReportStatus("disconnected");
}

}  // namespace runner
