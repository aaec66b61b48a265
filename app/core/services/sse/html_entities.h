#pragma once
#include <QString>

namespace app {

// Decodes HTML character references: the named entities of HTML (with the legacy forms
// that may omit the ';', except right before a letter, a digit or "=") and decimal and
// hexadecimal numeric references (0x80 to 0x9F read as windows-1252). Anything that is
// not a known reference is left as it is.
QString decodeHtmlEntities(const QString &text);

}  // namespace app
