#include "app/core/services/sse/stream_utf8_decoder.h"

#include <cstring>

namespace app {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

int sequenceLength(unsigned char b)
{
    if (b < 0x80) return 1;
    if (b >= 0xC0 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF7) return 4;
    return 0;  // a continuation byte or 0xF8..0xFF: cannot begin a sequence
}

// Bounds of the second byte of a sequence: they exclude overlong forms, surrogates and
// anything above U+10FFFF.
bool secondByteOk(unsigned char lead, unsigned char b)
{
    switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default:
        if (lead == 0xC0 || lead == 0xC1 || lead > 0xF4) return false;
        return b >= 0x80 && b <= 0xBF;
    }
}

bool isCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Whether p[0..avail) could still grow into a valid sequence of length `need`.
bool validPrefix(const unsigned char *p, qsizetype avail)
{
    if (avail >= 2 && !secondByteOk(p[0], p[1])) return false;
    for (qsizetype i = 2; i < avail; ++i)
        if (!isCont(p[i])) return false;
    return true;
}

// Copies the well-formed part of data[0..n) to out. Returns how many bytes were consumed:
// all of them, unless `final` is false and the input ends inside a sequence.
qsizetype sanitize(const char *data, qsizetype n, QByteArray &out, bool final)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    qsizetype runStart = 0;  // start of the valid run not yet copied
    auto flushRun = [&](qsizetype end) {
        if (end > runStart) out.append(data + runStart, end - runStart);
    };
    while (i < n) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The common cases, in a run: three-byte sequences away from the edge cases of E0
        // (overlong) and ED (surrogates), as in Chinese text, and two-byte sequences.
        {
            const qsizetype start = i;
            while (i < n) {
                const unsigned char c = p[i];
                if (i + 2 < n && (c & 0xF0) == 0xE0 && c != 0xE0 && c != 0xED && (p[i + 1] & 0xC0) == 0x80
                    && (p[i + 2] & 0xC0) == 0x80) {
                    i += 3;
                } else if (i + 1 < n && c >= 0xC2 && c <= 0xDF && (p[i + 1] & 0xC0) == 0x80) {
                    i += 2;
                } else {
                    break;
                }
            }
            if (i > start) continue;
        }
        const int len = sequenceLength(b);
        if (len == 0) {
            flushRun(i);
            out.append(kReplacement, 3);
            runStart = ++i;
            continue;
        }
        if (n - i < len) {
            if (!final) {
                flushRun(i);
                return i;
            }
            flushRun(i);
            if (validPrefix(p + i, n - i)) {
                // A truncated sequence at the very end of the body: one replacement.
                out.append(kReplacement, 3);
                return n;
            }
            out.append(kReplacement, 3);
            runStart = ++i;
            continue;
        }
        bool ok = secondByteOk(b, p[i + 1]);
        for (int k = 2; ok && k < len; ++k) ok = isCont(p[i + k]);
        if (!ok) {
            flushRun(i);
            out.append(kReplacement, 3);
            runStart = ++i;
            continue;
        }
        i += len;
    }
    flushRun(n);
    return n;
}

}  // namespace

void StreamUtf8Decoder::appendUtf8(QByteArrayView bytes, QByteArray &out)
{
    if (!m_pending.isEmpty()) {
        // The pending bytes (at most three) and the chunk's first four bytes hold every
        // sequence that starts in the pending bytes; decode those, then go on in the chunk
        // itself without copying it.
        QByteArray joined = m_pending;
        joined.append(bytes.data(), qMin<qsizetype>(bytes.size(), 4));
        const qsizetype used = sanitize(joined.constData(), joined.size(), out, false);
        if (used < m_pending.size()) {
            m_pending = joined.mid(used);  // the whole chunk is in `joined`
            return;
        }
        bytes = bytes.sliced(used - m_pending.size());
        m_pending.clear();
    }
    const qsizetype used = sanitize(bytes.data(), bytes.size(), out, false);
    if (used < bytes.size()) m_pending = QByteArray(bytes.data() + used, bytes.size() - used);
}

QString StreamUtf8Decoder::decoded(const QByteArray &utf8)
{
    QString text = QString::fromUtf8(utf8);  // drops a leading byte order mark
    if (m_started && utf8.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(0xFEFF));
    if (!utf8.isEmpty())
        m_started = true;
    return text;
}

QString StreamUtf8Decoder::addBytes(QByteArrayView bytes)
{
    QByteArray utf8;
    appendUtf8(bytes, utf8);
    return decoded(utf8);
}

void StreamUtf8Decoder::flushUtf8(QByteArray &out)
{
    sanitize(m_pending.constData(), m_pending.size(), out, true);
    m_pending.clear();
}

QString StreamUtf8Decoder::flush()
{
    QByteArray utf8;
    flushUtf8(utf8);
    return decoded(utf8);
}

}  // namespace app
