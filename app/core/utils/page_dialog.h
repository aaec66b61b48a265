#pragma once
#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace app {

// What a shown page dialog answers; outlives the dialog so that a dialog that is
// destroyed (with its window) still answers.
class PageDialogResult : public QObject {
    Q_OBJECT
public:
    std::optional<QVariant> value;
Q_SIGNALS:
    void finished();
};

// Where a page dialog's box sits in its window.
enum class PageDialogForm {
    box,    // in the middle at the asked size, shrunk to a smaller window; rounded corners
    sheet,  // along the bottom at the window's full width, the asked height at most; rounded top
    page,   // the whole window, as a pushed page
};

// A page shown as a modal panel inside a window: a barrier over the whole
// window, and a box (see `PageDialogForm`) that clips the page to rounded
// corners. A press on the barrier or Esc closes it with no value.
class PageDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kBarrierColor = 0x66000000;
    static constexpr int kCornerRadius = 16;

    // Covers `window`; takes ownership of `page`.
    PageDialog(QWidget *window, QWidget *page, QSize boxSize);
    ~PageDialog() override;

    void setResultSink(PageDialogResult *sink) { m_sink = sink; }
    // When off, neither a press on the barrier nor Esc closes the dialog.
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isDismissible() const { return m_dismissible; }
    // Esc (and so every way back) calls `onEscape` instead of closing the dialog, dismissible
    // or not: a dialog that must run its own close when the user leaves it.
    void setOnEscape(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }
    bool escapeCloses() const { return m_dismissible || bool(m_onEscape); }
    // A box of the page's own size (its width hint within its limits, the height that width
    // needs), which follows the page as its content changes.
    void setSizedToPage(bool sized);
    // The box's corners and a thin edge along its outline (none unless set).
    void setCornerRadius(int radius);
    void setEdgeColor(QColor edge);
    void setForm(PageDialogForm form);
    PageDialogForm form() const { return m_form; }

    QWidget *box() const { return m_box; }
    QWidget *page() const { return m_page; }

    // Closes the dialog that holds `inside` with `value` (an invalid QVariant
    // closes it with no value). False when `inside` is in no page dialog.
    static bool pop(QWidget *inside, const QVariant &value = QVariant());
    // The innermost page dialog holding `widget`, or null.
    static PageDialog *of(QWidget *widget);

    void finish(std::optional<QVariant> value);
    // Gives the keyboard to the page's default control, else its first one (or the dialog itself).
    void focusFirst();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutBox();
    QSize pageFit(QSize area) const;
    QPainterPath edgePath(QRectF box) const;
    QPainterPath outline() const;
    void answer(std::optional<QVariant> value);

    QWidget *m_box = nullptr;
    QWidget *m_page = nullptr;
    QSize m_boxSize;
    QPointer<PageDialogResult> m_sink;
    QPointer<QWidget> m_previousFocus;
    bool m_finished = false;
    bool m_dismissible = true;
    bool m_sizedToPage = false;
    int m_radius = kCornerRadius;
    QColor m_edge;
    std::function<void()> m_onEscape;
    PageDialogForm m_form = PageDialogForm::box;
};

}  // namespace app
