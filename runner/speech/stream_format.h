#pragma once
// The text-to-voice stream's wire format, shared by every client and the player.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace speech {

inline constexpr const char *kUserAgent = "MireloAudio/1.0";

// "%41" becomes 0x41; a "%" not followed by two hex digits stays itself; "+" stays "+".
std::vector<std::uint8_t> PercentDecode(std::string_view payload);

// {"text":"...","sessionId":"...","stream":true}, compact; bytes other than the
// quotation mark, reverse solidus and control characters are copied unchanged.
std::string BuildTextRequestBody(std::string_view text, std::string_view sessionId);

// The request headers after the user agent, in sending order.
std::vector<std::pair<std::string, std::string>> StreamRequestHeaders(std::string_view token);

// The failure text for an answer that is not 2xx; nothing of its body plays.
std::string HttpStatusFailure(int status);
inline bool IsSuccessStatus(int status) { return status >= 200 && status <= 299; }

// Splits an event stream into lines as bytes arrive and hands on each "data:"
// payload. A line is delivered only once its LF has arrived.
class SseLineReader {
public:
    using PayloadHandler = std::function<void(const std::string &)>;

    void Feed(const char *bytes, std::size_t count, const PayloadHandler &onPayload);
    void Reset() { buffer_.clear(); }

private:
    static void HandleLine(std::string_view line, const PayloadHandler &onPayload);

    std::string buffer_;
};

}  // namespace speech
