/*
 * Holds the state of one link: its metadata, and a download that can be cancelled. Both coroutines
 * publish a starting state, await the service, and then publish a result or an error. Since the
 * page can go or the user can cancel during an await, they check the lifetime, and in places the
 * download status, before touching the state again.
 */
#include "app/presentation/knowledge/link_preview_cubit.h"

#include <exception>

namespace app {

namespace {

QString linkErrorText(const char *prefix, const std::exception &error)
{
    return QString::fromUtf8(prefix) + QString::fromUtf8(error.what());
}

}  // namespace

// Totals below 1 give 0, which avoids dividing by zero when the size is not known. 3 of 4 bytes
// give 75.
double LinkPreviewState::percent() const
{
    if (!downloadProgress || downloadProgress->total < 1)
        return 0;
    return double(downloadProgress->received) / double(downloadProgress->total) * 100.0;
}

QString linkPercentText(const LinkPreviewState &state)
{
    return QString::number(state.percent(), 'f', 1) + QStringLiteral("%");
}

QString linkKindName(download::FileType type)
{
    switch (type) {
    case download::FileType::image:
        return QStringLiteral("图片");
    case download::FileType::video:
        return QStringLiteral("视频");
    case download::FileType::audio:
        return QStringLiteral("音频");
    case download::FileType::pdf:
        return QStringLiteral("PDF");
    case download::FileType::document:
        return QStringLiteral("文档");
    case download::FileType::archive:
        return QStringLiteral("压缩包");
    case download::FileType::unknown:
        break;
    }
    return QStringLiteral("文件");
}

LinkPreviewCubit::LinkPreviewCubit(std::shared_ptr<DownloadService> service)
    : BaseCubit(LinkPreviewState{}), m_service(std::move(service))
{
}

// Each change is made on a copy of the current state and emitted whole, so fields the change
// leaves alone carry over.
void LinkPreviewCubit::update(const std::function<void(LinkPreviewState &)> &change)
{
    LinkPreviewState next = state();
    change(next);
    emit(next);
}

// The url is taken by value because the coroutine outlives the call. Metadata from an earlier load
// stays in the state while a new one runs, and also if it fails.
QCoro::Task<> LinkPreviewCubit::loadLinkMetadata(QString url)
{
    const auto alive = lifetime();
    // A local owner keeps the service alive across the await even if the cubit is destroyed
    // meanwhile.
    const std::shared_ptr<DownloadService> service = m_service;
    update([](LinkPreviewState &s) {
        s.isLoading = true;
        s.errorMessage.reset();
    });
    try {
        const LinkMetadata metadata = co_await service->fetchLinkMetadata(url);
        if (!alive)
            co_return;
        update([&](LinkPreviewState &s) {
            s.metadata = metadata;
            s.isLoading = false;
        });
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        const QString message = linkErrorText("获取链接信息失败: ", error);
        update([&](LinkPreviewState &s) {
            s.isLoading = false;
            s.errorMessage = message;
        });
    }
}

QCoro::Task<> LinkPreviewCubit::downloadFile(QString url)
{
    // A second request during a running download is dropped.
    if (state().isDownloading())
        co_return;
    const auto alive = lifetime();
    // The download runs on when the page goes; only its states are dropped.
    const std::shared_ptr<DownloadService> service = m_service;
    // Clearing the previous result and error here keeps a retry from showing them. Progress of 0
    // out of 1 reads as 0% until the first report.
    update([](LinkPreviewState &s) {
        s.downloadStatus = DownloadStatus::downloading;
        s.autoShare = true;
        s.downloadProgress = DownloadProgress{0, 1};
        s.downloadResult.reset();
        s.errorMessage.reset();
    });
    try {
        const LinkMetadata metadata = co_await service->fetchLinkMetadata(url);
        if (!alive || !state().isDownloading())  // cancelled before it began
            co_return;
        // Progress can still arrive after a cancel or after the page has gone; such reports are
        // ignored so that they do not bring the progress back.
        auto onProgress = [this, alive](qint64 received, qint64 total) {
            if (!alive || !state().isDownloading())
                return;
            update([&](LinkPreviewState &s) { s.downloadProgress = DownloadProgress{received, total}; });
        };
        const DownloadResult result = co_await service->downloadWithProgress(metadata.fileName, onProgress, url);
        if (!alive)
            co_return;
        update([&](LinkPreviewState &s) {
            s.downloadResult = result;
            // The service may return a status other than completed without throwing, so the status
            // is taken from the result, and sharing is offered only for a completed one.
            s.downloadStatus = result.status;
            s.downloadProgress.reset();
            s.autoShare = result.status == DownloadStatus::completed;
        });
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        const QString message = linkErrorText("下载失败: ", error);
        update([&](LinkPreviewState &s) {
            s.downloadStatus = DownloadStatus::failed;
            s.errorMessage = message;
            s.downloadProgress.reset();
        });
    }
}

// The state turns to cancelled at once, without waiting for the service; downloadFile() sees this
// after its metadata await and does not start the transfer.
void LinkPreviewCubit::cancelDownload()
{
    m_service->cancelDownload();
    update([](LinkPreviewState &s) {
        s.downloadStatus = DownloadStatus::cancelled;
        s.downloadProgress.reset();
        s.errorMessage = QStringLiteral("下载已取消");
    });
}

}  // namespace app
