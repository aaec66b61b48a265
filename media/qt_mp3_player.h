/*
 * Holds the state of one playback: Qt objects that exist together from open() to close(), and the
 * callback and start flag of the latest play().
 */
#pragma once
// Mp3PlayerBackend over QMediaPlayer and QAudioOutput, both made by open().

#include "app/core/services/voice_player/mp3_player_backend.h"

class QAudioOutput;
class QMediaPlayer;
class QTimer;

namespace app {

class QtMp3Player : public Mp3PlayerBackend {
    Q_OBJECT
public:
    explicit QtMp3Player(QObject *parent = nullptr);
    ~QtMp3Player() override;

    QCoro::Task<> open() override;
    void setProgressInterval(std::chrono::milliseconds interval) override;
    QCoro::Task<> play(QUrl url, std::function<void()> onFinished) override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<> stop() override;
    void close() override;

Q_SIGNALS:
    // Loading ended: started, failed or already over.
    void startSettled();

private:
    void reportProgress();
    void mediaStatusChanged();

    QMediaPlayer *player_ = nullptr;
    QAudioOutput *output_ = nullptr;
    QTimer *progressTimer_ = nullptr;
    std::chrono::milliseconds interval_{200};
    // Cleared by stop(), close() and a failed start, so those do not report a finished track.
    std::function<void()> onFinished_;
    // Lets the player's signal handlers emit startSettled just while play() is waiting.
    bool starting_ = false;
};

}  // namespace app
