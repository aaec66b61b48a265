/*
 * Ends a holder once, raising the flag before it signals so that listeners already see it closed.
 */
#include "app/core/cubit/state_holder.h"

#include <QDebug>

namespace app {

void StateHolder::close()
{
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closed();
}

void StateHolder::emitAfterClose()
{
    qWarning().noquote() << "[" << metaObject()->className() << "] a state was emitted after close; ignored";
}

}  // namespace app
