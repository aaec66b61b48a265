#include "app/core/services/download/share_sheet.h"

#include "app/core/utils/checked_write.h"
#include "app/core/utils/platform_utils.h"
#include "app/ui/kit/window_focus.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <stdexcept>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorothread.h>

namespace app {

namespace {

std::shared_ptr<ShareSheet> &slot()
{
    static std::shared_ptr<ShareSheet> sheet = std::make_shared<DesktopShareSheet>();
    return sheet;
}

QString saveCaption()
{
    return QStringLiteral("另存为");
}

std::runtime_error copyFailed(const QString &why)
{
    return std::runtime_error(why.toStdString());
}

// Where the save dialog opens: the user's Downloads folder, while it exists.
QString defaultFolder()
{
    for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir(folder).exists())
            return folder;
    }
    return QDir::homePath();
}

}  // namespace

std::shared_ptr<ShareSheet> ShareSheet::current()
{
    return slot();
}

void ShareSheet::setCurrent(std::shared_ptr<ShareSheet> sheet)
{
    slot() = sheet ? std::move(sheet) : std::make_shared<DesktopShareSheet>();
}

DesktopShareSheet::DesktopShareSheet(Reveal reveal) : m_reveal(std::move(reveal))
{
    if (!m_reveal)
        m_reveal = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

QCoro::Task<bool> DesktopShareSheet::shareFiles(QStringList paths, QRect origin)
{
    Reveal reveal = m_reveal;
    if (paths.isEmpty())
        co_return false;
    const QString source = paths.first();
    // Awaited, not run in a nested loop. Over the app's own window, not whichever is active:
    // a share that ends a download may find none, and an unowned dialog blocks nothing and
    // gives the keyboard back to nothing.
    QPointer<QFileDialog> dialog = new QFileDialog(PlatformUtils::rootWidget(), saveCaption(),
                                                   QDir(defaultFolder()).filePath(QFileInfo(source).fileName()));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::WindowModal);
    auto chosen = std::make_shared<QString>();
    QObject::connect(dialog.data(), &QFileDialog::fileSelected, dialog.data(),
                     [chosen](const QString &file) { *chosen = file; });
    ui::returnKeyboardOnHide(dialog);
    dialog->open();
    co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (dialog)
        dialog->deleteLater();
    if (chosen->isEmpty())
        co_return false;
    const QString target = *chosen;

    // The copy runs off the UI thread; the file may be large.
    auto error = std::make_shared<QString>();
    QThread *worker = QThread::create([source, target, error]() {
        if (QFileInfo(target) == QFileInfo(source))
            return;
        // The dialog has asked before replacing a file; a copy cut short keeps the old one.
        copyFileChecked(source, target, error.get());
    });
    worker->start();
    co_await qCoro(worker).waitForFinished();
    worker->deleteLater();
    if (!error->isEmpty())
        throw copyFailed(*error);
    reveal(QFileInfo(target).absolutePath());
    co_return true;
}

QCoro::Task<> DesktopShareSheet::shareText(QString text, QString subject, QRect origin)
{
    if (QClipboard *clipboard = QApplication::clipboard())
        clipboard->setText(text);
    co_return;
}

}  // namespace app
