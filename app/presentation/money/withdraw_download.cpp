/*
 * Downloads a document for the withdrawal pages and tells the user how it went. The address is
 * checked first, so a blank one or one of another scheme ends with a message and no request. A
 * good one goes to the DocumentService, whose result or exception becomes the closing message.
 */
#include "app/presentation/money/withdraw_download.h"

#include "app/core/services/download/document_service.h"
#include "app/di/service_locator.h"
#include "app/presentation/invites/withdraw_records.h"
#include "app/presentation/money/money_widgets.h"

#include <QUrl>

namespace app::money {

namespace {

QString missingAddressText() { return QStringLiteral("发票文件不存在或URL无效"); }
QString badAddressText() { return QStringLiteral("发票链接格式无效，无法下载"); }
QString startingText() { return QStringLiteral("开始下载..."); }
QString failedPrefix() { return QStringLiteral("下载失败："); }

// Without a replacement, the locator's service is used if one is registered, else a plain one.
std::shared_ptr<DocumentService> documentService()
{
    std::unique_ptr<DocumentService> made = DocumentServiceMaker::make([]() -> std::unique_ptr<DocumentService> {
        if (serviceLocator().isRegistered<DocumentService>())
            return serviceLocator().make<DocumentService>();
        return std::make_unique<DocumentService>();
    });
    return std::shared_ptr<DocumentService>(std::move(made));
}

// A text without a scheme, such as "file.pdf", gives an empty one and is refused, as is "ftp".
bool isWebAddress(const QString &url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

// The arguments are taken by value, so the coroutine's frame keeps them across the await.
QCoro::Task<> downloadWithdrawDocument(QPointer<SnackArea> area, QString fileName, QString url)
{
    if (url.trimmed().isEmpty()) {
        if (area)
            area->showMessage(missingAddressText(), SnackArea::Kind::error, 2000);
        co_return;
    }
    if (!isWebAddress(url.trimmed())) {
        if (area)
            area->showMessage(badAddressText(), SnackArea::Kind::error, 2000);
        co_return;
    }
    if (area)
        area->showMessage(startingText(), SnackArea::Kind::plain, 1000);
    const std::shared_ptr<DocumentService> service = documentService();
    try {
        const QString address = url.trimmed();
        const DocumentDownloadResult result = co_await service->downloadDocument(fileName, address);
        if (area)
            area->showMessage(result.message, result.success ? SnackArea::Kind::plain : SnackArea::Kind::error,
                              result.success ? 5000 : 3000);
    } catch (...) {
        // The sheet's invoice buttons drop the task, so an exception not caught here would reach
        // nobody.
        const QString text = failedPrefix() + exceptionText(std::current_exception());
        if (area)
            area->showMessage(text, SnackArea::Kind::error, 3000);
    }
}

}  // namespace app::money
