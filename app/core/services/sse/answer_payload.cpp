#include "app/core/services/sse/answer_payload.h"

#include <simdjson.h>

#include <cstring>

#include "app/core/services/sse/dialogue_sse_processor.h"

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
    std::string padded;  // the payload followed by the padding the parser reads ahead into
    Id messageId;
    Id sessionId;
};

AnswerPayloadReader::AnswerPayloadReader() : m_state(new State) {}
AnswerPayloadReader::~AnswerPayloadReader() { delete m_state; }

namespace {

enum Member { kEvent, kType, kContent, kMessageId, kSessionId, kMeta, kOther };

Member memberOf(std::string_view key)
{
    switch (key.size()) {
    case 4:
        if (key == "type") return kType;
        if (key == "meta") return kMeta;
        break;
    case 5:
        if (key == "event") return kEvent;
        break;
    case 7:
        if (key == "content") return kContent;
        break;
    case 9:
        if (key == "messageId") return kMessageId;
        if (key == "sessionId") return kSessionId;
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

// A member name as written when it holds no escape, the usual case: read without a copy.
bool plainKey(ondemand::field &field, std::string_view &key)
{
    const char *begin = field.key().raw();
    const char *end = begin;
    while (*end != '"' && *end != '\\') ++end;  // the parser has checked that the name is closed
    if (*end == '\\') return false;
    key = std::string_view(begin, size_t(end - begin));
    return true;
}

QString fromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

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

    // Views into the parser's own buffer; only what leaves becomes a QString.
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
        if (members[m] || field.value().get_string().get(text)) return Outcome::general;
        members[m] = text;
    }
    const char *trailing = nullptr;
    if (doc.current_location().get(trailing) != simdjson::OUT_OF_BOUNDS) return Outcome::general;  // text after the object

    const std::optional<std::string_view> &e = members[kEvent];
    const bool thinking = e == "agent_thinking";
    // Without an "event:" line the payload's own "event" names it, "message" when absent.
    if (!named && e && !thinking && *e != "message") return Outcome::general;

    if (!members[kContent] || members[kContent]->empty()) return Outcome::none;
    const std::string_view raw = *members[kContent];
    const QString content = fromUtf8(raw);
    // Text without '&' or '\\' comes out of the cleaning as it went in: skip it.
    const bool plain = raw.find_first_of("&\\") == std::string_view::npos;
    auto clean = [&] { return plain ? content : DialogueSSEProcessor::cleanText(content); };
    // An answer's deltas repeat their ids: the text made for the last one is shared.
    auto id = [](const std::optional<std::string_view> &v, Id &last) -> std::optional<QString> {
        if (!v) return std::nullopt;
        if (*v != last.bytes || last.text.isNull()) {
            last.bytes.assign(*v);
            last.text = fromUtf8(*v);
            if (last.text.isNull()) last.text = QLatin1String("");
        }
        return last.text;
    };
    if (thinking) {
        out = DialogueSSEEvent::agentThinking(clean(), id(members[kMessageId], st.messageId));
        return Outcome::event;
    }
    const bool image = (!e || *e == "message") && members[kType] == "image";
    out.type = image ? DialogueSSEEventType::imageContent : DialogueSSEEventType::messageContent;
    out.data = image ? DialogueSSEProcessor::cleanImage(content) : clean();
    out.messageId = id(members[kMessageId], st.messageId);
    out.sessionId = id(members[kSessionId], st.sessionId);
    return Outcome::event;
}

}  // namespace app
