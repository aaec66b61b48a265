/*
 * Replaces character references in a text with the characters they stand for, in one pass from
 * left to right. decodeHtmlEntities walks from one '&' to the next, copies the plain text between
 * them and tries to read a numeric or a named reference at each. Names are looked up in a sorted
 * constant table, and both kinds of reference are written through appendCodePoint. What is decoded
 * is never scanned again, so "&amp;lt;" gives "&lt;" and not "<".
 */
#include "app/core/services/sse/html_entities.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace app {
namespace {

struct Entity {
    const char *name;
    char32_t first;
    char32_t second;
};

// The rows must stand in strcmp order of their names, since findEntity searches by halves; a row
// out of order could be missed. A name includes its ';' where it needs one.
constexpr Entity kEntities[] = {
#include "app/core/services/sse/html_entity_table.inc"
};

const Entity *findEntity(const QByteArray &name)
{
    const auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                                     [](const Entity &e, const QByteArray &n) { return std::strcmp(e.name, n.constData()) < 0; });
    if (it != std::end(kEntities) && name == it->name) return it;
    return nullptr;
}

// The longest name that may stand without ';'. Longer runs cannot start with one beyond it.
qsizetype longestLegacyName()
{
    // Worked out on the first call and kept, as the table is constant. Reading name[len - 1] needs
    // every name to be non-empty.
    static const qsizetype longest = [] {
        qsizetype n = 0;
        for (const Entity &e : kEntities) {
            const qsizetype len = qsizetype(std::strlen(e.name));
            if (e.name[len - 1] != ';') n = qMax(n, len);
        }
        return n;
    }();
    return longest;
}

// Limited to ASCII, so a name ends at the first other letter and the toLatin1() below loses
// nothing.
bool isAlnum(QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber()); }

void appendCodePoint(QString &out, char32_t cp)
{
    // Zero, surrogates and values beyond Unicode become U+FFFD, so a numeric reference cannot put
    // a lone surrogate into the text.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    out.append(QString::fromUcs4(&cp, 1));
}

// Numeric references to the C1 controls mean windows-1252 text, as HTML reads them.
char32_t fromC1(char32_t cp)
{
    static constexpr char32_t kWindows1252[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
    };
    // "&#128;" is 0x80, so index 0 gives 0x20AC, the euro sign. Values outside the range pass
    // unchanged.
    return cp >= 0x80 && cp <= 0x9F ? kWindows1252[cp - 0x80] : cp;
}

}  // namespace

QString decodeHtmlEntities(const QString &text)
{
    qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0) return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    const qsizetype n = text.size();
    while (amp >= 0) {
        out.append(QStringView(text).sliced(copied, amp - copied));
        qsizetype i = amp + 1;
        qsizetype consumed = 0;  // characters of the reference after '&'
        if (i < n && text[i] == QLatin1Char('#')) {
            qsizetype j = i + 1;
            const bool hex = j < n && (text[j] == QLatin1Char('x') || text[j] == QLatin1Char('X'));
            if (hex) ++j;
            const qsizetype digitsStart = j;
            char32_t value = 0;
            while (j < n) {
                const char16_t c = text[j].unicode();
                int d = -1;
                if (c >= u'0' && c <= u'9') d = c - u'0';
                else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
                else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
                if (d < 0) break;
                // Once the value exceeds 0x10FFFF it stops growing, but the remaining digits are
                // still consumed; the result is then U+FFFD.
                if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + char32_t(d);  // no overflow
                ++j;
            }
            // Without a digit, as in "&#;" or "&#x;", consumed stays 0 and the text is kept as
            // written.
            if (j > digitsStart) {
                if (j < n && text[j] == QLatin1Char(';')) ++j;
                appendCodePoint(out, fromC1(value));
                consumed = j - i;
            }
        } else {
            qsizetype j = i;
            while (j < n && isAlnum(text[j])) ++j;
            if (j > i) {
                QByteArray name = QStringView(text).sliced(i, j - i).toLatin1();
                const Entity *e = nullptr;
                if (j < n && text[j] == QLatin1Char(';')) {
                    e = findEntity(name + ';');
                    if (e) consumed = j + 1 - i;
                }
                // Legacy names may stand without ';': take the longest one that prefixes the run,
                // but not inside a word or a query ("&copy=2", "&timestamp="), as HTML rules.
                for (qsizetype len = qMin(name.size(), longestLegacyName()); !e && len > 0; --len) {
                    e = findEntity(name.left(len));
                    if (e) consumed = len;
                }
                // In "&ampx" the prefix "amp" matches, but the 'x' after it rejects the match and
                // the whole run stays as text.
                if (e && text[i + consumed - 1] != QLatin1Char(';') && i + consumed < n
                    && (isAlnum(text[i + consumed]) || text[i + consumed] == QLatin1Char('='))) {
                    e = nullptr;
                    consumed = 0;
                }
                if (e) {
                    appendCodePoint(out, e->first);
                    if (e->second) appendCodePoint(out, e->second);
                }
            }
        }
        // Only the '&' itself is passed over, so a reference right behind it is still found:
        // "&&lt;" gives "&<".
        if (consumed == 0) {
            out.append(QLatin1Char('&'));
            copied = amp + 1;
        } else {
            copied = i + consumed;
        }
        amp = text.indexOf(QLatin1Char('&'), copied);
    }
    out.append(QStringView(text).sliced(copied));
    return out;
}

}  // namespace app
