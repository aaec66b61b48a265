#pragma once
#include <QString>

namespace app {

// The picture address an answer's image item names, as it is shown: enclosing
// backquotes removed, trailing punctuation dropped unless the address carries a query
// on a real host. Empty when nothing is to be shown (no http or https address).
QString cleanImageAddress(const QString &raw);

}  // namespace app
