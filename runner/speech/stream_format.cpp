/*
 * Translates between the stream's text and the values the client and player use. Going out, it
 * builds the JSON body and the headers; coming back, SseLineReader cuts chunks into lines and
 * PercentDecode turns their payloads into bytes. The reader keeps the unfinished last line between
 * calls.
 */
#include "runner/speech/stream_format.h"

namespace speech {

namespace {

// Gives 12 for 'c' and 'C' alike; -1 marks a character that is no hex digit.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendJsonString(std::string &out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative and pass the
        // control character test below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

}  // namespace

std::vector<std::uint8_t> PercentDecode(std::string_view payload)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(payload.size());
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // Both digits must lie inside the payload: in "%41" 0 + 2 < 3 holds, while "%4" is copied
        // as two plain bytes.
        if (payload[i] == '%' && i + 2 < payload.size()) {
            const int high = HexValue(payload[i + 1]);
            const int low = HexValue(payload[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(static_cast<std::uint8_t>(payload[i]));
    }
    return bytes;
}

std::string BuildTextRequestBody(std::string_view text, std::string_view sessionId)
{
    std::string body = "{\"text\":";
    AppendJsonString(body, text);
    body += ",\"sessionId\":";
    AppendJsonString(body, sessionId);
    body += ",\"stream\":true}";
    return body;
}

std::vector<std::pair<std::string, std::string>> StreamRequestHeaders(std::string_view token)
{
    return {
        {"Authorization", "Bearer " + std::string(token)},
        {"Content-Type", "application/json"},
        {"Accept", "text/event-stream"},
        {"Cache-Control", "no-cache"},
        {"Connection", "keep-alive"},
    };
}

std::string HttpStatusFailure(int status)
{
    return "Failed to receive speech stream (HTTP " + std::to_string(status) + ")";
}

void SseLineReader::Feed(const char *bytes, std::size_t count, const PayloadHandler &onPayload)
{
    // What earlier feeds left behind holds no LF, so the search starts at the new bytes.
    const std::size_t scanFrom = buffer_.size();
    buffer_.append(bytes, count);
    // Lines are cut from the front once per feed, so a long line costs linear time.
    std::size_t lineStart = 0;
    std::size_t newline = buffer_.find('\n', scanFrom);
    while (newline != std::string::npos) {
        // The view points into buffer_, so the handler must not feed or reset this reader.
        HandleLine(std::string_view(buffer_).substr(lineStart, newline - lineStart), onPayload);
        lineStart = newline + 1;
        newline = buffer_.find('\n', lineStart);
    }
    // Keeps the unfinished tail: after "data:a", LF, "dat", lineStart is 7 and "dat" waits for the
    // next feed.
    buffer_.erase(0, lineStart);
}

void SseLineReader::HandleLine(std::string_view line, const PayloadHandler &onPayload)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() < 5 || line.substr(0, 5) != "data:")
        return;
    std::string_view payload = line.substr(5);
    // A payload of blanks alone has no such character and is handed on with its blanks.
    const std::size_t first = payload.find_first_not_of(" \t");
    if (first != std::string_view::npos)
        payload.remove_prefix(first);
    if (onPayload)
        onPayload(std::string(payload));
}

}  // namespace speech
