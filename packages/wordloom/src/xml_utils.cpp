/*
 * Prepares outside text for XML: one function drops characters XML 1.0 forbids, the other escapes
 * markup. Neither does the other's work, so raw text needs both.
 */
#include "wordloom/xml_utils.h"

namespace wordloom {

QString XmlUtils::escapeXml(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    // A single pass over the input, so the ampersand of an entity just written is not escaped
    // again.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

QString XmlUtils::stripInvalidXmlChars(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate()) {
            // A valid pair is kept whole, and ++i steps over its second half; a high surrogate
            // without a partner is dropped.
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                out += c;
                out += text.at(++i);
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        out += c;
    }
    return out;
}

}  // namespace wordloom
