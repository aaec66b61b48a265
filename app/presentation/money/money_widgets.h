#pragma once
// Pieces the phone's money pages share: the snack bar at the bottom of a page or sheet,
// and a painted list in a scroll area that asks its owner for row heights and pictures
// and paints only the rows in view.
#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QRgb>
#include <QWidget>

#include <functional>
#include <vector>

class QTimer;

namespace app::money {

// A page's or sheet's messages: each is the kit's snack bar at the bottom of its host, red
// for a failure and green for a success; the area remembers the latest for as long as it
// was asked to last.
class SnackArea : public QObject {
    Q_OBJECT
public:
    enum class Kind { plain, error, success };

    explicit SnackArea(QWidget *host);

    void showMessage(const QString &text, Kind kind, int milliseconds);
    // The latest message while it lasts, empty after.
    QString text() const;
    Kind kind() const { return m_kind; }
    // Every message shown since the area was made, oldest first ("error: …", "success: …").
    const QStringList &history() const { return m_history; }

private:
    QTimer *m_timer;
    QString m_text;
    Kind m_kind = Kind::plain;
    QStringList m_history;
};

// One line of text cut with an ellipsis at whatever width it gets; the whole text is
// its accessible name and tooltip.
class ElidedText : public QWidget {
public:
    ElidedText(QString text, int pixelSize, int weight, QRgb colour, Qt::TextElideMode mode = Qt::ElideRight);
    QString text() const { return m_text; }
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    QRgb m_colour;
    Qt::TextElideMode m_mode;
};

// The snack area of the page or sheet that holds `widget` (the nearest one up the
// parents), else null.
SnackArea *snackAreaOf(QWidget *widget);

class PaintedRowList : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Delegate {
        std::function<int(int row, int width)> height;
        // `row` in `box` (viewport coordinates); `hover` is the pointer in the row, or
        // (-1, -1); `focused` when the row is current after keyboard use.
        std::function<void(QPainter &, const QRect &box, int row, QPoint hover, bool focused)> paint;
        // A press released on a row, at a point in the row; (-1, -1) for Enter on it.
        std::function<void(int row, QPoint point)> activate;
        // A key on the current row; true when it was taken.
        std::function<bool(int row, int key)> key;
        // Below the last row: its height (0 for none) and its picture.
        std::function<int(int width)> footerHeight;
        std::function<void(QPainter &, const QRect &box)> paintFooter;
    };

    explicit PaintedRowList(Delegate delegate, QWidget *parent = nullptr);

    // Every row measured again (new rows, or rows that changed).
    void setRowCount(int count);
    int rowCount() const { return m_count; }
    // Where `row` lies in the viewport now.
    QRect rowRect(int row) const;
    QRect footerRect() const;
    int contentHeight() const { return m_tops.empty() ? 0 : m_tops.back() + m_footer; }
    // Paints again without measuring (a spinner's turn).
    void repaintRows() { viewport()->update(); }
    int currentRow() const { return m_current; }

    static constexpr int kSpacing = 12;
    static constexpr int kSideMargin = 16;
    // Space between rows (and above the first) and on either side; the defaults above
    // unless set.
    void setGaps(int spacing, int sideMargin);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    int rowAt(QPoint viewportPoint) const;

    Delegate m_delegate;
    int m_count = 0;
    std::vector<int> m_tops;  // row tops in content coordinates, then the end
    int m_footer = 0;
    int m_hoverRow = -1;
    QPoint m_hoverPoint{-1, -1};
    int m_pressedRow = -1;
    int m_current = -1;
    int m_spacing = kSpacing;
    int m_sideMargin = kSideMargin;
};

}  // namespace app::money
