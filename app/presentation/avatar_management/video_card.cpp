/*
 * Plays one video in a square inside the tile and hands it to the system's player when that fails.
 * setAddress() drops the old player and start() makes a new one under a time limit; the player's
 * signals or the timer then move the phase on from starting. A failure may still follow ready, but
 * only setAddress() leads out of failed. What a tap does and what is painted both depend on the
 * phase.
 */
#include "app/presentation/avatar_management/video_card.h"

#include "app/core/services/media/video_view.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/trace_log.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/kit_icons.h"

#include <QDesktopServices>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>

namespace app {

namespace {

// One value serves all cards. It is read when a start begins, so a change does not touch a timer
// already running.
std::chrono::milliseconds &videoStartLimit()
{
    static std::chrono::milliseconds limit{10000};
    return limit;
}

// Over a paused video: a dark layer with a play symbol.
class PlayVeil : public QWidget {
public:
    explicit PlayVeil(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, 90));
        ui::KitIcons::paint(p, QRectF((width() - 48) / 2.0, (height() - 48) / 2.0, 48, 48),
                            QStringLiteral("assets/images/profile/video_play_filled.png"), QColor(Qt::white));
    }
};

}  // namespace

bool openVideoOutside(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // An address without a scheme, such as "clip.mp4", is refused here with a toast; a failure to
    // launch below is only logged.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        ToastUtil::showError(QStringLiteral("无法打开该视频地址"));
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        qCDebug(lcTrace).noquote() << "Failed to open video:" << address;
        return false;
    }
    return true;
}

VideoCard::VideoCard(QString address, QWidget *parent)
    : QWidget(parent), m_limit(new QTimer(this)), m_veil(new PlayVeil(this))
{
    m_veil->hide();
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] { fail(QStringLiteral("Video initialization timeout")); });
    // Without a backend this fails inside the constructor, before anyone can connect to
    // phaseChanged, so a new card's owner has to read phase() as well.
    setAddress(address);
}

VideoCard::~VideoCard() = default;

std::chrono::milliseconds VideoCard::startLimit() { return videoStartLimit(); }

void VideoCard::setStartLimit(std::chrono::milliseconds limit)
{
    videoStartLimit() = limit.count() > 0 ? limit : std::chrono::milliseconds(10000);
}

void VideoCard::setAddress(const QString &address)
{
    // With no player the start goes ahead even for an equal address: in the constructor when the
    // address is empty, or again after no backend was found.
    if (address == m_address && m_view)
        return;
    m_address = address;
    // The old player goes first.
    delete m_view;
    m_playing = false;
    m_phase = Phase::starting;
    m_veil->hide();
    start();
    update();
}

void VideoCard::start()
{
    m_view = VideoView::create(this);
    if (!m_view) {
        fail(QStringLiteral("no video backend"));
        return;
    }
    m_view->hide();
    connect(m_view, &VideoView::ready, this, [this] {
        // A ready that comes after the time limit is ignored, so a tile that has failed does not
        // change under the user.
        if (m_phase != Phase::starting)
            return;
        m_limit->stop();
        m_phase = Phase::ready;
        placeView();
        m_view->show();
        m_veil->show();
        // The player was created after the veil and so lies above it until the veil is raised.
        m_veil->raise();
        update();
        Q_EMIT phaseChanged(m_phase);
    });
    connect(m_view, &VideoView::failed, this, [this](const QString &reason) { fail(reason); });
    // The timer and both connections are set up before open(), so even an answer given during that
    // call is handled.
    m_limit->start(videoStartLimit());
    m_view->open(QUrl(m_address));
}

void VideoCard::fail(const QString &reason)
{
    // Time limit and player may both report a failure; the first one counts, and phaseChanged goes
    // out once.
    if (m_phase == Phase::failed)
        return;
    m_limit->stop();
    qCDebug(lcTrace).noquote() << "Video init error:" << reason;
    // The player is hidden but kept, so setting the same address again does not restart it.
    if (m_view) {
        m_view->pause();
        m_view->hide();
    }
    m_phase = Phase::failed;
    m_playing = false;
    m_veil->hide();
    update();
    Q_EMIT phaseChanged(m_phase);
}

bool VideoCard::tap()
{
    switch (m_phase) {
    case Phase::starting:
        return false;
    case Phase::failed:
        openVideoOutside(m_address);
        return true;
    case Phase::ready:
        // What the tile asked last, not what the player last told: a second tap may come
        // before the player's news of the first.
        if (m_playing)
            m_view->pause();
        else
            m_view->play();
        m_playing = !m_playing;
        m_veil->setVisible(!m_playing);
        m_veil->raise();
        update();
        return true;
    }
    return false;
}

void VideoCard::placeView()
{
    if (!m_view)
        return;
    // The largest centred square: a tile of 120 x 80 gives a side of 80 at x = 20, y = 0.
    const int side = std::min(width(), height());
    m_view->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
}

void VideoCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeView();
    m_veil->setGeometry(rect());
}

void VideoCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor faint(255, 255, 255, 178);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 11, 11);
    // This clips only what is painted here; the player and the veil are child widgets that paint
    // themselves.
    p.setClipPath(box);
    if (m_phase == Phase::failed) {
        p.fillRect(rect(), QColor(0, 0, 0, 222));
        ui::KitIcons::paint(p, QRectF((width() - 40) / 2.0, height() / 2.0 - 30, 40, 40),
                            QStringLiteral("assets/images/profile/video_play_outline.png"), faint);
        p.setFont(ui::AppFonts::font(11, 400));
        p.setPen(faint);
        p.drawText(QRectF(0, height() / 2.0 + 14, width(), 18), Qt::AlignCenter, QStringLiteral("点击播放"));
        return;
    }
    p.fillRect(rect(), Qt::black);
    if (m_phase == Phase::starting) {
        // A white arc turning is drawn by the tile's spinner; here only the box.
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, and negative spans run clockwise: from
        // twelve o'clock three quarters round to nine, leaving the upper left open.
        p.drawArc(QRectF(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24), 90 * 16, -270 * 16);
    }
}

}  // namespace app
