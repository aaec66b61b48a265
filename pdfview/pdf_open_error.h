#pragma once
// What the PDF library's load says, in the preview's words; shared by the library and
// the helper process that opens a document first.
#include "app/ui/pdf/pdf_view.h"

#include <QPdfDocument>

namespace pdfview {

inline app::ui::PdfOpenError openError(QPdfDocument::Error error)
{
    using app::ui::PdfOpenError;
    switch (error) {
    case QPdfDocument::Error::None:
        return PdfOpenError::none;
    case QPdfDocument::Error::FileNotFound:
        return PdfOpenError::notFound;
    case QPdfDocument::Error::InvalidFileFormat:
        return PdfOpenError::damaged;
    case QPdfDocument::Error::IncorrectPassword:
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return PdfOpenError::locked;
    default:
        return PdfOpenError::unknown;
    }
}

// Loads `document` from `path` and reads every page's size, the same steps in the
// helper and in the library, so a document the helper opened in time opens here too.
inline app::ui::PdfOpenError loadDocument(QPdfDocument &document, const QString &path, QList<QSizeF> *pageSizes)
{
    const app::ui::PdfOpenError error = openError(document.load(path));
    if (error != app::ui::PdfOpenError::none)
        return error;
    const int pages = document.pageCount();
    if (pages < 1)
        return app::ui::PdfOpenError::noPages;
    pageSizes->reserve(pages);
    for (int page = 0; page < pages; ++page)
        pageSizes->append(document.pagePointSize(page));
    return app::ui::PdfOpenError::none;
}

}  // namespace pdfview
