#include "app/core/services/sse/sse_processor.h"

#include <QPointer>

#include <stdexcept>

#include <simdjson.h>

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

// Hands each event to the listener as soon as its line is read.
class SSEProcessorImpl::Output final : public SSEParser::Sink {
public:
    explicit Output(SSEProcessorImpl *p) : m_p(p), m_alive(p->m_watch) {}

    bool event(SSEEvent &&e) override
    {
        if (m_p->m_closed || m_p->m_outputClosed) return false;
        Q_EMIT m_p->event(e);
        return !m_alive.gone() && !m_p->m_closed;
    }

    SSEParser::Taken message(QByteArrayView json, bool named) override
    {
        if (!m_p->m_readerNow || m_p->m_closed || m_p->m_outputClosed) return SSEParser::Taken::no;
        const SSEParser::Taken taken = m_p->m_messageReader(json, named);
        if (taken == SSEParser::Taken::no) return taken;
        return !m_alive.gone() && !m_p->m_closed ? SSEParser::Taken::yes : SSEParser::Taken::stop;
    }

private:
    SSEProcessorImpl *m_p;
    DeletionWatch::Scope m_alive;
};

void SSEProcessorImpl::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&SSEProcessorImpl::event)) ++m_eventListeners;
}

void SSEProcessorImpl::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method: every connection of the receiver or of the sender went.
    if (signal == QMetaMethod::fromSignal(&SSEProcessorImpl::event)) --m_eventListeners;
    else if (!signal.isValid()) m_eventListeners = receivers(SIGNAL(event(app::SSEEvent)));
}

bool SSEProcessorImpl::read(QByteArrayView utf8)
{
    Output out(this);
    return m_parser.read(utf8, out);
}

namespace {

// Where the last whole UTF-8 sequence of b ends: a sequence cut at the chunk's end starts there.
qsizetype wholeSequencesEnd(QByteArrayView b)
{
    const qsizetype n = b.size();
    for (qsizetype k = 1; k <= 4 && k <= n; ++k) {
        const auto c = static_cast<unsigned char>(b[n - k]);
        if ((c & 0xC0) == 0x80) continue;
        const qsizetype len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return len > k ? n - k : n;
    }
    return n;
}

}  // namespace

void SSEProcessorImpl::addChunk(QByteArrayView bytes)
{
    if (m_closed || m_outputClosed) return;
    if (m_reading) {
        // A listener pushed more while a chunk is read in place: it follows that chunk.
        m_queued.append(bytes.data(), bytes.size());
        return;
    }
    m_reading = true;
    if (!readChunk(bytes)) return;  // closed or deleted meanwhile
    while (!m_queued.isEmpty()) {
        const QByteArray next = std::exchange(m_queued, QByteArray());
        if (!readChunk(next)) return;
    }
    m_reading = false;
    if (std::exchange(m_endQueued, false)) endOfBody();
}

bool SSEProcessorImpl::readChunk(QByteArrayView bytes)
{
    m_readerNow = m_messageReader && m_eventListeners.load(std::memory_order_relaxed) == 1;
    // Well-formed text needs no copy: it is read where it lies, and only a sequence cut at
    // the end goes through the decoder.
    if (m_decoder.pendingBytes().isEmpty()) {
        const qsizetype whole = wholeSequencesEnd(bytes);
        // The best implementation for this processor, looked up once: chunks can be as small
        // as a few bytes.
        static const simdjson::implementation *const simd =
            simdjson::get_available_implementations().detect_best_supported();
        if (simd->validate_utf8(bytes.data(), size_t(whole))) {
            if (!read(bytes.first(whole))) return false;
            bytes = bytes.sliced(whole);
            if (bytes.isEmpty()) return true;
        }
    }
    m_text.resize(0);
    m_decoder.appendUtf8(bytes, m_text);
    return read(m_text);
}

void SSEProcessorImpl::endOfBody()
{
    if (m_closed || m_outputClosed) return;
    if (m_reading) {
        m_endQueued = true;
        return;
    }
    m_text.resize(0);
    m_decoder.flushUtf8(m_text);
    {
        m_reading = true;  // what listeners push now comes after the end: it is dropped
        Output out(this);
        if (!m_parser.read(m_text, out)) return;
        if (!m_parser.finish(out)) return;
        m_reading = false;
    }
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
