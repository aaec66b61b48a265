#pragma once
#include <QString>

namespace app {

// Decodes HTML character references: the named entities of HTML (with the legacy forms
// that may omit the ';') and decimal and hexadecimal numeric references. Anything that is
// not a known reference is left as it is.
QString decodeHtmlEntities(const QString &text);

}  // namespace app
