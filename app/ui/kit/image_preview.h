#pragma once
// The full-screen black viewer for sent pictures: a pager over the pictures, each page
// zoomable between 0.5 and 4 (the wheel, a pinch); zooming in locks the pager, letting
// go far out closes the viewer. Arrow keys page and Esc closes on the desktop.

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariant>
#include <QWidget>

class QTimer;
class QVariantAnimation;

namespace app::ui {

class CustomNavigationBar;

// Where a picture address points, read by its prefix.
enum class PreviewSourceKind { network, file, packaged };
struct PreviewSource {
    PreviewSourceKind kind;
    QString location;  // the URL, the local path or the packaged name
};

class ImagePreviewWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMinScale = 0.5;
    static constexpr qreal kMaxScale = 4;
    static constexpr qreal kZoomedAbove = 1.05;
    static constexpr qreal kCloseBelow = 0.8;

    ImagePreviewWidget(QStringList images, int initialIndex, QVariant heroTag, QWidget *parent = nullptr);

    // The largest size with the picture's aspect ratio that fits `screen`.
    static QSizeF calculateDisplaySize(QSizeF screen, qreal imageWidth, qreal imageHeight);
    static PreviewSource sourceOf(const QString &address);

    int currentIndex() const { return m_currentIndex; }
    int count() const { return int(m_images.size()); }
    bool isZoomed() const { return m_zoomed; }
    qreal scaleOf(int index) const;
    // "i / n" with two pictures or more, else empty.
    QString counterText() const;
    // The natural size once known (1 x 1 when the picture failed).
    std::optional<QSize> imageSize(int index) const;
    bool failed(int index) const { return m_failed.contains(index); }
    QVariant heroTag() const { return m_heroTag; }
    CustomNavigationBar *navigationBar() const { return m_bar; }

    // Pages with the pager's animation, also while zoomed (the keys do); out-of-range
    // indexes are ignored.
    void goToPage(int index);

Q_SIGNALS:
    void closeRequested();
    void currentIndexChanged(int index);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void requestImage(int index);
    void arrived(int index, const QImage &image);
    QTransform &controller(int index);
    void zoomBy(qreal factor, QPointF anchor);
    void interactionUpdated();
    void interactionEnded();
    void resetScale(int index);
    void onPageChanged(int index);
    void settlePager(int target);
    void updateTitle();
    void paintPage(QPainter &painter, int index, const QRectF &pageRect);
    bool anyVisibleLoading() const;

    QStringList m_images;
    QVariant m_heroTag;
    int m_currentIndex;
    qreal m_pagePos;  // the pager's position in pages
    bool m_zoomed = false;
    QHash<int, QTransform> m_controllers;
    QHash<int, QSize> m_sizes;
    QHash<int, QImage> m_pictures;
    QSet<int> m_requested;
    QSet<int> m_failed;

    CustomNavigationBar *m_bar;
    QTimer *m_wheelEnd;
    QTimer *m_spinner;
    QVariantAnimation *m_settle;
    bool m_dragging = false;
    QPointF m_lastPos;
    qreal m_dragStartPos = 0;
};

// The page that shows the viewer over the whole window, fading in and out; it always
// opens at the first picture.
class ImagePreviewRoute : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 200;

    ImagePreviewRoute(QVariant heroTag, QStringList images, QWidget *window);
    // Opens over the window of `from`.
    static ImagePreviewRoute *push(QWidget *from, QStringList images, QVariant heroTag = {});

    ImagePreviewWidget *viewer() const { return m_viewer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fade(qreal from, qreal to, bool closeAfter);

    ImagePreviewWidget *m_viewer;
    bool m_closing = false;
};

}  // namespace app::ui
