/*
 * Plays one voice sample at a time and tells listeners whether it plays and how far it is. The
 * operations wait for the shared player, command it, and update currentUrl_ and isPlaying_ once
 * the command has returned. The end of a sample can arrive through the finish callback or through
 * a progress report, and both lead to finished(). A lifetime guard is checked after the waits,
 * before members are used again.
 */
#include "app/core/services/voice_player/voice_player_service.h"

#include <QDebug>
#include <QUrl>

namespace app {

namespace {
QString openFailedText() { return QStringLiteral("❌ VoicePlayerService 初始化失败: "); }
}  // namespace

VoicePlayerService::VoicePlayerService()
    : player_(
          [this](Mp3PlayerBackend &player) {
              connect(&player, &Mp3PlayerBackend::progress, this, &VoicePlayerService::onProgress);
          },
          [](const QString &error) { qWarning().noquote() << openFailedText() + error; })
{
}

VoicePlayerService::~VoicePlayerService() = default;

void VoicePlayerService::setPlaying(bool playing)
{
    // Set before the signal, so a slot that asks isPlaying() gets the new value. The signal is
    // sent even when the value is unchanged.
    isPlaying_ = playing;
    Q_EMIT playingChanged(playing);
}

QCoro::Task<> VoicePlayerService::play(QString url)
{
    const auto alive = scope_.guard();
    Mp3PlayerBackend *player = co_await player_.ready();
    if (!alive)
        co_return;
    try {
        // A paused sample still has its url here, so it is stopped as well before another one
        // starts. The same url goes straight to play().
        if (currentUrl_ && *currentUrl_ != url) {
            co_await player->stop();
            if (!alive)
                co_return;
        }
        const auto whenFinished = [this, alive] {
            if (alive)
                finished();
        };
        co_await player->play(QUrl(url), whenFinished);
        if (!alive)
            co_return;
    } catch (...) {
        // The members are gone by now, so the exception passes on without a reset.
        if (!alive)
            throw;
        currentUrl_.reset();
        setPlaying(false);
        throw;
    }
    // Recorded only after playback has started, and before the signal, so that listeners find the
    // new url.
    currentUrl_ = url;
    setPlaying(true);
}

QCoro::Task<> VoicePlayerService::pause()
{
    const auto alive = scope_.guard();
    Mp3PlayerBackend *player = co_await player_.ready();
    if (!alive)
        co_return;
    co_await player->pause();
    if (alive)
        setPlaying(false);
}

QCoro::Task<> VoicePlayerService::resume()
{
    const auto alive = scope_.guard();
    Mp3PlayerBackend *player = co_await player_.ready();
    if (!alive)
        co_return;
    co_await player->resume();
    if (alive)
        setPlaying(true);
}

QCoro::Task<> VoicePlayerService::stop()
{
    const auto alive = scope_.guard();
    Mp3PlayerBackend *player = co_await player_.ready();
    if (!alive)
        co_return;
    co_await player->stop();
    if (!alive)
        co_return;
    currentUrl_.reset();
    setPlaying(false);
}

// The isPlaying_ test keeps reports that arrive after a pause or the end from finishing again.
// While playing, 4000 ms of 4000 ms finishes the sample.
void VoicePlayerService::onProgress(std::chrono::milliseconds position, std::chrono::milliseconds duration)
{
    Q_EMIT positionChanged(position);
    // A length of 0 is not known yet: that is no end.
    if (isPlaying_ && duration.count() > 0 && position >= duration)
        finished();
}

void VoicePlayerService::finished()
{
    // Signalled before the url is cleared, so a directly connected slot can still read which
    // sample ended. stop() clears the url first.
    setPlaying(false);
    currentUrl_.reset();
}

}  // namespace app
