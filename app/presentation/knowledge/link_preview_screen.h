#pragma once
// The page of a downloadable link from an answer: the file's name, size and kind, the
// link, a download with progress and the buttons to share, copy or open it.
#include "app/presentation/knowledge/link_preview_cubit.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedLayout;

namespace app {

class BusyButton;
class TextLink;
namespace ui {
class CircularProgress;
}

// The file card's 72 px tile: the kind's symbol and colour over the colour at 10 %.
class LinkFileTile : public QWidget {
    Q_OBJECT
public:
    explicit LinkFileTile(QWidget *parent = nullptr);
    void setType(std::optional<download::FileType> type);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<download::FileType> m_type;
};

// The link row: link symbol, the address cut in the middle of nowhere but its end, the
// copy symbol; a click or Enter copies.
class LinkAddressRow : public QWidget {
    Q_OBJECT
public:
    explicit LinkAddressRow(QString url, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {320, 44}; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_url;
};

// A bar of the download's fraction.
class LinkProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LinkProgressBar(QWidget *parent = nullptr);
    void setFraction(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
};

class LinkPreviewScreen : public QWidget {
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    // `cubit` none: a new one from the locator. Starts fetching the link's facts.
    explicit LinkPreviewScreen(QString url, std::unique_ptr<LinkPreviewCubit> cubit = nullptr, QWidget *parent = nullptr);
    ~LinkPreviewScreen() override;

    // Opens only http and https links; false for any other.
    bool openInBrowser();
    // How links reach the browser; tests put their own.
    static void setUrlOpener(UrlOpener opener);
    // The share offer after a completed download; tests answer it themselves.
    static void setShareOffer(std::function<void(LinkPreviewScreen *)> offer);

    LinkPreviewCubit *cubit() const { return m_cubit.get(); }
    QLabel *nameLabel() const { return m_name; }
    QLabel *metaLabel() const { return m_meta; }
    QLabel *percentLabel() const { return m_percent; }
    QWidget *progressSection() const { return m_progress; }
    BusyButton *downloadButton() const { return m_download; }
    BusyButton *shareButton() const { return m_share; }
    BusyButton *copyButton() const { return m_copy; }
    BusyButton *browserButton() const { return m_browser; }
    TextLink *cancelLink() const { return m_cancel; }
    int shareOffers() const { return m_shareOffers; }
    // Opens the "下载完成" dialog, then the share sheet at `anchor` on "分享".
    void offerShare(QRect anchor);

private:
    void render();
    QRect screenMiddle() const;

    QString m_url;
    std::unique_ptr<LinkPreviewCubit> m_cubit;
    QStackedLayout *m_stack = nullptr;
    ui::CircularProgress *m_spinner = nullptr;
    LinkFileTile *m_tile = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_meta = nullptr;
    QWidget *m_progress = nullptr;
    QLabel *m_percent = nullptr;
    LinkProgressBar *m_bar = nullptr;
    TextLink *m_cancel = nullptr;
    BusyButton *m_download = nullptr;
    BusyButton *m_share = nullptr;
    BusyButton *m_copy = nullptr;
    BusyButton *m_browser = nullptr;
    std::optional<QString> m_shownError;
    bool m_offered = false;
    int m_shareOffers = 0;
};

}  // namespace app
