#pragma once
// The platform's audio player behind the voice-sample and greeting players:
// opened once, plays one URL at a time, reports progress while it plays.

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace app {

// Failures are thrown as AppException with the text to show.
class Mp3PlayerBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<> open() = 0;
    virtual void setProgressInterval(std::chrono::milliseconds interval) = 0;
    // Returns once playback has started; `onFinished` runs when the audio ends.
    virtual QCoro::Task<> play(QUrl url, std::function<void()> onFinished) = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual void close() = 0;

    // What the players are given; empty restores the Qt Multimedia one.
    using Maker = std::function<std::unique_ptr<Mp3PlayerBackend>()>;
    static std::unique_ptr<Mp3PlayerBackend> create();
    static void setMaker(Maker maker);

Q_SIGNALS:
    // Position and length so far (0 while unknown).
    void progress(std::chrono::milliseconds position, std::chrono::milliseconds duration);
};

}  // namespace app
