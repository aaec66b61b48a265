#include "app/core/services/sse/answer_payload.h"

#include <simdjson.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/core/services/sse/dialogue_sse_processor.h"
#include "app/core/services/sse/utf8_text.h"

namespace app {
namespace ondemand = simdjson::ondemand;

namespace {
struct Id {
    std::string bytes;
    QString text;
};
}  // namespace

struct AnswerPayloadReader::State {
    ondemand::parser parser;
    std::string padded;     // the payload followed by the padding the parser reads ahead into
    std::string unescaped;  // texts that hold escapes, unescaped
    Id messageId;
    Id sessionId;
};

AnswerPayloadReader::AnswerPayloadReader() : m_state(new State) {}
AnswerPayloadReader::~AnswerPayloadReader() { delete m_state; }

namespace {

enum Member { kEvent, kType, kContent, kMessageId, kSessionId, kMeta, kOther };

// Compared at a fixed length: no call per member.
template <size_t N>
bool is(std::string_view text, const char (&name)[N])
{
    return text.size() == N - 1 && std::memcmp(text.data(), name, N - 1) == 0;
}
template <size_t N>
bool is(const std::optional<std::string_view> &text, const char (&name)[N])
{
    return text && is(*text, name);
}

Member memberOf(std::string_view key)
{
    switch (key.size()) {
    case 4:
        if (is(key, "type")) return kType;
        if (is(key, "meta")) return kMeta;
        break;
    case 5:
        if (is(key, "event")) return kEvent;
        break;
    case 7:
        if (is(key, "content")) return kContent;
        break;
    case 9:
        if (is(key, "messageId")) return kMessageId;
        if (is(key, "sessionId")) return kSessionId;
        break;
    default:
        break;
    }
    return kOther;
}

// A value the rule does not read must still be valid JSON, as the general path requires.
bool validate(ondemand::value value, int depth)
{
    if (depth > 64) return false;
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    switch (type) {
    case ondemand::json_type::object: {
        ondemand::object o;
        if (value.get_object().get(o)) return false;
        for (auto field : o) {
            std::string_view key;
            ondemand::value v;
            if (field.unescaped_key().get(key) || field.value().get(v) || !validate(v, depth + 1)) return false;
        }
        return true;
    }
    case ondemand::json_type::array: {
        ondemand::array a;
        if (value.get_array().get(a)) return false;
        for (auto e : a) {
            ondemand::value element;
            if (e.get(element) || !validate(element, depth + 1)) return false;
        }
        return true;
    }
    case ondemand::json_type::string: {
        std::string_view s;
        return !value.get_string().get(s);
    }
    case ondemand::json_type::number: {
        ondemand::number n;
        return !value.get_number().get(n);
    }
    case ondemand::json_type::boolean: {
        bool b;
        return !value.get_bool().get(b);
    }
    case ondemand::json_type::null: {
        bool null = false;
        return !value.is_null().get(null) && null;
    }
    }
    return false;
}

// Where the text that starts at p ends: at its closing quote or its first escape. The parser
// has checked that the text is closed, and the padding covers reading a block past it.
const char *plainEnd(const char *p)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (;; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        if (hits) return p + __builtin_ctz(unsigned(hits));
    }
#else
    while (*p != '"' && *p != '\\') ++p;
    return p;
#endif
}

// A member name as written when it holds no escape, the usual case: read without a copy.
bool plainKey(ondemand::field &field, std::string_view &key)
{
    const char *begin = field.key().raw();
    const char *end = plainEnd(begin);
    if (*end == '\\') return false;
    key = std::string_view(begin, size_t(end - begin));
    return true;
}

// A text value: as written when it holds no escape (no copy), else unescaped into
// `unescaped`, which then holds every unescaped text of a payload of `length` bytes. As in
// Qt's JSON reading, a text without escapes loses a leading U+FEFF; one with escapes keeps it.
bool textOf(const ondemand::parser &parser, std::string &unescaped, size_t length, ondemand::value value,
            uint8_t *&scratch, std::string_view &text)
{
    ondemand::raw_json_string raw;
    if (value.get_raw_json_string().get(raw)) return false;
    const char *begin = raw.raw();
    const char *end = plainEnd(begin);
    if (*end == '"') {
        text = std::string_view(begin, size_t(end - begin));
        if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
        return true;
    }
    if (!scratch) {
        if (unescaped.size() < length + simdjson::SIMDJSON_PADDING) unescaped.resize(length + simdjson::SIMDJSON_PADDING);
        scratch = reinterpret_cast<uint8_t *>(unescaped.data());
    }
    return !parser.unescape(raw, scratch).get(text);
}

// Ids are short: compared eight bytes at a time inline rather than with a call each.
bool sameBytes(std::string_view a, const std::string &b)
{
    if (a.size() != b.size()) return false;
    const char *p = a.data(), *q = b.data();
    size_t n = a.size();
    for (; n >= 8; n -= 8, p += 8, q += 8) {
        uint64_t x, y;
        std::memcpy(&x, p, 8);
        std::memcpy(&y, q, 8);
        if (x != y) return false;
    }
    for (; n; --n) {
        if (*p++ != *q++) return false;
    }
    return true;
}

QString toQString(std::string_view s) { return utf8ToQString(QByteArrayView(s.data(), qsizetype(s.size()))); }

}  // namespace

