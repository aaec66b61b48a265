/*
 * Holds today's poem for an avatar and marks it seen when its card is closed. Both operations are
 * coroutines that await the repository, check that the holder is still there and open, and then
 * publish a changed copy of the state. The fetched flag in that state turns later fetches away.
 */
#include "app/presentation/poem/daily_poem_cubit.h"

namespace app {

bool DailyPoemState::cardVisible() const
{
    return dailyPoem && !dailyPoem->isClicked && showDailyPoem && dailyPoem->imageUrl.has_value();
}

DailyPoemCubit::DailyPoemCubit(std::shared_ptr<SoulRepository> repository, QObject *parent)
    : Cubit(DailyPoemState{}, parent), m_repository(std::move(repository))
{
}

DailyPoemCubit::~DailyPoemCubit() = default;

QCoro::Task<> DailyPoemCubit::fetchTodayPoem(QString avatarCode)
{
    // An empty code returns without setting the flag, so a later call with a real code still goes
    // out.
    if (avatarCode.isEmpty() || state().hasFetchedTodayPoem || isClosed())
        co_return;
    auto alive = m_scope.guard();
    SoulRequestVo request;
    request.avatarCode = avatarCode;
    const Result<SoulDailyPoemVO> result = co_await m_repository->getTodayPoem(std::move(request));
    // `alive` is tested first: once the holder is destroyed, isClosed() would read a dead object.
    if (!alive || isClosed() || !result.isSuccess())
        co_return;
    // Two fetches started before the first answer each publish; the last one wins.
    DailyPoemState next = state();
    next.dailyPoem = result.data();
    next.showDailyPoem = !result.data().isClicked;
    next.hasFetchedTodayPoem = true;
    emit(std::move(next));
}

QCoro::Task<> DailyPoemCubit::closeDailyPoem()
{
    if (isClosed())
        co_return;
    const std::optional<SoulDailyPoemVO> poem = state().dailyPoem;
    if (poem && !poem->isClicked) {
        auto alive = m_scope.guard();
        UpdateClickStatusRequest request;
        request.id = poem->id;
        request.isClicked = 1;
        co_await m_repository->updateClickStatus(request);
        if (!alive || isClosed())
            co_return;
        // Read again after the wait, so that fields changed meanwhile are kept; only the poem and
        // the show flag are replaced.
        DailyPoemState next = state();
        SoulDailyPoemVO seen = *poem;
        seen.isClicked = true;
        next.dailyPoem = seen;
        next.showDailyPoem = false;
        emit(std::move(next));
        co_return;
    }
    DailyPoemState next = state();
    next.showDailyPoem = false;
    emit(std::move(next));
}

}  // namespace app
