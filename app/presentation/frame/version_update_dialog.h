#pragma once
// The update notice: the version change, the release notes as bullets, and the button
// that opens the download address in the browser. A forced update has no cancel button
// and cannot be dismissed.
#include "app/data/entity/device_entity.h"

#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QPushButton;
class QScrollArea;

namespace app {

class VersionUpdateDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 391;
    static constexpr int kHeight = 380;

    VersionUpdateDialog(PcVersionResponse latestVersion, QString currentVersion, QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *updateButton() const { return m_update; }
    QScrollArea *body() const { return m_body; }
    QString versionLine() const;

    // Opens an address with the system's handler and tells whether it could; tests
    // install their own.
    using UrlOpener = std::function<bool(const QUrl &)>;
    static void setUrlOpener(UrlOpener opener);

    // Only web addresses are handed to the system; anything else counts as an address
    // that cannot be opened.
    static bool isLaunchable(const QUrl &url);

private:
    void onUpdate();

    PcVersionResponse m_version;
    QString m_current;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_update = nullptr;
    QScrollArea *m_body = nullptr;
};

// Completes when the dialog closes.
QCoro::Task<> showVersionUpdateDialog(bool barrierDismissible, PcVersionResponse latestVersion);

}  // namespace app
