#include "app/core/services/sse/sse_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace app {
namespace {

// Length of the white-space character that starts at p[i] (0 when there is none). Covers
// ASCII white space and the Unicode space characters, as text trimming does.
int spaceAt(const unsigned char *p, qsizetype n, qsizetype i)
{
    const unsigned char b = p[i];
    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
    if (b < 0xC2) return 0;
    const qsizetype left = n - i;
    if (b == 0xC2 && left >= 2 && (p[i + 1] == 0x85 || p[i + 1] == 0xA0)) return 2;
    if (left < 3) return 0;
    const unsigned char c = p[i + 1], d = p[i + 2];
    if (b == 0xE1 && c == 0x9A && d == 0x80) return 3;                                        // U+1680
    if (b == 0xE2 && c == 0x80 && (d <= 0x8A || d == 0xA8 || d == 0xA9 || d == 0xAF)) return 3;  // U+2000..
    if (b == 0xE2 && c == 0x81 && d == 0x9F) return 3;                                        // U+205F
    if (b == 0xE3 && c == 0x80 && d == 0x80) return 3;                                        // U+3000
    if (b == 0xEF && c == 0xBB && d == 0xBF) return 3;                                        // U+FEFF
    return 0;
}

// Length of the white-space character that ends just before p[end].
int spaceBefore(const unsigned char *p, qsizetype start, qsizetype end)
{
    for (int len = 1; len <= 3; ++len) {
        const qsizetype i = end - len;
        if (i < start) break;
        if ((p[i] & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        return spaceAt(p, end, i) == len ? len : 0;
    }
    return 0;
}

QByteArrayView trimmed(QByteArrayView s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    qsizetype a = 0, b = s.size();
    while (a < b) {
        const int k = spaceAt(p, b, a);
        if (!k) break;
        a += k;
    }
    while (b > a) {
        const int k = spaceBefore(p, a, b);
        if (!k) break;
        b -= k;
    }
    return s.sliced(a, b - a);
}

QByteArrayView skipSpace(QByteArrayView s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    qsizetype a = 0;
    while (a < s.size()) {
        const int k = spaceAt(p, s.size(), a);
        if (!k) break;
        a += k;
    }
    return s.sliced(a);
}

// A field name compared at its fixed length, without a call per line.
template <size_t N>
bool startsWith(QByteArrayView line, const char (&field)[N])
{
    return size_t(line.size()) >= N - 1 && std::memcmp(line.data(), field, N - 1) == 0;
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The payload ends at the first carriage return, U+2028 or U+2029 inside it.
QByteArrayView cutAtLineBreak(QByteArrayView s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const qsizetype n = s.size();
    auto breakAt = [&](qsizetype i) {
        return p[i] == '\r' || (p[i] == 0xE2 && i + 2 < n && p[i + 1] == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9));
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, looking for both bytes that can start a break at once.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i e2 = _mm_set1_epi8(char(0xE2));
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        for (unsigned hits = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, e2))));
             hits; hits &= hits - 1) {
            const qsizetype at = i + __builtin_ctz(hits);
            if (breakAt(at)) return s.first(at);
        }
    }
#endif
    for (; i < n; ++i) {
        if (breakAt(i)) return s.first(i);
    }
    return s;
}

QString text(QByteArrayView utf8) { return QString::fromUtf8(utf8.data(), utf8.size()); }

// The payload, decoded as JSON at most once.
class Payload {
public:
    explicit Payload(QByteArrayView bytes) : m_bytes(bytes) {}

    QByteArrayView bytes() const { return m_bytes; }
    QString text() const { return app::text(m_bytes); }

    // Whether the payload is JSON; the value is then in value().
    bool decode()
    {
        if (m_decoded) return m_isJson;
        m_decoded = true;
        const char first = m_bytes.isEmpty() ? 0 : m_bytes.front();
        QJsonParseError err;
        if (first == '{' || first == '[') {
            const QJsonDocument doc =
                QJsonDocument::fromJson(QByteArray::fromRawData(m_bytes.data(), m_bytes.size()), &err);
            if (err.error == QJsonParseError::NoError) {
                m_value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
                m_isJson = true;
            }
            return m_isJson;
        }
        // A scalar (text, number, true, false, null): read it as the one element of an array.
        QByteArray wrapped;
        wrapped.reserve(m_bytes.size() + 2);
        wrapped.append('[').append(m_bytes.data(), m_bytes.size()).append(']');
        const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &err);
        if (err.error == QJsonParseError::NoError && doc.array().size() == 1) {
            m_value = doc.array().at(0);
            m_isJson = true;
        }
        return m_isJson;
    }

    const QJsonValue &value() const { return m_value; }

    // The payload decoded as JSON, or its text when it is not JSON.
    SSEData decodedOrText()
    {
        if (decode()) return SSEData(m_value);
        return SSEData(text());
    }

