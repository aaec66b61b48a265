#pragma once
// A PDF document on screen behind a small seam. Qt's PDF module lives in a library of
// its own (data/pdfview.so), loaded on the first document shown: a run that shows none
// never maps it.
#include <QString>

class QWidget;

namespace app::ui {

enum class PdfOpenError { none, unavailable, notFound, damaged, locked, noPages, unknown };

struct PdfViewOpening {
    QWidget *view = nullptr;  // the caller's; null on an error
    PdfOpenError error = PdfOpenError::none;
};

// A view of the document at `path`: its pages one under another, each as wide as the
// view, scrolling. The library is loaded on the first call (`unavailable` with the
// reason printed when it cannot be, and the next call tries again).
PdfViewOpening openPdfView(const QString &path, QWidget *parent = nullptr);

// What the reader is told for `error`.
QString pdfOpenErrorText(PdfOpenError error);

}  // namespace app::ui

// The C entry of the library: the view, or null with `*error` set.
extern "C" {
using MireloOpenPdfView = QWidget *(*)(const QString &path, QWidget *parent, app::ui::PdfOpenError *error);
}
#define MIRELO_PDFVIEW_ENTRY "mirelo_open_pdf_view"
