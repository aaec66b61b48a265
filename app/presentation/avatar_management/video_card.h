#pragma once
// A time-mark video tile: starts the video within a time limit, muted and looping;
// a tap plays or pauses it. One that cannot start offers "点击播放", which opens the
// address in the system's player.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

class QTimer;

namespace app {

class VideoView;

class VideoCard : public QWidget {
    Q_OBJECT
public:
    enum class Phase { starting, ready, failed };

    explicit VideoCard(QString address, QWidget *parent = nullptr);
    ~VideoCard() override;

    void setAddress(const QString &address);
    QString address() const { return m_address; }
    Phase phase() const { return m_phase; }
    bool isPlaying() const { return m_playing; }
    VideoView *view() const { return m_view; }
    // A tap on the tile: play or pause once started, open outside once failed. False
    // while still starting (the tile's own preview takes the tap).
    bool tap();

    static std::chrono::milliseconds startLimit();
    // Tests shorten the limit; zero restores ten seconds.
    static void setStartLimit(std::chrono::milliseconds limit);

Q_SIGNALS:
    void phaseChanged(app::VideoCard::Phase phase);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void start();
    void fail(const QString &reason);
    void placeView();

    QString m_address;
    QPointer<VideoView> m_view;
    QTimer *m_limit;
    QWidget *m_veil;
    Phase m_phase = Phase::starting;
    bool m_playing = false;
};

// Opens a video address in the system's player; only http and https are handed on.
bool openVideoOutside(const QString &address);

}  // namespace app
