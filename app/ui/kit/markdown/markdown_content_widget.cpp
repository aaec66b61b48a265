#include "app/ui/kit/markdown/markdown_content_widget.h"

#include "app/ui/kit/markdown/markdown_builders.h"
#include "app/ui/kit/markdown/markdown_link_handler.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>
#include <QKeyEvent>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace app::ui {

namespace {

QCoro::Task<> runTap(QString target, QPointer<MarkdownContentWidget> view)
{
    // Named before the await: g++ 12 mishandles temporaries in a co_await operand.
    QPointer<QWidget> shownIn(view.data());
    co_await MarkdownLinkHandler::tap(target, shownIn);
    if (view)
        Q_EMIT view->linkTapFinished(target);
}

}  // namespace

MarkdownContentWidget::MarkdownContentWidget(const QString &text, QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only a wide formula scrolls sideways, in a box of its own; the answer never does.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Growing by a line repaints that line, not the whole text in view; the document
    // says itself which of its lines changed.
    setAttribute(Qt::WA_StaticContents);
    viewport()->setAttribute(Qt::WA_StaticContents);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    // A paragraph cut while it streamed stays cut when the text rests: its pieces paint as
    // the whole paragraph does, and making it whole lays all of it out again at once (tens
    // of milliseconds for a long answer). It is made whole where a piece would show: at
    // another width, and before a selection by paragraph.
    m_markdown = std::make_unique<MarkdownDocument>(document());
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    setText(text);
}

MarkdownContentWidget::~MarkdownContentWidget() = default;

QString MarkdownContentWidget::_preprocessHtmlToMarkdown(const QString &text) { return preprocessHtmlToMarkdown(text); }

void MarkdownContentWidget::setText(const QString &text)
{
    m_settingText = true;
    m_markdown->setText(text);
    fitHeight();
    m_settingText = false;
}

void MarkdownContentWidget::appendText(const QString &delta)
{
    if (delta.isEmpty())
        return;
    setText(m_markdown->text() + delta);
}

void MarkdownContentWidget::setSizedByOwner(bool byOwner)
{
    m_sizedByOwner = byOwner;
    if (byOwner) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(std::max(m_fittedHeight, 0));
    }
}

void MarkdownContentWidget::fitHeight()
{
    const int height = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    if (height == m_fittedHeight)
        return;
    const bool changed = m_fittedHeight >= 0;
    m_fittedHeight = height;
    if (!m_sizedByOwner)
        setFixedHeight(height);
    updateGeometry();
    if (changed && !m_settingText)
        Q_EMIT heightChanged();
}

QSize MarkdownContentWidget::sizeHint() const
{
    return {int(std::ceil(document()->idealWidth())), qMax(m_fittedHeight, 0)};
}

QSize MarkdownContentWidget::minimumSizeHint() const { return {0, qMax(m_fittedHeight, 0)}; }

void MarkdownContentWidget::resizeEvent(QResizeEvent *event)
{
    // A paragraph cut at its line breaks breaks elsewhere at another width.
    const bool widthChanged = event->size().width() != event->oldSize().width();
    if (widthChanged)
        m_markdown->joinSegments();
    QTextEdit::resizeEvent(event);
    if (widthChanged)
        viewport()->update();
    fitHeight();
}

