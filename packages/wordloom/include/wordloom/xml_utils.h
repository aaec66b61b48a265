#pragma once

#include <QString>

namespace wordloom {

struct XmlUtils {
    // "&", "<", ">", '"' and "'" as entities, in that order; nothing else changes.
    static QString escapeXml(const QString &text);
    // Without the characters XML 1.0 forbids: C0 controls other than tab, line feed
    // and carriage return, U+FFFE, U+FFFF and surrogates that are not part of a pair.
    static QString stripInvalidXmlChars(const QString &text);
};

}  // namespace wordloom