AnswerPayloadReader::Outcome AnswerPayloadReader::read(QByteArrayView json, bool named, DialogueSSEEvent &out)
{
    if (json.isEmpty() || json.front() != '{') return Outcome::general;
    State &st = *m_state;
    const size_t length = size_t(json.size());
    if (st.padded.size() < length + simdjson::SIMDJSON_PADDING) st.padded.resize(length + simdjson::SIMDJSON_PADDING);
    std::memcpy(st.padded.data(), json.data(), length);
    std::memset(st.padded.data() + length, ' ', simdjson::SIMDJSON_PADDING);

    ondemand::document doc;
    if (st.parser.iterate(st.padded.data(), length, st.padded.size()).get(doc)) return Outcome::general;
    ondemand::object object;
    if (doc.get_object().get(object)) return Outcome::general;

    // Views into the payload or the unescaped texts; only what leaves becomes a QString.
    uint8_t *scratch = nullptr;  // set up by the first text that holds an escape
    std::optional<std::string_view> members[kMeta];
    for (auto member : object) {
        ondemand::field field;
        if (std::move(member).get(field)) return Outcome::general;
        std::string_view key;
        if (!plainKey(field, key) && field.unescaped_key().get(key)) return Outcome::general;
        const Member m = memberOf(key);
        if (m == kMeta) return Outcome::general;  // ids may live in it: the general path reads it
        if (m == kOther) {
            if (!validate(field.value(), 0)) return Outcome::general;
            continue;
        }
        // Only texts, each once: other forms and repeated members take the general path.
        std::string_view text;
        if (members[m] || !textOf(st.parser, st.unescaped, length, field.value(), scratch, text)) return Outcome::general;
        members[m] = text;
    }
    const char *trailing = nullptr;
    if (doc.current_location().get(trailing) != simdjson::OUT_OF_BOUNDS) return Outcome::general;  // text after the object

    const std::optional<std::string_view> &e = members[kEvent];
    const bool thinking = is(e, "agent_thinking");
    // Without an "event:" line the payload's own "event" names it, "message" when absent.
    if (!named && e && !thinking && !is(e, "message")) return Outcome::general;

    if (!members[kContent] || members[kContent]->empty()) return Outcome::none;
    const std::string_view raw = *members[kContent];
    bool marked = false;
    QString content = utf8ToQString(QByteArrayView(raw.data(), qsizetype(raw.size())), &marked);
    // Text without '&' or '\\' comes out of the cleaning as it went in: skip it.
    auto clean = [&] { return marked ? DialogueSSEProcessor::cleanText(content) : std::move(content); };
    // An answer's deltas repeat their ids: the text made for the last one is lent to the
    // event, and comes back with giveBack().
    auto id = [](const std::optional<std::string_view> &v, Id &last, std::optional<QString> &to) {
        if (!v) return;
        if (!sameBytes(*v, last.bytes) || last.text.isNull()) {
            last.bytes.assign(*v);
            last.text = toQString(*v);
            if (last.text.isNull()) last.text = QLatin1String("");
        }
        to = std::move(last.text);
    };
    if (thinking) {
        std::optional<QString> messageId;
        id(members[kMessageId], st.messageId, messageId);
        out = DialogueSSEEvent::agentThinking(clean(), std::move(messageId));
        return Outcome::event;
    }
    const bool image = (!e || is(e, "message")) && is(members[kType], "image");
    out.type = image ? DialogueSSEEventType::imageContent : DialogueSSEEventType::messageContent;
    out.data.value.emplace<QString>(image ? DialogueSSEProcessor::cleanImage(content) : clean());
    id(members[kMessageId], st.messageId, out.messageId);
    id(members[kSessionId], st.sessionId, out.sessionId);
    return Outcome::event;
}

void AnswerPayloadReader::giveBack(DialogueSSEEvent &event)
{
    // A moved-from text is null: only what was lent goes back.
    if (event.messageId && m_state->messageId.text.isNull()) m_state->messageId.text = std::move(*event.messageId);
    if (event.sessionId && m_state->sessionId.text.isNull()) m_state->sessionId.text = std::move(*event.sessionId);
}

}  // namespace app
