#pragma once
// The desktop settings dialog's terms page: the three legal documents, one of them
// shown in the page with a way back to the list.
#include <QList>
#include <QPointer>
#include <QWidget>

namespace app::account {

class TapRow;

class TermsPage : public QWidget {
    Q_OBJECT
public:
    explicit TermsPage(QWidget *parent = nullptr);

    QList<TapRow *> rows() const { return m_rows; }
    // The document shown, empty while the list is.
    QString shownUrl() const { return m_url; }
    QWidget *documentPage() const { return m_document; }
    void showDocument(const QString &url, const QString &title);
    void showList();

private:
    QWidget *m_list = nullptr;
    QPointer<QWidget> m_document;
    QList<TapRow *> m_rows;
    QString m_url;
};

}  // namespace app::account
