#pragma once
// One message text as formatted text: markdown, formulas between dollar signs and
// styled spans. Fills the width it is given and is as tall as its content; the text
// is selectable and links react to a click.
//
// Streaming: setText with the whole answer so far, or appendText with each piece;
// only the blocks from the first one that changed are laid out again.

#include "app/ui/kit/markdown/markdown_document.h"

#include <QString>
#include <QTextEdit>

#include <memory>
#include <optional>

namespace app::ui {

class MarkdownContentWidget : public QTextEdit {
    Q_OBJECT
public:
    explicit MarkdownContentWidget(const QString &text = {}, QWidget *parent = nullptr);
    ~MarkdownContentWidget() override;

    void setText(const QString &text);
    void appendText(const QString &delta);
    QString text() const { return m_markdown->text(); }
    const MarkdownDocument &markdown() const { return *m_markdown; }

    static QString _preprocessHtmlToMarkdown(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The owner gives it its height (from the document's size) where it places it: the
    // view does not resize itself as the text grows.
    void setSizedByOwner(bool byOwner);

    // Runs the link tap as a click on a link with this target does.
    void activateLink(const QString &target);

Q_SIGNALS:
    // After a tap has run its course (tests).
    void linkTapFinished(const QString &target);
    // The height changed without a new text (a picture arrived).
    void heightChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Copied formulas come out as their source between dollar signs.
    QMimeData *createMimeDataFromSelection() const override;

private:
    void fitHeight();
    QPointF documentPoint(QPointF viewportPoint) const;
    bool scrollFormula(int position, qreal offset);

    std::unique_ptr<MarkdownDocument> m_markdown;
    QString m_pressedAnchor;
    struct BarDrag {
        int position = -1;
        qreal startX = 0;
        qreal startOffset = 0;
        qreal perPixel = 0;  // formula pixels per pixel of the thumb's travel
    };
    std::optional<BarDrag> m_barDrag;
    int m_fittedHeight = -1;
    bool m_settingText = false;
    bool m_sizedByOwner = false;
};

}  // namespace app::ui
