#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string>

#include "app/core/services/sse/sse_event.h"

namespace app {

// Reads the service's event-stream line grammar from well-formed UTF-8 text chunks
// (StreamUtf8Decoder::appendUtf8 makes them). One parser serves one body: its line buffer
// and pending event name live across chunks, so an "event:" line and its "data:" line may
// arrive in different chunks.
//
// Linear in its input: a line is scanned for its end once, however many chunks it spans.
class SSEParser {
public:
    enum class Taken { no, yes, stop };
    // Takes the events one at a time, as each line is read.
    class Sink {
    public:
        virtual ~Sink() = default;
        // False: stop reading; the parser may be gone and is not touched again.
        virtual bool event(SSEEvent &&event) = 0;
        // A payload the message rule reads (`named`: by an "event:" line), offered before it
        // becomes an SSEEvent; Taken::stop as false above.
        virtual Taken message(QByteArrayView json, bool named) { return Taken::no; }
    };

    // Reads every complete line of the chunk into the sink; false when the sink stopped.
    bool read(QByteArrayView utf8, Sink &sink);
    // The body ended: reads a last line that has no line feed.
    bool finish(Sink &sink);

    // The same, collecting the events and error texts.
    SSEParseResult parseChunk(QByteArrayView utf8);
    SSEParseResult finish();

    // Reads one line (without its line feed) by the grammar. Exposed for the tests.
    void readLine(QByteArrayView line, SSEParseResult &out);

private:
    bool readLine(QByteArrayView line, Sink &sink);
    bool dispatchData(QByteArrayView payload, const QString &name, Sink &sink);

    std::string m_buffer;     // an unfinished line: never holds a line feed
    QString m_pendingName;    // set by an "event:" line, cleared by the next "data:" line
};

}  // namespace app
