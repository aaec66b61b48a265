#pragma once
// A view that plays one network video, muted and looping; Qt Multimedia's side lives in
// the media library, so nothing of it loads before the first video view is made.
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

    // The media library's view; null when the library cannot be loaded.
    static VideoView *create(QWidget *parent);
    // Tests make their own views; an empty maker restores the library's.
    static void setMaker(std::function<VideoView *(QWidget *)> maker);

Q_SIGNALS:
    void ready();
    void failed(const QString &reason);
};

}  // namespace app
