/*
 * Cuts a response body into lines and turns each line that starts with "data:" into at most one
 * event. Bytes from the stream go through addChunk and the decoder into addText, which gathers
 * whole lines and hands them to readLine. m_finished is set by the end, a failure or cancel() and
 * is not reset, so one processor serves one body. Slots may cancel or delete the processor while
 * it is emitting, which is why a QPointer to it is tested after signals.
 */
#include "app/core/services/sse/soul_forge_sse.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>

#include "app/core/services/sse/html_entities.h"
#include "app/core/services/sse/sse_event.h"

namespace app {

QString typeName(SoulForgeSSEEventType type)
{
    // Indexed by the enum's value, so the order must match the declaration of
    // SoulForgeSSEEventType.
    static const char *const names[] = {"start", "title", "option", "question", "answer", "end", "error"};
    return QStringLiteral("SoulForgeSSEEventType.") + QLatin1String(names[static_cast<int>(type)]);
}

namespace {

// An absent or null member gives none. A member of another type throws, which readLine turns into
// an error event.
std::optional<QString> textMember(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) throw std::runtime_error(std::string("type '") + key + "' is not a String");
    return v.toString();
}

}  // namespace

std::optional<SoulForgeSSEEvent> SoulForgeSSEProcessor::readLine(const QString &line)
{
    if (!line.startsWith(QLatin1String("data:"))) return std::nullopt;
    try {
        // One space after the colon belongs to the prefix and is dropped, so "data: {}" and
        // "data:{}" give the same payload.
        const QString payload = line.mid(line.startsWith(QLatin1String("data: ")) ? 6 : 5);
        const QByteArray json = payload.toUtf8();
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
        if (err.error != QJsonParseError::NoError) throw std::runtime_error("FormatException: " + err.errorString().toStdString());
        if (!doc.isObject()) throw std::runtime_error("the payload is not a JSON object");
        const QJsonObject o = doc.object();
        // The members are checked before the type is looked at, so an "option" that is a number
        // makes even a title line an error event.
        const auto type = textMember(o, "type");
        const auto content = textMember(o, "content");
        const auto option = textMember(o, "option");
        std::optional<qint64> questionId;
        const QJsonValue q = o.value(QLatin1String("questionId"));
        if (!q.isUndefined() && !q.isNull()) {
            // The parsed value and the raw payload bytes must both pass, which is why json is kept
            // beside the document.
            if (!jsonIsInteger(q) || !jsonMemberWrittenAsInteger(json, QLatin1String("questionId"))) throw std::runtime_error("type 'questionId' is not an int");
            questionId = q.toInteger();
        }
        if (!type) return std::nullopt;
        if (*type == QLatin1String("action")) {
            if (content == QLatin1String("start")) return SoulForgeSSEEvent::start();
            if (content == QLatin1String("end")) return SoulForgeSSEEvent::end();
            if (content && content->startsWith(QLatin1String("error"))) {
                // "error: busy" gives the message "busy". Other content that starts with "error"
                // gives an error event with an empty message.
                if (content->startsWith(QLatin1String("error:"))) return SoulForgeSSEEvent::errorEvent(content->mid(6).trimmed());
                return SoulForgeSSEEvent::errorEvent(QString());
            }
            return std::nullopt;
        }
        if (!content) return std::nullopt;
        if (*type == QLatin1String("title")) return SoulForgeSSEEvent::title(decodeHtmlEntities(*content));
        // A line that lacks its companion member falls through to the last return and gives no
        // event. Only the content has its references decoded; the option is passed on as received.
        if (*type == QLatin1String("option") && option)
            return SoulForgeSSEEvent::optionEvent(decodeHtmlEntities(*content), *option);
        if (*type == QLatin1String("question") && questionId)
            return SoulForgeSSEEvent::question(decodeHtmlEntities(*content), *questionId);
        if (*type == QLatin1String("answer") && questionId)
            return SoulForgeSSEEvent::answer(decodeHtmlEntities(*content), *questionId);
        return std::nullopt;
    } catch (const std::exception &e) {
        // A bad line does not end the stream: the exception stays here, and addText goes on with
        // the next line after emitting this event.
        return SoulForgeSSEEvent::errorEvent(QStringLiteral("Failed to parse Soul Forge SSE line: ") + line
                                             + QStringLiteral(", error: ") + QString::fromUtf8(e.what()));
    }
}

