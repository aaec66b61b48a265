#pragma once
#include <QByteArrayView>
#include <QString>

namespace app {

// The same text as QString::fromUtf8 for any input, decoded faster: ASCII sixteen bytes at a
// time, two-, three- and four-byte sequences in one step each. Anything malformed is left
// to QString::fromUtf8, so replacement characters come out exactly as there. Unlike there,
// a leading U+FEFF is kept: it is a character of the text, not a mark of its encoding.
// `ampOrBackslash`, when given, tells whether the text holds '&' or '\\'.
QString utf8ToQString(QByteArrayView utf8, bool *ampOrBackslash = nullptr);

}  // namespace app
