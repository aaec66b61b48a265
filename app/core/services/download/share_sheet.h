#pragma once
// The system share sheet. This desktop has none: `DesktopShareSheet` offers a file
// through a "save as" dialog (in the Downloads folder, under the file's own name) and
// then shows the saved copy in its folder, and puts a shared text on the clipboard. Failures are thrown (std::exception) to the caller.

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QWidget;

namespace app {

class ShareSheet {
public:
    virtual ~ShareSheet() = default;

    // `origin` is the rectangle of the control that asked (where a sheet would sit).
    // False when the user dismissed the sheet and nothing was handed on.
    virtual QCoro::Task<bool> shareFiles(QStringList paths, QRect origin) = 0;
    virtual QCoro::Task<> shareText(QString text, QString subject, QRect origin) = 0;

    // The sheet the services use (the desktop form until another is set).
    static std::shared_ptr<ShareSheet> current();
    static void setCurrent(std::shared_ptr<ShareSheet> sheet);
};

class DesktopShareSheet : public ShareSheet {
public:
    // Opens the folder of a saved copy; by default the desktop's file manager.
    using Reveal = std::function<void(const QString &folder)>;
    explicit DesktopShareSheet(Reveal reveal = {});

    QCoro::Task<bool> shareFiles(QStringList paths, QRect origin) override;
    QCoro::Task<> shareText(QString text, QString subject, QRect origin) override;

private:
    Reveal m_reveal;
};

}  // namespace app
