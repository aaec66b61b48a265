#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "app/core/network/http_transport.h"
#include "app/core/services/sse/stream_utf8_decoder.h"

namespace app {

enum class SoulForgeSSEEventType { start, title, option, question, answer, end, error };
QString typeName(SoulForgeSSEEventType type);

// One event of the avatar questionnaire stream: a piece of a step's scene description,
// an option, a question or its preset answer, or a start/end/error marker.
struct SoulForgeSSEEvent {
    SoulForgeSSEEventType type = SoulForgeSSEEventType::error;
    std::optional<QString> content;
    std::optional<QString> option;
    std::optional<qint64> questionId;
    std::optional<QString> error;

    SoulForgeSSEEvent() = default;
    explicit SoulForgeSSEEvent(SoulForgeSSEEventType t, std::optional<QString> c = {}) : type(t), content(std::move(c)) {}

    static SoulForgeSSEEvent start() { return SoulForgeSSEEvent(SoulForgeSSEEventType::start); }
    static SoulForgeSSEEvent end() { return SoulForgeSSEEvent(SoulForgeSSEEventType::end); }
    static SoulForgeSSEEvent title(QString c) { return SoulForgeSSEEvent(SoulForgeSSEEventType::title, std::move(c)); }
    static SoulForgeSSEEvent optionEvent(QString c, QString o)
    {
        SoulForgeSSEEvent e(SoulForgeSSEEventType::option, std::move(c));
        e.option = std::move(o);
        return e;
    }
    static SoulForgeSSEEvent question(QString c, qint64 id)
    {
        SoulForgeSSEEvent e(SoulForgeSSEEventType::question, std::move(c));
        e.questionId = id;
        return e;
    }
    static SoulForgeSSEEvent answer(QString c, qint64 id)
    {
        SoulForgeSSEEvent e(SoulForgeSSEEventType::answer, std::move(c));
        e.questionId = id;
        return e;
    }
    static SoulForgeSSEEvent errorEvent(QString m)
    {
        SoulForgeSSEEvent e(SoulForgeSSEEventType::error);
        e.error = std::move(m);
        return e;
    }

    bool operator==(const SoulForgeSSEEvent &) const = default;
};

// Reads one questionnaire response body. Output: event(e) per line that gives one,
// streamError(message) when the body fails, done() at the end of the body. Text is decoded
// across chunk boundaries, so a character split between two reads arrives whole.
// cancel() (or deleting the processor) stops reading the body.
class SoulForgeSSEProcessor : public QObject {
    Q_OBJECT
public:
    explicit SoulForgeSSEProcessor(QObject *parent = nullptr) : QObject(parent) {}
    ~SoulForgeSSEProcessor() override { cancel(); }

    // Reads a streamed response body (and starts it); the processor keeps the stream.
    void processStream(std::shared_ptr<ResponseStream> body);

    // The body pushed by hand.
    void addChunk(QByteArrayView bytes);
    void endOfBody();
    void failBody(const QString &message);
    void cancel();

    // The event of one line, if it gives one.
    static std::optional<SoulForgeSSEEvent> readLine(const QString &line);

Q_SIGNALS:
    void event(const app::SoulForgeSSEEvent &event);
    void streamError(const QString &message);
    void done();

private:
    void addText(const QString &text, bool last);

    StreamUtf8Decoder m_decoder;
    QString m_buffer;
    qsizetype m_scanned = 0;      // m_buffer[0, m_scanned) holds no line end
    bool m_skipLineFeed = false;  // the last chunk ended with a carriage return
    bool m_finished = false;
    std::shared_ptr<ResponseStream> m_body;
};

}  // namespace app