QPointF MarkdownContentWidget::documentPoint(QPointF viewportPoint) const
{
    return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

bool MarkdownContentWidget::scrollFormula(int position, qreal offset)
{
    FormulaObject *formulas = FormulaObject::of(document());
    if (!formulas || !formulas->setOffset(position, offset))
        return false;
    viewport()->update();
    return true;
}

void MarkdownContentWidget::wheelEvent(QWheelEvent *event)
{
    const FormulaObject *formulas = FormulaObject::of(document());
    const QPointF at = documentPoint(event->position());
    const auto box = formulas ? formulas->scrollBoxAt(at) : std::nullopt;
    if (box) {
        // Sideways wheels and Shift+wheel move the formula; a plain wheel does only over
        // its bar, so the page under it keeps scrolling.
        const bool pixels = !event->pixelDelta().isNull();
        const QPointF delta = pixels ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0 * 48.0;
        qreal dx = delta.x();
        if (dx == 0 && ((event->modifiers() & Qt::ShiftModifier) || at.y() >= box->bar.top() - 2))
            dx = delta.y();
        if (dx != 0) {
            scrollFormula(box->position, box->offset - dx);
            event->accept();
            return;
        }
    }
    QTextEdit::wheelEvent(event);
}

void MarkdownContentWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const FormulaObject *formulas = FormulaObject::of(document());
        const QPointF at = documentPoint(event->position());
        const auto box = formulas ? formulas->scrollBoxAt(at) : std::nullopt;
        if (box && at.y() >= box->bar.top() - 3) {
            const QRectF thumb = box->thumb();
            const qreal travel = box->bar.width() - thumb.width();
            BarDrag drag{box->position, at.x(), box->offset, travel > 0 ? box->maxOffset() / travel : 0};
            // A press on the track beside the thumb brings the thumb there first.
            if (at.x() < thumb.left() || at.x() > thumb.right()) {
                drag.startOffset = box->offset + (at.x() - thumb.center().x()) * drag.perPixel;
                scrollFormula(box->position, drag.startOffset);
            }
            m_barDrag = drag;
            event->accept();
            return;
        }
    }
    m_pressedAnchor = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    QTextEdit::mousePressEvent(event);
}

void MarkdownContentWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A third click selects the paragraph under it, which must be the whole one.
    m_markdown->joinSegments();
    QTextEdit::mouseDoubleClickEvent(event);
}

void MarkdownContentWidget::keyPressEvent(QKeyEvent *event)
{
    // Keys move and select by paragraph too.
    m_markdown->joinSegments();
    QTextEdit::keyPressEvent(event);
}

void MarkdownContentWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_barDrag) {
        const qreal x = documentPoint(event->position()).x();
        scrollFormula(m_barDrag->position, m_barDrag->startOffset + (x - m_barDrag->startX) * m_barDrag->perPixel);
        event->accept();
        return;
    }
    QTextEdit::mouseMoveEvent(event);
}

void MarkdownContentWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_barDrag && event->button() == Qt::LeftButton) {
        m_barDrag.reset();
        event->accept();
        return;
    }
    const QString pressed = m_pressedAnchor;
    m_pressedAnchor.clear();
    // A drag that selected text is not a tap (the release itself may select the link).
    const bool selecting = textCursor().hasSelection();
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || pressed.isEmpty() || selecting)
        return;
    if (anchorAt(event->position().toPoint()) == pressed)
        activateLink(pressed);
}

QMimeData *MarkdownContentWidget::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    const int from = selection.selectionStart();
    const int to = selection.selectionEnd();
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        if (block.position() > from && !text.isEmpty()
            && !block.blockFormat().boolProperty(MarkdownDocument::kContinuesParagraph))
            text += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = qMax(from, fragment.position());
            const int end = qMin(to, fragment.position() + fragment.length());
            if (start >= end)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == ListMarkerObject::kType) {
                text += format.stringProperty(ListMarkerObject::Marker) + QLatin1Char(' ');
                continue;
            }
            if (format.objectType() == ImageObject::kType) {
                text += format.stringProperty(ImageObject::Alt);
                continue;
            }
            if (format.objectType() == FormulaObject::kType) {
                const QString dollars = format.property(FormulaObject::Display).toBool() ? QStringLiteral("$$")
                                                                                        : QStringLiteral("$");
                for (int i = start; i < end; ++i)
                    text += dollars + format.property(FormulaObject::Source).toString() + dollars;
                continue;
            }
            text += fragment.text().mid(start - fragment.position(), end - start);
        }
    }
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    text.remove(QChar(0x200B));
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

void MarkdownContentWidget::activateLink(const QString &target)
{
    runTap(target, QPointer<MarkdownContentWidget>(this));
}

}  // namespace app::ui
