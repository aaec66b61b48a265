#pragma once
// Keeps a PNG of a window up to date, for running without a screen: whoever runs
// the program headless can open the file to see it.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

namespace runner {

class WindowSnapshot : public QObject {
public:
    // Checks the window twice a second and rewrites `path` when its picture changed.
    WindowSnapshot(QWidget *window, QString path, QObject *parent = nullptr);

    // Writes the picture now if it changed; true when the file holds the current one.
    bool refresh();

private:
    QPointer<QWidget> window_;
    QString path_;
    QImage last_;
    QTimer *timer_;
};

}  // namespace runner
