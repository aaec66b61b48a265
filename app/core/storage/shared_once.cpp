/*
 * Runs a piece of work once and gives its outcome to each caller of `run`: the first starts
 * `execute`, others wait for `finished`, and after that the stored result or error is answered at
 * once.
 */
#include "app/core/storage/shared_once.h"

#include <qcoro/qcorosignal.h>

namespace app {

QCoro::Task<> SharedOnce::run(Work work)
{
    if (m_stage == Stage::Idle) {
        m_stage = Stage::Running;
        execute(std::move(work));  // not awaited: it finishes on its own
    }
    // The stage is tested before waiting because work that never suspends has already emitted
    // `finished` by now, and a wait for it would not end.
    while (m_stage != Stage::Done)
        co_await qCoro(this, &SharedOnce::finished);
    if (m_error)
        std::rethrow_exception(m_error);
}

QCoro::Task<> SharedOnce::execute(Work work)
{
    try {
        co_await work();
    } catch (...) {
        m_error = std::current_exception();
    }
    // Must come before the signal, since a resumed waiter tests the stage again.
    m_stage = Stage::Done;
    Q_EMIT finished();
}

}  // namespace app
