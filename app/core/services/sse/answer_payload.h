#pragma once
#include <QByteArrayView>

#include <optional>
#include <string>

#include "app/core/services/sse/dialogue_sse_event.h"

namespace app {

// Reads the common answer payload (a JSON object whose "event", "type", "content",
// "messageId" and "sessionId" are texts or absent) straight from its bytes into the one
// chat-level event the message rule makes of it, without building a QJsonObject. Anything
// less plain is left to the general path, which gives the same result more slowly.
class AnswerPayloadReader {
public:
    AnswerPayloadReader();
    ~AnswerPayloadReader();
    AnswerPayloadReader(const AnswerPayloadReader &) = delete;
    AnswerPayloadReader &operator=(const AnswerPayloadReader &) = delete;

    enum class Outcome { general, none, event };
    // `named`: an "event:" line already named the payload a message, so its own "event"
    // member need not. Outcome::event fills `out`; Outcome::none: the rule makes no event.
    Outcome read(QByteArrayView json, bool named, DialogueSSEEvent &out);
    // Takes back the ids of an event read() made, once it has been delivered: the next deltas
    // share them without counting references.
    void giveBack(DialogueSSEEvent &event);

private:
    struct State;
    State *m_state;
};

}  // namespace app
