#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include "app/core/services/sse/answer_payload.h"
#include "app/core/services/sse/deletion_watch.h"
#include "app/core/services/sse/dialogue_sse_event.h"
#include "app/core/services/sse/sse_processor.h"

namespace app {

// Turns the body of a dialogue stream into DialogueSSEEvent values. Serves one body.
// Output: event(e) for each chat-level event, a failure of the body as one `error` event
// (followed by the closing dialogueComplete), then done(). The listener connects, then
// calls start(): nothing is read before. The listener that no longer wants the stream
// calls cancel() (or lets go of it): the body stops being read.
class DialogueSSEProcessor : public QObject {
    Q_OBJECT
public:
    explicit DialogueSSEProcessor(std::unique_ptr<SSEProcessorImpl> processor, QObject *parent = nullptr);
    ~DialogueSSEProcessor() override;

    // Wires the output to a streamed response body (see SSEProcessorImpl::process). Throws
    // std::logic_error when the processor is closed or already has a body.
    void processDialogueStream(std::shared_ptr<ResponseStream> body)
    {
        wire();
        m_processor->process(std::move(body));
    }
    // The same for a body pushed by hand through sseProcessor().
    void processDialogueStream(std::function<void()> cancelSource = {});

    SSEProcessorImpl *sseProcessor() const { return m_processor.get(); }

    // Begins reading the body given to processDialogueStream.
    void start() { m_processor->start(); }

    void cancel() { close(); }
    void close();
    bool isClosed() const { return m_closed; }

    // The chat-level events of one parsed event.
    static QList<DialogueSSEEvent> map(const SSEEvent &event, const SSEErrorHandler &handler = {});
    // HTML entities decoded, then escaped line feeds, tabs, carriage returns and quotes unescaped.
    static QString cleanText(const QString &text);
    static QString cleanImage(const QString &text);

Q_SIGNALS:
    void event(const app::DialogueSSEEvent &event);
    void done();

private:
    void wire();
    void deliver(const QList<DialogueSSEEvent> &events);

    std::unique_ptr<SSEProcessorImpl> m_processor;
    SSEErrorHandler m_handler;
    AnswerPayloadReader m_answers;
    bool m_wired = false;
    bool m_closed = false;
    DeletionWatch m_watch;
};

// Makes a fresh processor for each response.
class DialogueSSEProcessorFactory {
public:
    std::unique_ptr<DialogueSSEProcessor> createProcessor() const;

private:
    SSEErrorHandler m_handler;
};

}  // namespace app
