#include "app/core/network/json_in_parts.h"

#include "app/core/utils/in_parts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <atomic>
#include <vector>

namespace app::json {

namespace {

constexpr qsizetype kPieceBytes = 512 * 1024;
// QJsonDocument refuses a text nested deeper than this.
constexpr size_t kMaxDepth = 1024;

struct Span {
    qsizetype open = -1;   // the '['
    qsizetype close = -1;  // the ']'
    qsizetype size() const { return close - open; }
};

// Index of the quote that ends the string whose contents start at `at`.
qsizetype stringEnd(const char *text, qsizetype at, qsizetype end)
{
    while (at < end) {
        const char c = text[at];
        if (c == '"')
            return at;
        at += c == '\\' ? 2 : 1;
    }
    return end;
}

// The longest array of `text`, with every closer matched to its opener; none when the
// brackets do not pair or nest deeper than QJsonDocument reads (the whole reading then
// fails too). The open brackets kept are bounded by that depth, whatever the text.
Span longestArray(QByteArrayView text)
{
    const qsizetype end = text.size();
    std::vector<qsizetype> open;  // positions; arrays as they are, objects negated minus one
    open.reserve(kMaxDepth);
    Span best;
    for (qsizetype at = 0; at < end; ++at) {
        switch (text[at]) {
        case '"':
            at = stringEnd(text.data(), at + 1, end);
            break;
        case '[':
        case '{':
            if (open.size() == kMaxDepth)
                return {};
            open.push_back(text[at] == '[' ? at : -at - 1);
            break;
        case ']':
        case '}':
            if (open.empty() || (open.back() >= 0) != (text[at] == ']'))
                return {};
            if (open.back() >= 0 && at - open.back() > best.size())
                best = {open.back(), at};
            open.pop_back();
            break;
        default:
            break;
        }
    }
    return open.empty() ? best : Span{};
}

// Where to cut the array between its elements: the commas nearest after even shares.
std::vector<qsizetype> cuts(QByteArrayView text, Span array, int pieces)
{
    std::vector<qsizetype> out;
    int depth = 0;
    qsizetype next = array.open + array.size() / pieces;
    for (qsizetype at = array.open + 1; at < array.close && int(out.size()) < pieces - 1; ++at) {
        switch (text[at]) {
        case '"':
            at = stringEnd(text.data(), at + 1, array.close);
            break;
        case '[':
        case '{':
            ++depth;
            break;
        case ']':
        case '}':
            --depth;
            break;
        case ',':
            if (depth == 0 && at >= next) {
                out.push_back(at);
                next = array.open + array.size() * qsizetype(out.size() + 1) / pieces;
            }
            break;
        default:
            break;
        }
    }
    return out;
}

// Puts `array` where the skeleton holds the string `marker`.
bool putBack(QJsonValue &value, const QString &marker, const QJsonArray &array)
{
    if (value.isString() && value.toString() == marker) {
        value = array;
        return true;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            QJsonValue member = it.value();
            if (putBack(member, marker, array)) {
                it.value() = member;
                value = object;
                return true;
            }
        }
    } else if (value.isArray()) {
        QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonValue element = list.at(i);
            if (putBack(element, marker, array)) {
                list.replace(i, element);
                value = list;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::optional<QJsonValue> decodeInParts(const QByteArray &body)
{
    // The text as the whole reading takes it: white space trimmed, an object or an array
    // (so a byte order mark or a scalar is refused there and left to it here).
    const QByteArrayView text = QByteArrayView(body).trimmed();
    // Too short for an array worth sharing: not scanned for one.
    if (text.size() < 2 * kPieceBytes || (!text.startsWith('{') && !text.startsWith('[')))
        return std::nullopt;
    const Span array = longestArray(text);
    if (array.open < 0 || array.size() < 2 * kPieceBytes)
        return std::nullopt;
    const int pieces = partsFor(array.size(), kPieceBytes);
    const std::vector<qsizetype> at = cuts(text, array, pieces);
    if (at.empty())
        return std::nullopt;
    std::vector<qsizetype> bounds{array.open};
    bounds.insert(bounds.end(), at.begin(), at.end());
    bounds.push_back(array.close);
    std::vector<QJsonArray> read(bounds.size() - 1);
    std::atomic<bool> readable = true;
    runInParts(int(read.size()), qsizetype(read.size()), [&](int piece, qsizetype, qsizetype) {
        // Each piece is its elements between brackets: "[a,b" + "]", "[c,d" + "]"...
        const qsizetype from = bounds[size_t(piece)];
        QByteArray part = text.sliced(from, bounds[size_t(piece) + 1] - from).toByteArray();
        part[0] = '[';
        part.append(']');
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(part, &error);
        // A piece without elements stands for an empty one between commas ("[1, ,2]").
        if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().isEmpty())
            readable = false;
        else
            read[size_t(piece)] = doc.array();
    });
    if (!readable)
        return std::nullopt;

    QJsonArray whole;
    for (const QJsonArray &piece : read) {
        for (const QJsonValue &element : piece)
            whole.append(element);
    }
    if (array.open == 0 && array.close == text.size() - 1)
        return QJsonValue(whole);
    const QString marker = QStringLiteral("\u0001pieces-%1").arg(QRandomGenerator::global()->generate64());
    QByteArray skeleton = text.first(array.open).toByteArray();
    skeleton += QJsonDocument(QJsonArray{marker}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    skeleton += text.sliced(array.close + 1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(skeleton, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonValue root = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    if (!putBack(root, marker, whole))
        return std::nullopt;
    return root;
}

}  // namespace app::json
