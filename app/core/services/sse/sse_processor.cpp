#include "app/core/services/sse/sse_processor.h"

#include <QPointer>

#include <stdexcept>

namespace app {

SSEProcessorImpl::~SSEProcessorImpl()
{
    if (!m_closed) close();
}

void SSEProcessorImpl::begin(std::function<void()> cancelSource)
{
    if (m_closed) throw std::logic_error("SSE处理器已关闭");
    if (m_started) throw std::logic_error("SSE处理器已在处理数据流");
    m_started = true;
    m_cancelSource = std::move(cancelSource);
}

bool SSEProcessorImpl::deliver(const QList<SSEEvent> &events)
{
    QPointer<SSEProcessorImpl> self(this);
    for (const SSEEvent &e : events) {
        if (m_closed || m_outputClosed) return false;
        Q_EMIT event(e);
        if (!self) return false;
    }
    return !m_closed;
}

void SSEProcessorImpl::addChunk(QByteArrayView bytes)
{
    if (m_closed || m_outputClosed) return;
    m_text.resize(0);
    m_decoder.appendUtf8(bytes, m_text);
    // Batches only group events; their error texts go no further than here.
    deliver(m_parser.parseChunk(m_text).events);
}

void SSEProcessorImpl::endOfBody()
{
    if (m_closed || m_outputClosed) return;
    m_text.resize(0);
    m_decoder.flushUtf8(m_text);
    QList<SSEEvent> events = m_parser.parseChunk(m_text).events;
    events += m_parser.finish().events;
    if (!deliver(events)) return;
    finishOutput();
}

void SSEProcessorImpl::failBody(const SSEError &failure)
{
    if (m_closed || m_outputClosed) return;
    // What the body held after its last line feed is dropped with the failure.
    m_decoder.close();
    m_parser = SSEParser();
    QPointer<SSEProcessorImpl> self(this);
    Q_EMIT error(failure);
    if (!self || m_closed) return;
    finishOutput();
}

void SSEProcessorImpl::finishOutput()
{
    QPointer<SSEProcessorImpl> self(this);
    m_outputClosed = true;
    Q_EMIT event(SSEEvent::complete(QJsonObject{{QStringLiteral("type"), QStringLiteral("stream_complete")}}, std::nullopt));
    if (!self || m_closed) return;
    m_cancelSource = nullptr;  // the body is over: nothing left to stop
    Q_EMIT done();
}

void SSEProcessorImpl::close()
{
    if (m_closed) return;
    m_closed = true;
    if (auto cancel = std::exchange(m_cancelSource, nullptr)) cancel();
    m_outputClosed = true;
    m_decoder.close();
    if (auto body = std::exchange(m_body, nullptr)) {
        body->disconnect(this);
        body->cancel();
        // Safe inside the stream's own signals: the last reference deletes it later.
    }
}

void SSEProcessorImpl::process(std::shared_ptr<ResponseStream> body)
{
    begin();
    m_body = body;
    connect(body.get(), &ResponseStream::chunk, this, [this](const QByteArray &b) { addChunk(b); });
    connect(body.get(), &ResponseStream::error, this, [this](const AppException &e) { failBody(classify(e)); });
    connect(body.get(), &ResponseStream::done, this, [this] { endOfBody(); });
}

void SSEProcessorImpl::start()
{
    if (m_body && !m_closed) m_body->start();
}

SSEError SSEProcessorImpl::classify(const AppException &error)
{
    static const char *const kinds[] = {"NetworkException", "ApiException",    "CancelException", "AuthException",
                                        "PermissionException", "ParseException", "BusinessException"};
    QString text = QLatin1String(kinds[static_cast<int>(error.kind())]) + QStringLiteral(": ") + error.message();
    if (error.message().contains(QStringLiteral("超时"))) text += QStringLiteral(" (timeout)");
    return SSEErrorHandler().handleError(text);
}

}  // namespace app
