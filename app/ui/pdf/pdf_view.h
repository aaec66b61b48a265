#pragma once
// A PDF document on screen behind a small seam. Qt's PDF module lives in a library of
// its own (data/pdfview.so), loaded on the first document shown: a run that shows none
// never maps it. A document is first opened by a helper process (data/pdfprobe) that
// is killed when it takes too long, so a document that never finishes loading cannot
// hold the program; only then is it loaded here, away from the UI thread, where its
// pages are also drawn, each within a bounded number of pixels.
#include <QString>

#include <chrono>
#include <functional>

class QObject;
class QWidget;

namespace app::ui {

enum class PdfOpenError { none, unavailable, notFound, damaged, locked, noPages, tooSlow, unknown };

struct PdfViewOpening {
    QWidget *view = nullptr;  // a child of the parent given; null on an error
    PdfOpenError error = PdfOpenError::none;
};

// How long a document may take to open before it is given up.
inline constexpr std::chrono::milliseconds kPdfOpenBound{10000};

// Opens the document at `path`: its pages one under another, each as wide as the view,
// scrolling. `done` is called once on the UI thread with the view or the error, never
// after `parent` or the returned opening is deleted; deleting the opening abandons it at
// once. The library is loaded on the first call (`unavailable` with the reason printed
// when it cannot be, and the next call tries again). The view's property
// "renderedPages" counts the pages drawn so far.
QObject *openPdfView(const QString &path, QWidget *parent, std::function<void(PdfViewOpening)> done);

// What the reader is told for `error`.
QString pdfOpenErrorText(PdfOpenError error);

}  // namespace app::ui

// The C entry of the library: the opening, a child of `parent`, that calls `done` once.
extern "C" {
using MireloOpenPdfView = QObject *(*)(const QString &path, QWidget *parent, std::function<void(app::ui::PdfViewOpening)> done);
}
#define MIRELO_PDFVIEW_ENTRY "mirelo_open_pdf_view_async"
