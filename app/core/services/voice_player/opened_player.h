#pragma once
// One platform player, opened once on demand with its progress every 200 ms;
// every operation of its owner first waits for the opening to end.

#include "app/core/lifetime_scope.h"
#include "app/core/services/voice_player/mp3_player_backend.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace app {

class OpenedPlayer : public QObject {
    Q_OBJECT
public:
    using Opened = std::function<void(Mp3PlayerBackend &)>;
    using Failed = std::function<void(const QString &)>;

    // `onOpened` subscribes to the player; `onFailed` hears the opening's failure once.
    OpenedPlayer(Opened onOpened, Failed onFailed = {});
    ~OpenedPlayer() override;

    // Starts opening unless it has started; never waits.
    void startOpening();
    // The open player; throws the opening's failure (every time).
    QCoro::Task<Mp3PlayerBackend *> ready();
    bool isReady() const { return isReady_; }
    // Closes the player without waiting.
    void close();

    static constexpr std::chrono::milliseconds kProgressInterval{200};

Q_SIGNALS:
    void initDone();

private:
    QCoro::Task<> open();

    Opened onOpened_;
    Failed onFailed_;
    std::unique_ptr<Mp3PlayerBackend> player_;
    bool started_ = false;
    bool settled_ = false;
    bool isReady_ = false;
    std::exception_ptr failure_;
    LifetimeScope scope_;  // last: ends first
};

}  // namespace app