private:
    QByteArrayView m_bytes;
    bool m_decoded = false;
    bool m_isJson = false;
    QJsonValue m_value;
};

// The name under which a payload without an "event:" line is dispatched; none when the
// payload names none. An empty name is still a name.
std::optional<QString> embeddedName(Payload &payload)
{
    const QByteArrayView b = payload.bytes();
    static const QByteArray key = QByteArrayLiteral("\"event\"");
    // Without the quoted member name (nor an escape that could spell it) neither reading
    // below can find a name; most payloads end here without being decoded.
    if (!b.contains(QByteArrayView(key)) && !b.contains(QByteArrayView("\\u"))) return std::nullopt;
    if (payload.decode()) {
        if (!payload.value().isObject()) {
            // JSON but no object: fall through to the textual search below.
        } else {
            return jsonTextForm(payload.value().toObject().value(QLatin1String("event")));
        }
    }
    qsizetype from = 0;
    while (true) {
        const qsizetype at = b.indexOf(QByteArrayView(key), from);
        if (at < 0) return std::nullopt;
        from = at + key.size();
        QByteArrayView rest = skipSpace(b.sliced(from));
        if (rest.isEmpty() || rest.front() != ':') continue;
        rest = skipSpace(rest.sliced(1));
        if (rest.isEmpty() || rest.front() != '"') continue;
        rest = rest.sliced(1);
        const qsizetype close = rest.indexOf('"');
        if (close < 0) continue;
        return text(rest.first(close));
    }
}

}  // namespace

namespace {
struct Collector final : SSEParser::Sink {
    SSEParseResult &out;
    explicit Collector(SSEParseResult &o) : out(o) {}
    bool event(SSEEvent &&e) override
    {
        out.events.append(std::move(e));
        return true;
    }
};
}  // namespace

bool SSEParser::read(QByteArrayView utf8, Sink &sink)
{
    // Lines that end inside the chunk are read from it in place; only an unfinished
    // line is kept, and joined with what came before it.
    const char *d = utf8.data();
    const qsizetype n = utf8.size();
    qsizetype lineStart = 0;
    if (!m_buffer.empty()) {
        const void *hit = n ? std::memchr(d, '\n', size_t(n)) : nullptr;
        if (!hit) {
            if (n) m_buffer.append(d, size_t(n));
            return true;
        }
        const qsizetype end = static_cast<const char *>(hit) - d;
        m_buffer.append(d, size_t(end));
        if (!readLine(QByteArrayView(m_buffer.data(), qsizetype(m_buffer.size())), sink)) return false;
        m_buffer.clear();  // keeps its capacity for the next line
        lineStart = end + 1;
    }
    while (lineStart < n) {
        const void *hit = std::memchr(d + lineStart, '\n', size_t(n - lineStart));
        if (!hit) break;
        const qsizetype end = static_cast<const char *>(hit) - d;
        if (!readLine(QByteArrayView(d + lineStart, end - lineStart), sink)) return false;
        lineStart = end + 1;
    }
    if (lineStart < n) m_buffer.append(d + lineStart, size_t(n - lineStart));
    return true;
}

bool SSEParser::finish(Sink &sink)
{
    if (m_buffer.empty()) return true;
    const std::string line = std::exchange(m_buffer, std::string());
    return readLine(QByteArrayView(line.data(), qsizetype(line.size())), sink);
}

SSEParseResult SSEParser::parseChunk(QByteArrayView utf8)
{
    SSEParseResult out;
    Collector c(out);
    read(utf8, c);
    return out;
}

SSEParseResult SSEParser::finish()
{
    SSEParseResult out;
    Collector c(out);
    finish(c);
    return out;
}

void SSEParser::readLine(QByteArrayView line, SSEParseResult &out)
{
    Collector c(out);
    readLine(line, c);
}

