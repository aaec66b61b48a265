// The entry of data/pdfview.so: a document opened by the helper first, then loaded and
// drawn page by page on the thread pool, shown in a scrolling view of its own.
#include "app/core/utils/background.h"
#include "app/core/utils/side_library.h"
#include "app/ui/pdf/pdf_view.h"
#include "pdfview/pdf_open_error.h"

#include <QAbstractScrollArea>
#include <QDebug>
#include <QFutureWatcher>
#include <QHash>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QScroller>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using app::ui::PdfOpenError;
using app::ui::PdfViewOpening;

// A page is drawn with at most this many pixels, and no side longer than this: a page
// of any shape costs at most 64 MB, and the view shows it no larger than it was drawn.
constexpr qreal kMaxPagePixels = 4096.0 * 4096.0;
constexpr qreal kMaxPageSide = 16384.0;
constexpr int kMargin = 12;
constexpr int kSpacing = 12;

constexpr app::SideLibrary kProbe{"pdfprobe", "MIRELO_PDFPROBE", ""};

// The document is closed on the thread pool, whoever lets it go last: closing a long
// one takes a while.
using SharedDocument = std::shared_ptr<QPdfDocument>;

SharedDocument shareDocument(QPdfDocument *document)
{
    // Owned by no thread, so any thread may use and delete it.
    document->moveToThread(nullptr);
    return SharedDocument(document, [](QPdfDocument *d) { QThreadPool::globalInstance()->start([d] { delete d; }); });
}

struct Loaded {
    SharedDocument document;
    QList<QSizeF> pageSizes;
    PdfOpenError error = PdfOpenError::unknown;
};

// The pages one under another, each as wide as the view and at most the pixels above;
// drawn on the pool one at a time, the pages in sight first, and kept while near sight.
class DocumentView : public QAbstractScrollArea {
public:
    DocumentView(SharedDocument document, QList<QSizeF> pageSizes, QWidget *parent)
        : QAbstractScrollArea(parent), m_document(std::move(document)), m_pageSizes(std::move(pageSizes))
    {
        setFrameStyle(QFrame::NoFrame);
        setProperty("renderedPages", 0);
        verticalScrollBar()->setSingleStep(20);
        horizontalScrollBar()->setSingleStep(20);
        QScroller::grabGesture(this);
        for (QSizeF &size : m_pageSizes) {
            if (!(size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height())))
                size = QSizeF(595, 842);
        }
        m_tops.resize(m_pageSizes.size());
        m_shown.resize(m_pageSizes.size());
        connect(&m_rendering, &QFutureWatcher<QImage>::finished, this, [this] { rendered(); });
    }

    ~DocumentView() override
    {
        // A page being drawn finishes on the pool and is dropped there.
        m_rendering.disconnect(this);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        layOut();
    }

    void scrollContentsBy(int, int) override { viewport()->update(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().brush(QPalette::Dark));
        const QRect seen = sight(0);
        m_wanted.clear();
        for (int page = firstPageFrom(seen.top()); page < m_pageSizes.size() && m_tops.at(page) < seen.bottom(); ++page) {
            const QRect place = pageRect(page).translated(-seen.topLeft());
            painter.fillRect(place, Qt::white);
            const auto image = m_images.constFind(page);
            if (image != m_images.cend() && !image->isNull())
                painter.drawImage(place, *image);
            if (image == m_images.cend() || image->size() != pixelSize(page))
                m_wanted.append(page);
        }
        renderNext();
    }

private:
    qreal ratio() const { return devicePixelRatioF(); }

    // The page's size on screen: as wide as the view, smaller where its pixels would
    // pass the bounds.
    QSize shownSize(int page) const
    {
        const QSizeF points = m_pageSizes.at(page);
        const qreal width = std::max(1, viewport()->width() - 2 * kMargin);
        const qreal height = width * points.height() / points.width();
        const qreal r = ratio();
        const qreal scale = std::min({1.0, std::sqrt(kMaxPagePixels / (width * height * r * r)),
                                      kMaxPageSide / (std::max(width, height) * r)});
        return QSize(std::max(1, int(width * scale)), std::max(1, int(height * scale)));
    }

    QSize pixelSize(int page) const
    {
        const QSize shown = m_shown.at(page);
        return QSize(std::max(1, qRound(shown.width() * ratio())), std::max(1, qRound(shown.height() * ratio())));
    }

    QRect pageRect(int page) const
    {
        const QSize shown = m_shown.at(page);
        return QRect(QPoint((m_contentWidth - shown.width()) / 2, int(m_tops.at(page))), shown);
    }

    void layOut()
    {
        qint64 y = kMargin;
        m_contentWidth = viewport()->width();
        for (int page = 0; page < m_pageSizes.size(); ++page) {
            m_shown[page] = shownSize(page);
            m_tops[page] = y;
            y += m_shown.at(page).height() + kSpacing;
        }
        const qint64 height = y - kSpacing + kMargin;
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - viewport()->height(), 0, INT_MAX / 2)));
        horizontalScrollBar()->setRange(0, 0);
        viewport()->update();
    }

    // The content rectangle in sight, grown by `extra` views above and below.
    QRect sight(int extra) const
    {
        const int h = viewport()->height();
        return QRect(0, verticalScrollBar()->value() - extra * h, viewport()->width(), h * (1 + 2 * extra));
    }

    int firstPageFrom(int y) const
    {
        // The first page whose bottom is below y.
        int page = int(std::upper_bound(m_tops.cbegin(), m_tops.cend(), qint64(y)) - m_tops.cbegin()) - 1;
        page = std::max(page, 0);
        while (page < m_pageSizes.size() && m_tops.at(page) + m_shown.at(page).height() < y)
            ++page;
        return page;
    }

    void renderNext()
    {
        if (m_busy || m_wanted.isEmpty())
            return;
        m_busy = true;
        const int page = m_wanted.takeFirst();
        const QSize size = pixelSize(page);
        m_renderingPage = page;
        m_renderingSize = size;
        m_rendering.setFuture(app::runInBackground([document = m_document, page, size] { return document->render(page, size); }));
    }

    void rendered()
    {
        if (!m_busy)
            return;
        m_busy = false;
        QImage image = m_rendering.result();
        // A page the PDF library cannot draw stays white rather than asked for again.
        if (image.isNull()) {
            image = QImage(m_renderingSize, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
        }
        image.setDevicePixelRatio(ratio());
        m_images.insert(m_renderingPage, image);
        setProperty("renderedPages", property("renderedPages").toInt() + 1);
        // Only the pages near sight stay drawn, so memory follows the view, not the document.
        const QRect near = sight(1);
        for (auto it = m_images.begin(); it != m_images.end();) {
            const QRect place = pageRect(it.key());
            it = place.intersects(near) ? std::next(it) : m_images.erase(it);
        }
        viewport()->update();
    }

    SharedDocument m_document;
    QList<QSizeF> m_pageSizes;
    QList<qint64> m_tops;
    QList<QSize> m_shown;
    int m_contentWidth = 0;
    QHash<int, QImage> m_images;
    QList<int> m_wanted;
    QFutureWatcher<QImage> m_rendering;
    bool m_busy = false;
    int m_renderingPage = -1;
    QSize m_renderingSize;
};

