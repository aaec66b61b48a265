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
    for (const auto &c : std::as_const(m_sourceConnections)) disconnect(c);
    m_sourceConnections.clear();
    m_cancelSource = nullptr;  // the body is over: nothing left to stop
    Q_EMIT done();
}

void SSEProcessorImpl::close()
{
    if (m_closed) return;
    m_closed = true;
    for (const auto &c : std::as_const(m_sourceConnections)) disconnect(c);
    m_sourceConnections.clear();
    if (auto cancel = std::exchange(m_cancelSource, nullptr)) cancel();
    m_outputClosed = true;
    m_decoder.close();
}

}  // namespace app
