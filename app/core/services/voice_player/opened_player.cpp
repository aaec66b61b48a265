/*
 * Opens one backend player and makes callers of ready() wait until the opening has succeeded or
 * failed. open() records the outcome, marks it settled and then emits initDone, which wakes the
 * waiters. A failure is kept as an exception and thrown again from ready(), and close() uses the
 * same field to refuse later callers.
 */
#include "app/core/services/voice_player/opened_player.h"

#include "app/core/network/app_exception.h"

#include <qcoro/qcorosignal.h>

namespace app {

namespace {
QString closedText() { return QStringLiteral("播放器已关闭"); }
}  // namespace

OpenedPlayer::OpenedPlayer(Opened onOpened, Failed onFailed)
    : onOpened_(std::move(onOpened)), onFailed_(std::move(onFailed))
{
}

OpenedPlayer::~OpenedPlayer()
{
    // Ended before closing, so an open() still suspended finds its guard dead and leaves the
    // members alone.
    scope_.end();
    if (player_)
        player_->close();
}

void OpenedPlayer::startOpening()
{
    if (started_)
        return;
    started_ = true;
    open();
}

QCoro::Task<> OpenedPlayer::open()
{
    const auto alive = scope_.guard();
    player_ = Mp3PlayerBackend::create();
    try {
        co_await player_->open();
        if (!alive)
            co_return;
        player_->setProgressInterval(kProgressInterval);
        // Runs before initDone, so the owner is subscribed before a waiter can start playback. An
        // exception from it counts as a failed opening.
        if (onOpened_)
            onOpened_(*player_);
        isReady_ = true;
    } catch (...) {
        if (!alive)
            co_return;
        failure_ = std::current_exception();
        if (onFailed_)
            onFailed_(errorText(failure_));
    }
    settled_ = true;
    Q_EMIT initDone();
}

QCoro::Task<Mp3PlayerBackend *> OpenedPlayer::ready()
{
    const auto alive = scope_.guard();
    startOpening();
    // Opening may finish within startOpening(). Its signal has then already passed, and waiting
    // for it would not end.
    if (!settled_) {
        co_await qCoro(this, &OpenedPlayer::initDone);
        if (!alive)
            throw CancelException(closedText());
    }
    if (failure_)
        std::rethrow_exception(failure_);
    if (!player_)
        throw CancelException(closedText());
    co_return player_.get();
}

void OpenedPlayer::close()
{
    if (!player_)
        return;
    player_->close();
    isReady_ = false;
    // An earlier opening failure is kept. The backend object stays allocated, so pointers handed
    // out by ready() remain valid until destruction.
    if (!failure_)
        failure_ = std::make_exception_ptr(CancelException(closedText()));
}

}  // namespace app
