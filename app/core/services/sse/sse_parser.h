#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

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
    // Reads every complete line of the chunk; returns the events and error texts it made.
    SSEParseResult parseChunk(QByteArrayView utf8);
    // The body ended: reads a last line that has no line feed.
    SSEParseResult finish();

    // Reads one line (without its line feed) by the grammar. Exposed for the tests.
    void readLine(QByteArrayView line, SSEParseResult &out);

private:
    void dispatchData(QByteArrayView payload, SSEParseResult &out);

    QByteArray m_buffer;
    qsizetype m_scanned = 0;  // m_buffer[0, m_scanned) holds no line feed
    QString m_pendingName;    // set by an "event:" line, cleared by the next "data:" line
};

}  // namespace app
