/*
 * Fetches an invoice PDF, stores it in the temporary directory and shows it in a page that
 * switches between waiting, failure and document views. load() awaits downloadInvoicePdf(), which
 * answers with either a file path or an error text, and then hands the file to openDocument().
 * Both record their result in m_loading, m_error and m_file, and render() alone turns those into
 * the visible stack page. Retry runs the same path again from load().
 */
#include "app/presentation/orders/pdf_preview_screen.h"

#include "app/core/network/http_client.h"
#include "app/core/services/download/plain_http.h"
#include "app/core/utils/background.h"
#include "app/core/utils/checked_write.h"
#include "app/di/service_locator.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/invites/withdraw_records.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/pdf/pdf_view.h"

#include <QDir>
#include <QHash>
#include <QPalette>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace app {

namespace {

QString downloadFailedPrefix() { return QStringLiteral("下载失败，请检查网络："); }
QString emptyPdfText() { return QStringLiteral("PDF 内容为空"); }

// Scheme, host and effective port must all match. A missing port counts as 443 for https and 80
// otherwise, so https without a port equals https with port 443 but not http.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// An empty result means success, so a failed write without its own text needs the fallback;
// otherwise the caller would take it for a success.
QString writePdf(const QString &path, const QByteArray &bytes)
{
    QString error;
    return saveFileChecked(path, bytes, &error) ? QString() : (error.isEmpty() ? QStringLiteral("写入文件失败") : error);
}

// The body, or throws with the transport's text.
QCoro::Task<QByteArray> fetchPdfBytes(std::shared_ptr<HttpClient> client, QString address)
{
    const QUrl url(address);
    // Only addresses on the configured base URL's origin go through the app's client; others use
    // plain HTTP with the download options.
    if (sameOrigin(url, QUrl(client->jsonOptions().baseUrl))) {
        RequestArgs args;
        args.options.responseType = ResponseType::Bytes;
        const HttpResponse response = co_await client->get(address, std::move(args));
        co_return response.bytes;
    }
    // PlainHttp reports failure in its answer, so it is rethrown here to reach the caller's single
    // catch.
    const PlainAnswer answer = co_await PlainHttp::get(url, DownloadHttpClient{}.options);
    if (!answer.ok())
        throw std::runtime_error(answer.message().toStdString());
    co_return answer.body;
}

}  // namespace

// The name depends only on the address, so a retry targets the same path.
QString invoicePdfPath(const QString &address)
{
    return QDir::tempPath() + QStringLiteral("/invoice_") + QString::number(qHash(address, 0)) + QStringLiteral(".pdf");
}

// Both parameters are taken by value because the coroutine's frame must keep them across its
// suspensions.
QCoro::Task<PdfDownload> downloadInvoicePdf(std::shared_ptr<HttpClient> client, QString address)
{
    try {
        const QByteArray bytes = co_await fetchPdfBytes(client, address);
        // An empty body counts as a failure before anything is written.
        if (bytes.isEmpty())
            co_return PdfDownload{std::nullopt, downloadFailedPrefix() + emptyPdfText()};
        const QString path = invoicePdfPath(address);
        // The lambda holds its own copies of path and bytes, as it runs on another thread.
        QFuture<QString> writing = runInBackground([path, bytes] { return writePdf(path, bytes); });
        const QString failure = co_await writing;
        if (!failure.isEmpty())
            co_return PdfDownload{std::nullopt, downloadFailedPrefix() + failure};
        co_return PdfDownload{path, QString()};
    } catch (...) {
        co_return PdfDownload{std::nullopt, downloadFailedPrefix() + exceptionText(std::current_exception())};
    }
}

PdfPreviewScreen::PdfPreviewScreen(QString address, QString title, std::shared_ptr<HttpClient> client, QWidget *parent)
    : QWidget(parent), m_address(std::move(address)),
      m_client(client                                       ? std::move(client)
               : serviceLocator().isRegistered<HttpClient>() ? std::shared_ptr<HttpClient>(serviceLocator().make<HttpClient>())
                                                             : std::make_shared<HttpClient>()),
      m_stack(new QStackedWidget), m_failure(new ui::ErrorView)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::CustomNavigationBar({.title = title, .backgroundColor = QColor::fromRgba(ui::palette::white)}));
    fillBackground(m_stack, ui::palette::webPageBackground);
    column->addWidget(m_stack, 1);

    // Pages are added in the numeric order of Shown: waiting 0, failure 1, missing 2, document 3.
    // render() and shown() cast between the two, so reordering either breaks both.
    auto *waiting = new QWidget;
    auto *waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(new ui::CircularProgress(32, 3), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    m_failure->setObjectName(QStringLiteral("pdfError"));
    m_stack->addWidget(m_failure);
    auto *missing = new ui::ErrorView;
    missing->setMessage(QStringLiteral("PDF 文件加载失败"));
    missing->setRetryVisible(false);
    m_stack->addWidget(missing);
    m_documentPage = new QWidget;
    auto *documentColumn = new QVBoxLayout(m_documentPage);
    documentColumn->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_documentPage);
    connect(m_failure, &ui::ErrorView::retry, this, [this] { load(); });
    // Must come last: a QCoro task runs at once up to its first suspension, so render() already
    // needs every stack page.
    load();
}

PdfPreviewScreen::~PdfPreviewScreen() { *m_alive = false; }

QCoro::Task<> PdfPreviewScreen::load()
{
    // This copy outlives the page; the destructor clears the shared flag, and no member may be
    // touched after the await until it is checked.
    const std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    m_error.reset();
    // On a first load both are null and deleting them does nothing.
    delete m_opening.data();
    delete std::exchange(m_view, nullptr);
    render();
    // The download is not the page's: it finishes, and writes its file, after the page goes.
    const PdfDownload outcome = co_await downloadInvoicePdf(m_client, m_address);
    if (!*alive)
        co_return;
    if (outcome.file) {
        m_file = outcome.file;
        // m_loading stays true here; the opening callback clears it.
        openDocument();
        co_return;
    }
    m_error = outcome.error;
    m_loading = false;
    render();
}

// The document opens away from the UI thread; the spinner stays until it is shown or
// has failed.
void PdfPreviewScreen::openDocument()
{
    m_opening = ui::openPdfView(*m_file, m_documentPage, [this](ui::PdfViewOpening opened) {
        m_loading = false;
        if (!opened.view) {
            m_error = QStringLiteral("PDF 文件加载失败：") + ui::pdfOpenErrorText(opened.error);
            render();
            return;
        }
        m_view = opened.view;
        // Between and around the pages, the page's own grey.
        QPalette palette = m_view->palette();
        palette.setColor(QPalette::Dark, QColor::fromRgba(ui::palette::webPageBackground));
        m_view->setPalette(palette);
        m_documentPage->layout()->addWidget(m_view);
        render();
    });
}

PdfPreviewScreen::Shown PdfPreviewScreen::shown() const { return Shown(m_stack->currentIndex()); }

QString PdfPreviewScreen::errorText() const { return m_failure->message(); }

QPushButton *PdfPreviewScreen::retryButton() const { return m_failure->retryButton(); }

// The order of tests matters: m_file survives a retry, so loading and then error must win over it.
// After a failed opening, m_file and m_error are both set and page 1 shows.
void PdfPreviewScreen::render()
{
    m_failure->setMessage(m_error.value_or(QString()));
    Shown shown = Shown::document;
    if (m_loading)
        shown = Shown::loading;
    else if (m_error)
        shown = Shown::error;
    else if (!m_file)
        shown = Shown::missing;
    m_stack->setCurrentIndex(int(shown));
}

}  // namespace app
