#pragma once
// A view that plays one network video, muted and looping. Its player lives on the video
// thread, made there by the media library, which that thread loads: opening, stopping and
// ending a video never hold the window's thread.
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace app {

class VideoView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Starts loading `url`; ends in `ready` (muted, looping, paused) or `failed`.
    virtual void open(const QUrl &url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isMuted() const = 0;
    virtual bool isLooping() const = 0;
    virtual qint64 positionMs() const = 0;

    // A view over a player of the media library; one that cannot be loaded ends in `failed`.
    static VideoView *create(QWidget *parent);
    // Tests make their own views; an empty maker restores the library's.
    static void setMaker(std::function<VideoView *(QWidget *)> maker);
    // Ends every player and joins the video thread, as the application's end does; the next
    // view starts it again.
    static void endVideoThread();

Q_SIGNALS:
    void ready();
    void failed(const QString &reason);
};

}  // namespace app
