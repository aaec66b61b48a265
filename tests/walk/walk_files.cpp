#include "tests/walk/walk_files.h"

#include "tests/walk/walk_turns.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace walk {
namespace {

bool within(const QString &path, const QString &root)
{
    const QString clean = QDir::cleanPath(path);
    return clean == root || clean.startsWith(root + u'/');
}

}  // namespace

bool ScratchFiles::start()
{
    if (!m_dir.isValid())
        return false;
    const QDir dir(m_dir.path());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    if (!picture.save(dir.filePath(QStringLiteral("picture.png"))))
        return false;
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    if (!text.open(QIODevice::WriteOnly) || text.write("walk\n") < 0)
        return false;
    text.close();
    if (!QDir::setCurrent(m_dir.path()))
        return false;
    qApp->installEventFilter(this);
    return true;
}

bool ScratchFiles::eventFilter(QObject *watched, QEvent *event)
{
    const WalkersCode walkers;
    if (event->type() != QEvent::Show)
        return false;
    // The chooser's own warnings (a name typed that names no file) run a modal loop beneath
    // the walk's wait, where no step can answer them: they are answered as a user reads and
    // closes them. The chooser stays, and the walk goes on in it.
    if (auto *box = qobject_cast<QMessageBox *>(watched); box && qobject_cast<QFileDialog *>(box->parentWidget())) {
        const QPointer<QMessageBox> guarded(box);
        QTimer::singleShot(0, box, [guarded] {
            if (guarded)
                guarded->done(QMessageBox::Ok);
        });
        return false;
    }
    auto *chooser = qobject_cast<QFileDialog *>(watched);
    if (!chooser || chooser->property("walkScratch").toBool())
        return false;
    chooser->setProperty("walkScratch", true);
    const QString root = QDir::cleanPath(m_dir.path());
    chooser->setOption(QFileDialog::ReadOnly);
    // Qt's "replace the file?" box runs a modal loop beneath the walk's own wait, where no
    // step can answer it; the scratch folder's files are the walk's to save over.
    chooser->setOption(QFileDialog::DontConfirmOverwrite);
    chooser->setSidebarUrls({QUrl::fromLocalFile(root)});
    chooser->setDirectory(root);
    const QPointer<QFileDialog> guarded(chooser);
    QObject::connect(chooser, &QFileDialog::directoryEntered, chooser, [guarded, root](const QString &entered) {
        if (!within(entered, root))
            QTimer::singleShot(0, guarded, [guarded, root] {
                if (guarded)
                    guarded->setDirectory(root);
            });
    });
    return false;
}

}  // namespace walk
