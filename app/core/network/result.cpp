/*
 * Formats an error as one line of text for logs.
 */
#include "app/core/network/result.h"

namespace app {

QString ErrorData::toString() const
{
    const QString detailText = details.isNull() ? QStringLiteral("null") : details.toString();
    // Both texts go in through one arg call, so a "%3" inside message is left as it is.
    return QStringLiteral("ErrorData(code: %1, message: %2, details: %3)").arg(code).arg(message, detailText);
}

}  // namespace app
