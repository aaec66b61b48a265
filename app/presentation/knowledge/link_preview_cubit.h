#pragma once
// The link preview's state: what a downloadable link points at, and its download into
// the documents folder with progress, cancel and the offer to share.
#include "app/core/cubit/base_cubit.h"
#include "app/core/services/download/download_service.h"

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

struct LinkPreviewState {
    bool isLoading = false;
    std::optional<LinkMetadata> metadata{};
    std::optional<DownloadProgress> downloadProgress{};
    std::optional<DownloadResult> downloadResult{};
    std::optional<DownloadStatus> downloadStatus{};  // none: nothing started
    std::optional<QString> errorMessage{};
    bool autoShare = false;

    bool isDownloading() const { return downloadStatus == DownloadStatus::downloading; }
    bool isCompleted() const { return downloadStatus == DownloadStatus::completed; }
    // received / total x 100; 0 below a total of 1 or without progress.
    double percent() const;
    bool operator==(const LinkPreviewState &) const = default;
};

// "75.0%"
QString linkPercentText(const LinkPreviewState &state);
// "图片", "视频", "音频", "PDF", "文档", "压缩包", else "文件".
QString linkKindName(download::FileType type);

class LinkPreviewCubit : public BaseCubit<LinkPreviewState> {
    Q_OBJECT
public:
    explicit LinkPreviewCubit(std::shared_ptr<DownloadService> service);

    QCoro::Task<> loadLinkMetadata(QString url);
    QCoro::Task<> downloadFile(QString url);
    void cancelDownload();
    DownloadService *service() const { return m_service.get(); }

private:
    void update(const std::function<void(LinkPreviewState &)> &change);

    std::shared_ptr<DownloadService> m_service;
};

}  // namespace app
