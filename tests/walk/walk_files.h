#pragma once
// The files the walk's clicks may reach. A random walk in Qt's file chooser renames (a
// second click on a chosen row), makes folders and saves over files: the chooser is kept in
// a scratch folder of the walk's own, read-only as a model, and led back there from any
// other folder.
#include <QObject>
#include <QTemporaryDir>

namespace walk {

class ScratchFiles : public QObject {
public:
    // Makes the scratch folder with a picture and a text to choose, and makes it the
    // process's working folder. False when it cannot be made.
    bool start();
    QString path() const { return m_dir.path(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTemporaryDir m_dir;
};

}  // namespace walk
