/*
 * Shows the list of agreements and opens the chosen one in a web page within the same widget. The
 * list and the document share one layout: showDocument hides the list and adds the page, and
 * showList removes the page and brings the list back. The list is built once and kept while
 * hidden, so returning to it needs no rebuild.
 */
#include "app/presentation/account/terms_page.h"

#include "app/core/config/app_settings.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/frame/frame_style.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/webview/custom_desktop_web_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace app::account {

using namespace ui;

namespace {

// Holds plain pointers to string literals, so the static table builds no QString; the constructor
// converts the title from UTF-16 and the other two from Latin-1.
struct Document {
    const char16_t *title;
    const char *icon;
    const char *path;
};

// The small framed icon of a row.
class FramedIcon : public QWidget {
public:
    explicit FramedIcon(const QString &symbol) : m_symbol(symbol) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(palette::barBorder), 1));
        p.setBrush(QColor::fromRgba(palette::white));
        // A pen of width 1 is centred on its path, so the 28 × 28 square is drawn from 0.5 to
        // 27.5; the stroke then fills the outer pixels without being clipped at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // The 18-wide symbol starts at 5, which leaves 5 on each side of the 28.
        KitIcons::paint(p, QRectF(5, 5, 18, 18), m_symbol, QColor::fromRgba(palette::textGrey));
    }

private:
    QString m_symbol;
};

class RowDivider : public QWidget {
public:
    RowDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor::fromRgba(palette::navBorder)); }
};

}  // namespace

TermsPage::TermsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TermsPage"));
    fillBackground(this, palette::white);
    static const Document documents[] = {
        {u"用户协议", "frame_document", "/static-page/user-agreement"},
        {u"隐私协议", "account_privacy", "/static-page/privacy-policy"},
        {u"服务条款", "account_list", "/static-page/service-agreement"},
    };
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 30, 48, 24);
    column->setSpacing(0);
    column->addWidget(frameLabel(QStringLiteral("条款协议"), 18, 600, palette::titleText));
    column->addSpacing(20);
    auto *card = new TapRow(QColor::fromRgba(palette::barBackground), 12);
    // Here the TapRow serves as a container; the rows inside it take the taps themselves.
    card->setTappable(false);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 12, 12, 12);
    cardColumn->setSpacing(0);
    bool first = true;
    for (const Document &d : documents) {
        // The divider goes before each row but the first, so three rows get two dividers.
        if (!first)
            cardColumn->addWidget(new RowDivider);
        first = false;
        const QString title = QString::fromUtf16(d.title);
        // The address is fixed when the page is built; a later change of webHost does not reach
        // existing rows.
        const QString url = AppSettings::current().webHost + QString::fromLatin1(d.path);
        auto *row = new TapRow(QColor::fromRgba(palette::white), 8);
        row->setObjectName(QStringLiteral("termsRow"));
        row->setAccessibleName(title);
        row->setFixedHeight(52);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 0, 12, 0);
        layout->setSpacing(12);
        layout->addWidget(new FramedIcon(QString::fromLatin1(d.icon)));
        layout->addWidget(new ElidedLabel(title, 14, 500, palette::onSurface), 1);
        layout->addWidget(new IconView(QStringLiteral("account_chevron"), 16, QColor::fromRgba(palette::symbolGrey)));
        connect(row, &TapRow::clicked, this, [this, url, title] { showDocument(url, title); });
        cardColumn->addWidget(row);
        m_rows.append(row);
    }
    column->addWidget(card);
    column->addStretch(1);
    m_list = scrollColumn(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

// Can be called while another document is open: the old page is released and replaced, and hiding
// the list again does no harm.
void TermsPage::showDocument(const QString &url, const QString &title)
{
    if (m_document)
        m_document->deleteLater();
    m_url = url;
    // The back button clears the choice; the page goes on the next turn, not inside its own click.
    m_document = new CustomDesktopWebViewPage(url, title, QColor::fromRgba(palette::webPageBackground), [this] {
        // With this page as the timer's context, the pending call is dropped if the page is
        // destroyed first.
        QTimer::singleShot(0, this, &TermsPage::showList);
    });
    m_document->setObjectName(QStringLiteral("termsDocument"));
    m_list->hide();
    // Adding the page to the layout also makes this widget its parent, and so its owner.
    layout()->addWidget(m_document);
}

void TermsPage::showList()
{
    if (m_document)
        m_document->deleteLater();
    // Deletion is deferred, so the pointer is cleared at once; otherwise a following showDocument
    // or showList would use a page already on its way out.
    m_document = nullptr;
    m_url.clear();
    m_list->show();
}

}  // namespace app::account
