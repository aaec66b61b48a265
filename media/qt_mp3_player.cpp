/*
 * Plays one audio source at a time through QMediaPlayer and lets callers await the start of
 * playback. open() has to run first: play(), pause(), resume() and stop() throw while player_ is
 * null, and close() makes it null again. play() sets starting_ and waits on startSettled, which
 * the player's signal handlers emit when loading may be over; play() then reads the outcome from
 * the player itself. A timer sends progress while the player is in PlayingState, and the end of
 * the media calls onFinished_.
 */
#include "media/qt_mp3_player.h"

#include "app/core/network/app_exception.h"
#include "app/core/utils/signal_wait.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>

namespace app {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(20);

QString notOpenText() { return QStringLiteral("播放器未打开"); }
QString startTimeoutText() { return QStringLiteral("音频加载超时"); }
QString invalidMediaText() { return QStringLiteral("无法播放该音频"); }

}  // namespace

QtMp3Player::QtMp3Player(QObject *parent) : Mp3PlayerBackend(parent) {}

QtMp3Player::~QtMp3Player()
{
    close();
}

QCoro::Task<> QtMp3Player::open()
{
    if (player_)
        co_return;
    player_ = new QMediaPlayer(this);
    output_ = new QAudioOutput(this);
    player_->setAudioOutput(output_);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(interval_);
    connect(progressTimer_, &QTimer::timeout, this, &QtMp3Player::reportProgress);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, &QtMp3Player::mediaStatusChanged);
    // The signal carries no error text, because play() wakes and reads error() and errorString()
    // itself.
    connect(player_, &QMediaPlayer::errorOccurred, this, [this] {
        if (starting_)
            Q_EMIT startSettled();
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            progressTimer_->start();
        else
            progressTimer_->stop();
    });
}

void QtMp3Player::setProgressInterval(std::chrono::milliseconds interval)
{
    // Kept even while closed, so that an interval set before open() is applied by it.
    interval_ = interval;
    if (progressTimer_)
        progressTimer_->setInterval(interval_);
}

void QtMp3Player::reportProgress()
{
    if (player_)
        Q_EMIT progress(std::chrono::milliseconds(player_->position()), std::chrono::milliseconds(player_->duration()));
}

void QtMp3Player::mediaStatusChanged()
{
    switch (player_->mediaStatus()) {
    case QMediaPlayer::EndOfMedia:
        // A last report is sent from here, since the timer stops once playback leaves
        // PlayingState.
        reportProgress();
        if (starting_)
            Q_EMIT startSettled();
        if (onFinished_)
            onFinished_();
        break;
    case QMediaPlayer::InvalidMedia:
        if (starting_)
            Q_EMIT startSettled();
        break;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        if (starting_ && player_->playbackState() == QMediaPlayer::PlayingState)
            Q_EMIT startSettled();
        break;
    default:
        break;
    }
}

QCoro::Task<> QtMp3Player::play(QUrl url, std::function<void()> onFinished)
{
    if (!player_)
        throw BusinessException(notOpenText());
    // The object may be destroyed while the coroutine is suspended, so this is tested after the
    // wait before members are touched.
    QPointer<QtMp3Player> self = this;
    // The old callback goes before stop() and setSource(), and the new one is set after them, so a
    // signal raised by the change of source calls neither.
    onFinished_ = {};
    player_->stop();
    player_->setSource(url);
    onFinished_ = std::move(onFinished);
    starting_ = true;
    player_->play();
    const auto loaded = [this] {
        const QMediaPlayer::MediaStatus status = player_->mediaStatus();
        return player_->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia
            || status == QMediaPlayer::EndOfMedia
            || (player_->playbackState() == QMediaPlayer::PlayingState
                && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                    || status == QMediaPlayer::BufferingMedia));
    };
    bool timedOut = false;
    // Tested before the first wait, so a start that settled inside play() does not wait. A wake
    // that leaves loaded() false waits again with a fresh 20 seconds.
    while (!loaded()) {
        if (!co_await waitForSignal(this, &QtMp3Player::startSettled, kStartTimeout)) {
            if (!self)
                co_return;
            if (!player_)
                throw BusinessException(notOpenText());
            timedOut = true;
            break;
        }
        if (!self)
            co_return;
        // close() can run during the wait. It emits startSettled after clearing player_, so the
        // waiting play() ends here at once instead of at the timeout.
        if (!player_)
            throw BusinessException(notOpenText());
    }
    starting_ = false;
    if (player_->error() != QMediaPlayer::NoError) {
        const QString message = player_->errorString();
        onFinished_ = {};
        player_->stop();
        throw BusinessException(message.isEmpty() ? invalidMediaText() : message);
    }
    if (timedOut || player_->mediaStatus() == QMediaPlayer::InvalidMedia) {
        onFinished_ = {};
        player_->stop();
        throw BusinessException(timedOut ? startTimeoutText() : invalidMediaText());
    }
}

QCoro::Task<> QtMp3Player::pause()
{
    if (!player_)
        throw BusinessException(notOpenText());
    player_->pause();
    co_return;
}

QCoro::Task<> QtMp3Player::resume()
{
    if (!player_)
        throw BusinessException(notOpenText());
    player_->play();
    co_return;
}

QCoro::Task<> QtMp3Player::stop()
{
    if (!player_)
        throw BusinessException(notOpenText());
    onFinished_ = {};
    player_->stop();
    co_return;
}

void QtMp3Player::close()
{
    if (!player_)
        return;
    onFinished_ = {};
    starting_ = false;
    // Disconnected before stop(), so the state changes it causes no longer reach the handlers of a
    // player being torn down.
    player_->disconnect(this);
    player_->stop();
    progressTimer_->stop();
    delete player_;
    delete output_;
    delete progressTimer_;
    player_ = nullptr;
    output_ = nullptr;
    progressTimer_ = nullptr;
    // Emitted last, because a play() that wakes here must already find player_ null.
    Q_EMIT startSettled();
}

}  // namespace app
