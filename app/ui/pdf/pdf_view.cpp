#include "app/ui/pdf/pdf_view.h"

#include "app/core/utils/side_library.h"

#include <QDebug>
#include <QWidget>

namespace app::ui {

namespace {

constexpr SideLibrary kPdfLibrary{"pdfview.so", "MIRELO_PDFVIEW_LIBRARY", MIRELO_PDFVIEW_ENTRY};

}  // namespace

PdfViewOpening openPdfView(const QString &path, QWidget *parent)
{
    QString reason;
    const auto entry = reinterpret_cast<MireloOpenPdfView>(resolveSideLibrary(kPdfLibrary, &reason));
    if (!entry) {
        qWarning().noquote() << "Cannot load the PDF library:" << reason;
        return {nullptr, PdfOpenError::unavailable};
    }
    PdfOpenError error = PdfOpenError::unknown;
    QWidget *view = entry(path, parent, &error);
    return view ? PdfViewOpening{view, PdfOpenError::none} : PdfViewOpening{nullptr, error};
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
    case PdfOpenError::unknown:
        break;
    }
    return QStringLiteral("无法读取文件");
}

}  // namespace app::ui
