#pragma once
// A dialogue stream handed out by a repository: the processor that reads the response
// body. Its holder connects to its signals and then calls start(). The holder owns it;
// dropping the last reference cancels it (and with it the response), safely even from
// inside one of its own signals.

#include <QString>

#include <memory>

#include "app/core/network/http_types.h"
#include "app/core/network/result.h"
#include "app/core/services/sse/dialogue_sse_processor.h"

#include <qcoro/qcorotask.h>

namespace app {

using DialogueEventStream = std::shared_ptr<DialogueSSEProcessor>;

// Awaits the response of a stream request and wires a fresh dialogue processor to its
// body. A failure before the response (transport error, error status) is Failure(500).
QCoro::Task<Result<DialogueEventStream>> openDialogueStream(QCoro::Task<HttpResponse> request);

}  // namespace app
