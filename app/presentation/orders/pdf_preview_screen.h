#pragma once
// An invoice document: fetched into the temporary folder as "invoice_<hash>.pdf", then
// shown page by page, as wide as the page, scrolling. The login token goes only to the
// service's own origin; other hosts are asked plainly.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;
class QStackedWidget;

namespace app {

namespace ui {
class ErrorView;
}

class HttpClient;

struct PdfDownload {
    std::optional<QString> file;  // the saved PDF
    QString error;                // else why not
};

// Where the document of `address` is saved; the same address gives the same file.
QString invoicePdfPath(const QString &address);
// Fetches and writes the document; never throws. Runs to its end without its page.
QCoro::Task<PdfDownload> downloadInvoicePdf(std::shared_ptr<HttpClient> client, QString address);

class PdfPreviewScreen : public QWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, missing, document };

    // Without a client, a new one from the locator (the app's usual headers and token).
    PdfPreviewScreen(QString address, QString title, std::shared_ptr<HttpClient> client = nullptr, QWidget *parent = nullptr);
    ~PdfPreviewScreen() override;

    QCoro::Task<> load();

    Shown shown() const;
    QString errorText() const;
    std::optional<QString> file() const { return m_file; }
    QPushButton *retryButton() const;
    // The document's pages; null until shown.
    QWidget *documentView() const { return m_view; }

private:
    void render();
    void openDocument();

    QString m_address;
    std::shared_ptr<HttpClient> m_client;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QString> m_file;
    QStackedWidget *m_stack;
    ui::ErrorView *m_failure;
    QWidget *m_documentPage;
    QWidget *m_view = nullptr;
    QPointer<QObject> m_opening;  // the document being opened
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace app
