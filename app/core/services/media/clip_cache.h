#pragma once
// Network clips are fetched whole by the program's own network stack into a bounded
// folder and played from there. A media framework's own HTTP source, torn down while it
// still streams, crashes in its own thread; a file source ends at once, whatever the timing.

#include "app/core/network/cancel_token.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace app {

struct ClipFile {
    QString path;   // the clip on disk; empty on failure
    QString error;  // why it could not be had
    bool ok() const { return !path.isEmpty(); }
};

class ClipCache {
public:
    // A clip larger than this is refused (announced or arriving): time marks are short.
    static constexpr qint64 kLargestClipBytes = 64LL * 1024 * 1024;
    // The folder's share of the disk; the least recently played clips go first.
    static constexpr qint64 kFolderBytes = 256LL * 1024 * 1024;

    // The clip at `url` (http or https) as a file: from the folder when it holds it, else
    // fetched now. Runs on the calling thread's network manager; `cancel` ends the fetch
    // and leaves no file behind.
    static QCoro::Task<ClipFile> fetch(QUrl url, CancelToken cancel);

    // Tests keep clips in a folder of their own; empty restores the user's cache folder.
    static void setFolder(const QString &folder);
    static QString folder();
};

}  // namespace app
