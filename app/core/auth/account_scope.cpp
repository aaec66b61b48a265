/*
 * Keeps the one process-wide counter that tickets compare against, so raising it outdates them.
 */
#include "app/core/auth/account_scope.h"

namespace app {

namespace {
quint64 g_generation = 0;
}

quint64 AccountScope::generation()
{
    return g_generation;
}

void AccountScope::moveOn()
{
    ++g_generation;
}

}  // namespace app
