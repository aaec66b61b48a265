#include "glyphtex/glyphtex.h"

namespace glyphtex {

TypesetResult typeset(const QString &, MathStyle, qreal, qreal)
{
    return {nullptr, QStringLiteral("typesetting is not available")};
}

}  // namespace glyphtex
