#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace app {

// Incremental UTF-8 decoder for response bodies that arrive in arbitrary chunks:
// a sequence cut at a chunk end is held back and completed by the next chunk, so a
// character split across two network reads is decoded once, not lost.
// Malformed input never throws: each byte that cannot start or continue a sequence
// becomes one U+FFFD. Feed the chunks in order, then call flush() at the end of the body.
// A U+FEFF at the very start of the body is dropped as a byte order mark; every later one
// is text, wherever the chunks are cut.
class StreamUtf8Decoder {
public:
    // Decodes the complete sequences of pendingBytes() + bytes; an unfinished tail stays pending.
    QString addBytes(QByteArrayView bytes);
    // Same, but appends well-formed UTF-8 to `out` (U+FFFD as its three bytes): for parsers
    // that read bytes and only decode what they keep.
    void appendUtf8(QByteArrayView bytes, QByteArray &out);

    // Decodes what is still pending (a truncated sequence at the end of the body) and empties it.
    QString flush();
    void flushUtf8(QByteArray &out);

    // Drops the pending bytes.
    void close() { m_pending.clear(); }

    const QByteArray &pendingBytes() const { return m_pending; }

private:
    QString decoded(const QByteArray &utf8);

    QByteArray m_pending;
    bool m_started = false;  // text came out already
};

}  // namespace app