void SoulForgeSSEProcessor::addText(const QString &text, bool last)
{
    m_buffer += text;
    QPointer<SoulForgeSSEProcessor> self(this);
    qsizetype start = 0;
    if (m_skipLineFeed && !m_buffer.isEmpty()) {
        // The previous text ended in '\r', so a '\n' in front is the second half of that line end
        // and would otherwise count as an empty line. Empty text leaves the flag set for the next
        // call.
        if (m_buffer.front() == QLatin1Char('\n')) start = 1;
        m_skipLineFeed = false;
    }
    const qsizetype n = m_buffer.size();
    QList<QString> lines;
    // What was scanned before holds no line end: a long line is not scanned again per chunk.
    for (qsizetype i = qMax(start, m_scanned); i < n; ++i) {
        const QChar c = m_buffer[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        lines << m_buffer.mid(start, i - start);
        if (c == QLatin1Char('\r')) {
            // "a\r\nb" gives the line "a" and start moves to 3, past both characters.
            if (i + 1 < n && m_buffer[i + 1] == QLatin1Char('\n')) ++i;
            else if (i + 1 == n) m_skipLineFeed = true;  // its line feed may come with the next chunk
        }
        start = i + 1;
    }
    m_buffer.remove(0, start);
    // At the end of the body a rest without a line end still counts as a line.
    if (last && !m_buffer.isEmpty()) lines << std::exchange(m_buffer, QString());
    m_scanned = m_buffer.size();
    // The lines are collected and the buffer is settled before the first signal, so no member
    // needs updating after a slot has run. Of the two tests after the signal, self comes first
    // because m_finished must not be read once the object is deleted.
    for (const QString &line : std::as_const(lines)) {
        if (line.trimmed().isEmpty()) continue;
        if (auto e = readLine(line)) {
            Q_EMIT event(*e);
            if (!self || m_finished) return;
        }
    }
}

void SoulForgeSSEProcessor::addChunk(QByteArrayView bytes)
{
    if (m_finished) return;
    addText(m_decoder.addBytes(bytes), false);
}

void SoulForgeSSEProcessor::endOfBody()
{
    if (m_finished) return;
    QPointer<SoulForgeSSEProcessor> self(this);
    addText(m_decoder.flush(), true);
    // The last line's listener may have cancelled or deleted the processor; done() is then not
    // sent.
    if (!self || m_finished) return;
    m_finished = true;
    Q_EMIT done();
}

void SoulForgeSSEProcessor::failBody(const QString &message)
{
    if (m_finished) return;
    // Set before the signals, so that chunks or a second end arriving from inside a slot are
    // ignored. A partial line still in the buffer is dropped.
    m_finished = true;
    m_decoder.close();
    QPointer<SoulForgeSSEProcessor> self(this);
    Q_EMIT streamError(message);
    if (self) Q_EMIT done();
}

void SoulForgeSSEProcessor::cancel()
{
    // Emits nothing itself and may be called repeatedly, as the exchange leaves m_body empty.
    // Disconnecting comes before body->cancel(), so that whatever the stream emits while stopping
    // does not reach this object, which may be in its destructor.
    m_finished = true;
    m_decoder.close();
    if (auto body = std::exchange(m_body, nullptr)) {
        body->disconnect(this);
        body->cancel();
        // Safe inside the stream's own signals: the last reference deletes it later.
    }
}

void SoulForgeSSEProcessor::processStream(std::shared_ptr<ResponseStream> body)
{
    // The body must not be null. It is stored and connected before start(), so signals sent from
    // within start() are not lost.
    m_body = body;
    connect(body.get(), &ResponseStream::chunk, this, [this](const QByteArray &b) { addChunk(b); });
    connect(body.get(), &ResponseStream::error, this, [this](const AppException &e) { failBody(e.message()); });
    connect(body.get(), &ResponseStream::done, this, [this] { endOfBody(); });
    body->start();
}

}  // namespace app
