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
#include <QTimer>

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
    // Wide formulas and tables scroll sideways instead of wrapping.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    m_markdown = std::make_unique<MarkdownDocument>(document());
    // Once the text rests, a paragraph cut while it streamed is made whole.
    m_rest = new QTimer(this);
    m_rest->setSingleShot(true);
    m_rest->setInterval(kRestMs);
    connect(m_rest, &QTimer::timeout, this, [this] {
        m_markdown->joinSegments();
        fitHeight();
    });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    setText(text);
}

MarkdownContentWidget::~MarkdownContentWidget() = default;

QString MarkdownContentWidget::_preprocessHtmlToMarkdown(const QString &text) { return preprocessHtmlToMarkdown(text); }

void MarkdownContentWidget::setText(const QString &text)
{
    m_markdown->setText(text);
    fitHeight();
    if (m_markdown->hasSegments())
        m_rest->start();
}

void MarkdownContentWidget::appendText(const QString &delta)
{
    if (delta.isEmpty())
        return;
    setText(m_markdown->text() + delta);
}

void MarkdownContentWidget::fitHeight()
{
    // From the content, not from the bar's visibility, which follows one event later.
    const QSizeF size = document()->size();
    const bool sideways = size.width() > viewport()->width() + 0.5;
    const int scroll = sideways ? horizontalScrollBar()->sizeHint().height() : 0;
    const int height = int(std::ceil(size.height())) + 2 * frameWidth() + scroll;
    if (height == m_fittedHeight)
        return;
    m_fittedHeight = height;
    setFixedHeight(height);
    updateGeometry();
}

QSize MarkdownContentWidget::sizeHint() const
{
    return {int(std::ceil(document()->idealWidth())), qMax(m_fittedHeight, 0)};
}

QSize MarkdownContentWidget::minimumSizeHint() const { return {0, qMax(m_fittedHeight, 0)}; }

void MarkdownContentWidget::resizeEvent(QResizeEvent *event)
{
    // A paragraph cut at its line breaks breaks elsewhere at another width.
    if (event->size().width() != event->oldSize().width())
        m_markdown->joinSegments();
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void MarkdownContentWidget::mousePressEvent(QMouseEvent *event)
{
    m_pressedAnchor = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    QTextEdit::mousePressEvent(event);
}

void MarkdownContentWidget::mouseReleaseEvent(QMouseEvent *event)
{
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
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

void MarkdownContentWidget::activateLink(const QString &target)
{
    runTap(target, QPointer<MarkdownContentWidget>(this));
}

}  // namespace app::ui
