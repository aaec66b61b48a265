#pragma once
// Links that point at files outside the service: what they point at (a HEAD request),
// downloading one into the documents folder with progress and cancel, handing a local
// file to the share sheet and copying a link.
//
// Requests go out plain (PlainHttp): no service headers, never the user's token, no
// time-outs. A name taken from a link is reduced to a plain base name and never
// replaces a file that exists ("name (1).pdf" then); only a 2xx answer completes a
// download, and a failed or cancelled one leaves no file behind.

#include "app/core/network/cancel_token.h"
#include "app/core/services/download/plain_http.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

// The kind of a linked file. Its own namespace: the file picker has a FileType of its own.
namespace download {
enum class FileType { pdf, image, video, audio, archive, document, unknown };
}

struct LinkMetadata {
    QString fileName;
    std::optional<qint64> fileSize;
    download::FileType fileType = download::FileType::unknown;
    bool isDownloadable = false;

    QString formattedFileSize() const;  // "未知大小" without a size
    bool operator==(const LinkMetadata &) const = default;
};

struct DownloadProgress {
    qint64 received = 0;
    qint64 total = 0;
    bool operator==(const DownloadProgress &) const = default;
};

enum class DownloadStatus { downloading, completed, failed, cancelled };

// How handing a file to the share sheet ended.
enum class ShareOutcome { shared, dismissed, failed };

struct DownloadResult {
    QString filePath;  // empty unless completed
    DownloadStatus status = DownloadStatus::failed;
    QString message;   // why it failed, in the user's words; empty when completed
    bool operator==(const DownloadResult &) const = default;
};

class DownloadService {
public:
    using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

    // `documentsFolder` empty: the platform's documents folder. `client` gives the link
    // look-up its time-outs (default: the download client's).
    explicit DownloadService(QString documentsFolder = {}, std::shared_ptr<const DownloadHttpClient> client = {});

    // Never fails: a refused, failed or timed-out HEAD still gives the name and the
    // downloadable flag from the link.
    QCoro::Task<LinkMetadata> fetchLinkMetadata(QString url);
    // Never fails; every failure is a `failed` or `cancelled` result. Progress is
    // (received, total); with no usable length the received count stands for the total.
    QCoro::Task<DownloadResult> downloadWithProgress(QString fileName, ProgressCallback onProgress, QString url);
    // Cancels the download in progress, if any.
    void cancelDownload();
    // Offers one local file through the share sheet; failures are shown as toasts.
    QCoro::Task<> shareFile(QString filePath, QRect shareOrigin);
    // The same, saying how it ended: a failure has shown its toast, a dismissal nothing.
    QCoro::Task<ShareOutcome> shareFileChecked(QString filePath, QRect shareOrigin);
    static void copyLink(const QString &url);

    static QString formattedFileSize(qint64 size);
    static download::FileType fileTypeFor(const QString &contentType);
    static bool isDownloadableName(const QString &fileName);
    // The last path segment, percent-decoded; "downloaded_file_<ms>" without one.
    static QString fileNameFromUrl(const QString &url);

private:
    QString m_documentsFolder;
    std::shared_ptr<const DownloadHttpClient> m_client;
    // Shared so that a download keeps its slot even if the service goes first.
    std::shared_ptr<std::optional<CancelToken>> m_current;
};

}  // namespace app
