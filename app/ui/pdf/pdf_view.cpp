/*
 * Passes a request to open a document on to the entry function resolved from the PDF library, or
 * answers it here as unavailable when that function cannot be had, and words each opening error
 * for the reader.
 */
#include "app/ui/pdf/pdf_view.h"

#include "app/core/utils/side_library.h"

#include <QDebug>
#include <QWidget>

namespace app::ui {

namespace {

constexpr SideLibrary kPdfLibrary{"pdfview.so", "MIRELO_PDFVIEW_LIBRARY", MIRELO_PDFVIEW_ENTRY};

}  // namespace

QObject *openPdfView(const QString &path, QWidget *parent, std::function<void(PdfViewOpening)> done)
{
    QString reason;
    const auto entry = reinterpret_cast<MireloOpenPdfView>(resolveSideLibrary(kPdfLibrary, &reason));
    if (!entry) {
        qWarning().noquote() << "Cannot load the PDF library:" << reason;
        // This answer comes before the function returns, so `done` cannot count on the caller
        // holding the returned pointer yet.
        done({nullptr, PdfOpenError::unavailable});
        return nullptr;
    }
    return entry(path, parent, std::move(done));
}

QString pdfOpenErrorText(PdfOpenError error)
{
    switch (error) {
    case PdfOpenError::none:
        return {};
    case PdfOpenError::unavailable:
        return QStringLiteral("预览组件无法加载");
    case PdfOpenError::notFound:
        return QStringLiteral("找不到已下载的文件");
    case PdfOpenError::damaged:
        return QStringLiteral("文件已损坏或不是 PDF");
    case PdfOpenError::locked:
        return QStringLiteral("文件已加密，无法预览");
    case PdfOpenError::noPages:
        return QStringLiteral("文件中没有页面");
    case PdfOpenError::tooSlow:
        return QStringLiteral("文件打开超时");
    case PdfOpenError::unknown:
        break;
    }
    // Reached by `unknown`, and by a value outside the enum.
    return QStringLiteral("无法读取文件");
}

}  // namespace app::ui