bool SSEParser::readLine(QByteArrayView line, Sink &sink)
{
    const QByteArrayView t = trimmed(line);
    if (t.isEmpty() || t.front() == ':') return true;
    if (startsWith(t, "event:")) {
        const QByteArrayView rest = skipSpace(t.sliced(6));
        qsizetype len = 0;
        while (len < rest.size() && isNameChar(rest[len])) ++len;
        if (len == 0) return true;
        m_pendingName = QString::fromLatin1(rest.data(), len);
        if (m_pendingName == QLatin1String("start")) return sink.event(SSEEvent::start());
        return true;
    }
    if (startsWith(t, "data:")) {
        const QByteArrayView payload = cutAtLineBreak(skipSpace(t.sliced(5)));
        const QString name = std::exchange(m_pendingName, QString());
        if (!payload.isEmpty()) return dispatchData(payload, name, sink);
        return true;
    }
    if (t.front() == '{') return true;
    if (t == "<START_OF_MESSAGE>") return sink.event(SSEEvent::start());
    if (t == "<END_OF_MESSAGE>")
        return sink.event(SSEEvent::complete(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}}));
    return sink.event(SSEEvent::message(text(t)));
}

bool SSEParser::dispatchData(QByteArrayView bytes, const QString &pendingName, Sink &sink)
{
    const bool named = pendingName == QLatin1String("message") || pendingName == QLatin1String("agent_thinking");
    if (named || pendingName.isEmpty()) {
        // The common answer payload may be read straight into what its listener makes of it.
        const Taken taken = sink.message(bytes, named);
        if (taken != Taken::no) return taken == Taken::yes;
    }
    Payload payload(bytes);
    QString name = pendingName;
    if (name.isEmpty()) name = embeddedName(payload).value_or(QStringLiteral("message"));

    struct Rule {
        QString name;
        SSEEventType type;
        QString eventName;
        bool decode;  // "decoded or text" rather than the payload text
    };
    static const Rule rules[] = {
        {QStringLiteral("message"), SSEEventType::message, QStringLiteral("message"), true},
        {QStringLiteral("message_chunk"), SSEEventType::messageChunk, QStringLiteral("message_chunk"), false},
        {QStringLiteral("connected"), SSEEventType::connected, QStringLiteral("connected"), true},
        {QStringLiteral("agent_thinking"), SSEEventType::message, QStringLiteral("message"), true},
        {QStringLiteral("complete"), SSEEventType::complete, QStringLiteral("complete"), true},
        {QStringLiteral("mcp"), SSEEventType::mcp, QStringLiteral("mcp"), false},
        {QStringLiteral("status"), SSEEventType::status, QStringLiteral("status"), false},
        {QStringLiteral("message_start"), SSEEventType::messageStart, QStringLiteral("message_start"), false},
        {QStringLiteral("message_complete"), SSEEventType::messageComplete, QStringLiteral("message_complete"), false},
        {QStringLiteral("heartbeat"), SSEEventType::heartbeat, QStringLiteral("heartbeat"), false},
        {QStringLiteral("agent-daily-limit-reached"), SSEEventType::agentDailyLimitReached,
         QStringLiteral("agent-daily-limit-reached"), false},
    };
    for (const Rule &r : rules) {
        if (name != r.name) continue;
        SSEData data = r.decode ? payload.decodedOrText() : SSEData(payload.text());
        return sink.event({r.type, std::move(data), r.eventName});
    }
    const bool call = name == QLatin1String("tool_call");
    if (call || name == QLatin1String("tool_output")) {
        // A payload that is no object, or an unreadable record, is dropped without a word.
        if (!payload.decode() || !payload.value().isObject()) return true;
        // 1.0 parses to the same value as 1, but a sequence number must be written as an integer.
        if (!jsonMemberWrittenAsInteger(payload.bytes(), QLatin1String("sequenceNumber"))) return true;
        const QJsonObject json = payload.value().toObject();
        if (call) {
            if (auto d = ToolCallEventData::fromJson(json)) return sink.event({SSEEventType::toolCall, *d, name});
        } else {
            if (auto d = ToolOutputEventData::fromJson(json)) return sink.event({SSEEventType::toolOutput, *d, name});
        }
        return true;
    }
    return sink.event({SSEEventType::unknown, SSEData(payload.text()), name});
}

}  // namespace app