// Opens a document: the helper first, within the bound, then the load on the pool.
class Opening : public QObject {
public:
    Opening(QString path, QWidget *parent, std::function<void(PdfViewOpening)> done)
        : QObject(parent), m_path(std::move(path)), m_parent(parent), m_done(std::move(done))
    {
        connect(&m_probe, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) { probed(code, status); });
        connect(&m_probe, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                qWarning().noquote() << "Cannot start the PDF helper:" << m_probe.errorString();
                finish({nullptr, PdfOpenError::unavailable});
            }
        });
        m_bound.setSingleShot(true);
        connect(&m_bound, &QTimer::timeout, this, [this] {
            qWarning().noquote() << "A PDF took too long to open, given up:" << m_path;
            finish({nullptr, PdfOpenError::tooSlow});
        });
        connect(&m_loading, &QFutureWatcher<Loaded>::finished, this, [this] { loaded(); });
        m_bound.start(app::ui::kPdfOpenBound);
        m_probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_probe.start(app::sideLibraryPath(kProbe), {m_path});
    }

    ~Opening() override
    {
        m_loading.disconnect(this);
        stopProbe();
    }

private:
    void probed(int code, QProcess::ExitStatus status)
    {
        // The answer line counts whatever the exit code: a leak checker may set one after it.
        Q_UNUSED(code);
        const QList<QByteArray> words = m_probe.readAllStandardOutput().trimmed().split(' ');
        bool known = status == QProcess::NormalExit && words.size() == 2;
        const int error = known ? words.at(0).toInt(&known) : -1;
        if (!known || error < int(PdfOpenError::none) || error > int(PdfOpenError::unknown)) {
            finish({nullptr, PdfOpenError::damaged});
            return;
        }
        if (PdfOpenError(error) != PdfOpenError::none) {
            finish({nullptr, PdfOpenError(error)});
            return;
        }
        m_loading.setFuture(app::runInBackground([path = m_path] {
            Loaded loaded;
            auto *document = new QPdfDocument;
            loaded.document = shareDocument(document);
            loaded.error = pdfview::loadDocument(*document, path, &loaded.pageSizes);
            return loaded;
        }));
    }

    void loaded()
    {
        Loaded outcome = m_loading.result();
        if (outcome.error != PdfOpenError::none || !m_parent) {
            finish({nullptr, outcome.error});
            return;
        }
        finish({new DocumentView(std::move(outcome.document), std::move(outcome.pageSizes), m_parent), PdfOpenError::none});
    }

    void finish(PdfViewOpening outcome)
    {
        if (!m_done)
            return;
        m_bound.stop();
        m_loading.disconnect(this);
        stopProbe();
        const auto done = std::exchange(m_done, nullptr);
        deleteLater();
        done(outcome);
    }

    // A killed process ends at once; it is reaped here rather than left behind.
    void stopProbe()
    {
        m_probe.disconnect(this);
        if (m_probe.state() == QProcess::NotRunning)
            return;
        m_probe.kill();
        m_probe.waitForFinished(1000);
    }

    QString m_path;
    QPointer<QWidget> m_parent;
    std::function<void(PdfViewOpening)> m_done;
    QProcess m_probe;
    QTimer m_bound;
    QFutureWatcher<Loaded> m_loading;
};

}  // namespace

extern "C" Q_DECL_EXPORT QObject *mirelo_open_pdf_view_async(const QString &path, QWidget *parent,
                                                            std::function<void(PdfViewOpening)> done)
{
    return new Opening(path, parent, std::move(done));
}
