/*
 * Converts UTF-8 to UTF-16 in one optimistic pass and gives the whole input to Qt as soon as a
 * malformed sequence turns up. With SSE2 the pass alternates between a sixteen-byte ASCII step and
 * a loop over single characters; without it the loop does all the work. Both share the read index,
 * the write index and the record of '&' and backslash. On fallback the partial output is
 * discarded, so a result comes wholly from one decoder.
 */
#include "app/core/services/sse/utf8_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace app {
namespace {

bool startsWithMark(QByteArrayView utf8)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    // The size is tested first, so a short or null view is never read.
    return utf8.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
}

// Searches all the bytes for the flag itself, since the fast pass may have stopped before reaching
// a mark. A plain byte search is enough: bytes below 0x80 never occur inside a multi-byte
// sequence.
QString decodedByQt(QByteArrayView utf8, bool *ampOrBackslash)
{
    if (ampOrBackslash) *ampOrBackslash = utf8.contains('&') || utf8.contains('\\');
    QString text = QString::fromUtf8(utf8);
    if (startsWithMark(utf8)) text.prepend(QChar(0xFEFF));  // Qt drops it
    return text;
}

}  // namespace

QString utf8ToQString(QByteArrayView utf8, bool *ampOrBackslash)
{
    const qsizetype n = utf8.size();
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    if (n == 0) return decodedByQt(utf8, ampOrBackslash);
    // No sequence yields more UTF-16 units than it has bytes: n units always suffice.
    QString out(n, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    qsizetype i = 0, o = 0;
    unsigned marks = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i backslash = _mm_set1_epi8('\\');
#endif
    bool malformed = false;
    while (i < n && !malformed) {
#if defined(__SSE2__)
        if (n - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const unsigned high = unsigned(_mm_movemask_epi8(v));
            // Only the first byte has to be ASCII. Storing sixteen units still stays inside the
            // buffer: o never exceeds i, and at least sixteen bytes are left, so o + 16 <= n.
            if ((high & 1) == 0) {
                // Widened as a whole: units past the first non-ASCII byte are written over.
                _mm_storeu_si128(reinterpret_cast<__m128i *>(d + o), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(d + o + 8), _mm_unpackhi_epi8(v, zero));
                const unsigned found =
                    unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, backslash))));
                // The lowest set bit is the count of leading ASCII bytes: "ab" before a two-byte
                // character gives 2, and the mask below becomes binary 11. Zero needs its own case
                // because __builtin_ctz is undefined for it.
                const int ascii = high ? __builtin_ctz(high) : 16;
                marks |= found & ((1u << ascii) - 1);
                i += ascii;
                o += ascii;
                continue;
            }
        } else if (n >= 16 && (p[i] & 0x80) == 0) {
            // An ASCII tail: the last sixteen bytes again, if all of them are ASCII. Those
            // before the tail were ASCII too and made one unit each: the same units are
            // written again where they already are.
            const qsizetype from = n - 16;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + from));
            if (_mm_movemask_epi8(v) == 0) {
                // Steps back by as many units as bytes are reread. With n = 20 and one three-byte
                // character in front, i = 19 and o = 17 give from = 4 and at = d + 2, the unit
                // that byte 4 already made.
                char16_t *at = d + o - (i - from);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(at + 8), _mm_unpackhi_epi8(v, zero));
                marks |= unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, backslash))));
                o += n - i;
                i = n;
                continue;
            }
        }
#endif
        // One character at a time up to the next ASCII byte that starts a block.
        while (i < n) {
            const unsigned c = p[i];
            if (c < 0x80) {
#if defined(__SSE2__)
                // Returns to the outer loop, whose block step is certain to accept this ASCII
                // byte, so the pass always advances.
                if (n - i >= 16) break;
#endif
                marks |= unsigned(c == '&' || c == '\\');
                d[o++] = char16_t(c);
                ++i;
                continue;
            }
            const qsizetype left = n - i;
            if (c >= 0xE0 && c <= 0xEF && left >= 3) {
                const unsigned c1 = p[i + 1], c2 = p[i + 2];
                const unsigned u = ((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
                // Besides bad continuation bytes this refuses overlong forms (E0 80 80 gives 0)
                // and surrogates (ED A0 80 gives 0xD800).
                if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80 || u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) {
                    malformed = true;
                    break;
                }
                d[o++] = char16_t(u);
                i += 3;
            } else if (c >= 0xC2 && c <= 0xDF && left >= 2) {
                // Lead bytes start at 0xC2, whose smallest value is 0x80, so no overlong check is
                // needed here.
                const unsigned c1 = p[i + 1];
                if ((c1 & 0xC0) != 0x80) {
                    malformed = true;
                    break;
                }
                d[o++] = char16_t(((c & 0x1F) << 6) | (c1 & 0x3F));
                i += 2;
            } else if (c >= 0xF0 && c <= 0xF4 && left >= 4) {
                const unsigned c1 = p[i + 1], c2 = p[i + 2], c3 = p[i + 3];
                const unsigned u = ((c & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F);
                if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80 || (c3 & 0xC0) != 0x80 || u < 0x10000 || u > 0x10FFFF) {
                    malformed = true;
                    break;
                }
                // 0xD7C0 is 0xD800 less 0x10000 >> 10, which saves a subtraction. U+1F600 gives
                // 0xD7C0 + 0x7D = 0xD83D, then 0xDE00.
                d[o++] = char16_t(0xD7C0 + (u >> 10));
                d[o++] = char16_t(0xDC00 | (u & 0x3FF));
                i += 4;
            } else {
                // Reached by stray continuation bytes, by lead bytes outside the ranges above and
                // by sequences cut off at the end.
                malformed = true;
                break;
            }
        }
    }
    if (malformed) return decodedByQt(utf8, ampOrBackslash);
    out.truncate(o);
    if (ampOrBackslash) *ampOrBackslash = marks != 0;
    return out;
}

}  // namespace app
