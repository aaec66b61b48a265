#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "app/core/network/http_transport.h"
#include "app/core/services/sse/deletion_watch.h"
#include "app/core/services/sse/sse_error.h"
#include "app/core/services/sse/sse_event.h"
#include "app/core/services/sse/sse_parser.h"
#include "app/core/services/sse/stream_utf8_decoder.h"

namespace app {

// The event-stream pipeline of one response body.
class SSEProcessor {
public:
    virtual ~SSEProcessor() = default;
    virtual void close() = 0;
};

// Turns one response body into SSEEvent values: UTF-8 decoded across chunk boundaries,
// cut into lines, read by the line grammar. Output:
//   event(e)  each event in line order;
//   error(e)  the body failed (transport error, time-out); then the end-of-stream event and done();
//   done()    after the end-of-stream event: type complete, data {"type": "stream_complete"}, no name.
// A listener that is done with the stream calls close(): nothing is delivered after it and
// the body stops being read. A listener may delete the processor from any of its slots.
//
// The body arrives through process(stream), or is pushed by hand with begin() + addChunk(),
// endOfBody() and failBody().
class SSEProcessorImpl : public QObject, public SSEProcessor {
    Q_OBJECT
public:
    static std::unique_ptr<SSEProcessorImpl> create() { return std::make_unique<SSEProcessorImpl>(); }
    SSEProcessorImpl() = default;
    ~SSEProcessorImpl() override;

    // Claims the processor for a body pushed by hand; `cancelSource` (may be empty) stops
    // reading the body when the processor closes. Throws std::logic_error "SSE处理器已关闭"
    // when closed, and when it already serves a body.
    void begin(std::function<void()> cancelSource = {});

    // Takes a streamed response body; reading begins with start(), once the listener is
    // connected. The processor keeps the stream: closing or deleting it drops the connection.
    void process(std::shared_ptr<ResponseStream> body);
    void start();

    void addChunk(QByteArrayView bytes);
    void endOfBody();
    void failBody(const SSEError &error);

    void close() override;
    bool isClosed() const { return m_closed; }

    // Lets the one listener read the common answer payloads itself, straight from their
    // bytes, instead of receiving them as events; see SSEParser::Sink::message. Used only
    // while it is the sole listener of event().
    using MessageReader = std::function<SSEParser::Taken(QByteArrayView json, bool named)>;
    void setMessageReader(MessageReader reader) { m_messageReader = std::move(reader); }

    // How a failure of the transport is told to the error classifier: its kind and text,
    // with the words the classifier sorts by.
    static SSEError classify(const AppException &error);

Q_SIGNALS:
    void event(const app::SSEEvent &event);
    void error(const app::SSEError &error);
    void done();

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    class Output;
    // Reads decoded text; false when the listener closed or deleted the processor meanwhile.
    bool read(QByteArrayView utf8);
    bool readChunk(QByteArrayView bytes);
    void finishOutput();

    SSEParser m_parser;
    StreamUtf8Decoder m_decoder;
    QByteArray m_text;  // reused buffer of decoded text
    std::function<void()> m_cancelSource;
    MessageReader m_messageReader;
    bool m_readerNow = false;  // the reader serves this chunk
    bool m_reading = false;    // a chunk is being read: input from listeners waits in m_queued
    bool m_endQueued = false;
    QByteArray m_queued;
    std::atomic<int> m_eventListeners{0};
    std::shared_ptr<ResponseStream> m_body;
    bool m_started = false;
    bool m_closed = false;
    bool m_outputClosed = false;
    DeletionWatch m_watch;
};

}  // namespace app
