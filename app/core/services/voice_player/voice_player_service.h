#pragma once
// The one voice-sample player of the app: a new sample stops the one playing,
// whichever screen started it. The player is opened on first use.

#include "app/core/lifetime_scope.h"
#include "app/core/services/voice_player/opened_player.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class VoicePlayerService : public QObject {
    Q_OBJECT
public:
    VoicePlayerService();
    ~VoicePlayerService() override;

    // Throws what the player threw after resetting the state.
    QCoro::Task<> play(QString url);
    QCoro::Task<> pause();
    QCoro::Task<> resume();
    QCoro::Task<> stop();

    std::optional<QString> currentUrl() const { return currentUrl_; }
    bool isPlaying() const { return isPlaying_; }
    bool isReady() const { return player_.isReady(); }

Q_SIGNALS:
    // playingStream: true when playback starts or resumes, false otherwise.
    void playingChanged(bool playing);
    // positionStream: one per progress report.
    void positionChanged(std::chrono::milliseconds position);

private:
    void onProgress(std::chrono::milliseconds position, std::chrono::milliseconds duration);
    void finished();
    void setPlaying(bool playing);

    std::optional<QString> currentUrl_;
    bool isPlaying_ = false;
    OpenedPlayer player_;
    LifetimeScope scope_;  // last: ends first
};

}  // namespace app
