#pragma once
// One network video's player as the media library makes it. It lives on the video thread
// (video_view.cpp): a player opens, decodes and closes its file synchronously, which
// must never hold the window's thread.
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace app {

class VideoPlayback : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts loading `url`; ends in `ready` (muted, looping, paused) or `failed`.
    virtual void open(const QUrl &url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;

    // Tests make their own players (called on the video thread); an empty maker restores
    // the media library's.
    static void setMaker(std::function<VideoPlayback *()> maker);

Q_SIGNALS:
    void ready();
    void failed(const QString &reason);
    // Each new picture, copied out of the player's frame as the frame came.
    void pictured(const QImage &picture);
    // What the player does now; told before `ready` and on every change after it.
    void reported(bool playing, qint64 positionMs, bool muted, bool looping);
};

}  // namespace app
