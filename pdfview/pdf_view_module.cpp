// The entry of data/pdfview.so: a document's pages in Qt's PDF view.
#include "app/ui/pdf/pdf_view.h"

#include <QPdfDocument>
#include <QPdfView>

#include <memory>

namespace {

app::ui::PdfOpenError openError(QPdfDocument::Error error)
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

// The view keeps its document and lets it go before itself: a document closing tells its
// view, which must still be whole then.
class DocumentView : public QPdfView {
public:
    DocumentView(std::unique_ptr<QPdfDocument> document, QWidget *parent)
        : QPdfView(parent), m_document(std::move(document))
    {
        setFrameStyle(QFrame::NoFrame);
        setDocument(m_document.get());
        setPageMode(QPdfView::PageMode::MultiPage);
        setZoomMode(QPdfView::ZoomMode::FitToWidth);
        setPageSpacing(12);
        setDocumentMargins(QMargins(12, 12, 12, 12));
    }
    ~DocumentView() override { setDocument(nullptr); }

private:
    std::unique_ptr<QPdfDocument> m_document;
};

}  // namespace

extern "C" Q_DECL_EXPORT QWidget *mirelo_open_pdf_view(const QString &path, QWidget *parent, app::ui::PdfOpenError *error)
{
    auto document = std::make_unique<QPdfDocument>();
    *error = openError(document->load(path));
    if (*error == app::ui::PdfOpenError::none && document->pageCount() < 1)
        *error = app::ui::PdfOpenError::noPages;
    if (*error != app::ui::PdfOpenError::none)
        return nullptr;
    return new DocumentView(std::move(document), parent);
}
