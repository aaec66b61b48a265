#include "runner/window_snapshot.h"

#include <QPixmap>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace runner {

WindowSnapshot::WindowSnapshot(QWidget *window, QString path, QObject *parent)
    : QObject(parent), window_(window), path_(std::move(path)), timer_(new QTimer(this))
{
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
    timer_->start();
}

bool WindowSnapshot::refresh()
{
    if (!window_ || !window_->isVisible())
        return false;
    const QImage image = window_->grab().toImage();
    if (image == last_)
        return true;
    // Written aside and moved into place, so a viewer never opens half a file.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        return false;
    last_ = image;
    return true;
}

}  // namespace runner
