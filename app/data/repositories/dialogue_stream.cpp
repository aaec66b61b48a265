/*
 * Turns a pending request into a running dialogue event stream, or a Failure with code 500 if the
 * request, the stream check or the setup throws.
 */
#include "app/data/repositories/dialogue_stream.h"

#include "app/data/repositories/base_repository.h"

namespace app {

QCoro::Task<Result<DialogueEventStream>> openDialogueStream(QCoro::Task<HttpResponse> request)
{
    try {
        const HttpResponse response = co_await std::move(request);
        if (!response.stream) throw std::runtime_error("TypeError: the answer is not a stream");
        // The handle takes over the released processor; its deleter cancels first, then leaves
        // deletion to the event loop.
        DialogueEventStream stream(DialogueSSEProcessorFactory().createProcessor().release(), [](DialogueSSEProcessor *p) {
            p->cancel();
            p->deleteLater();
        });
        stream->processDialogueStream(response.stream);
        co_return Success<DialogueEventStream>{std::move(stream)};
    } catch (...) {
        co_return Failure(500, errorText(std::current_exception()));
    }
}

}  // namespace app
