/*
 * Provides the smaller widgets a message bubble is put together from, and the measuring of its
 * markdown. ShareTapLayer lies over a row while visible: showing it strips the row's controls of
 * their focus policies and takes the keyboard if one of them holds it, and hiding it gives both
 * back from m_covered and m_keyboardWasOn. The thinking spinner turns only between showEvent and
 * hideEvent. The picture and file tiles have a fixed size, so new content never changes the space
 * they take.
 */
#include "app/presentation/chat/bubble/bubble_parts.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/image_preview.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/markdown/markdown_content_widget.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// Whether something of the document spans the whole text width (a tinted block, a table).
bool spansTextWidth(const QTextDocument *document)
{
    // Tables are child frames of the root frame in Qt's text documents, so a single child frame
    // settles the question without walking the blocks.
    if (!document->rootFrame()->childFrames().isEmpty())
        return true;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().hasProperty(QTextFormat::BackgroundBrush))
            return true;
    }
    return false;
}

}  // namespace

ShareTapLayer::ShareTapLayer(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("选择消息"));
}

bool ShareTapLayer::event(QEvent *event)
{
    // The row raises the layer after making controls anew: those are covered too.
    if (event->type() == QEvent::ZOrderChange && isVisible())
        coverControls();
    // Given the keyboard other than by a click on it (a control it covers gone, share mode
    // starting), it shows where the keyboard went.
    if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason)
        ui::showRingOnFocus(this);
    return QWidget::event(event);
}

bool ShareTapLayer::eventFilter(QObject *watched, QEvent *event)
{
    // A control beneath given the keyboard all the same (a layer above it closing hands the
    // keyboard back where it was): the layer takes it there, where the user sees it.
    if (event->type() == QEvent::FocusIn && isVisible()) {
        // Queued, so that the focus change now being delivered finishes before the next one
        // starts. By then the control may be deleted, may have lost the keyboard, or the layer may
        // be hidden; the QPointer and the tests inside drop those cases.
        QMetaObject::invokeMethod(this, [this, covered = QPointer<QObject>(watched)] {
            auto *control = qobject_cast<QWidget *>(covered.data());
            if (!control || !control->hasFocus() || !isVisible())
                return;
            // Remembered so that hideEvent can hand the keyboard back to this control.
            m_keyboardWasOn = control;
            setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void ShareTapLayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    coverControls();
}

void ShareTapLayer::hideEvent(QHideEvent *event)
{
    // Before Qt moves the keyboard on from the hidden layer: it goes back where it was.
    const bool held = hasFocus();
    // The policies come back first: the test below reads the control's own policy, which would
    // still be NoFocus, and the keyboard would not be returned.
    uncoverControls();
    if (held && m_keyboardWasOn && m_keyboardWasOn->isVisible() && m_keyboardWasOn->focusPolicy() != Qt::NoFocus)
        m_keyboardWasOn->setFocus(Qt::OtherFocusReason);
    m_keyboardWasOn = nullptr;
    QWidget::hideEvent(event);
}

// Can run again while the layer shows. Controls covered earlier have NoFocus by now and are
// skipped, so m_covered keeps their real policy and does not record NoFocus as the one to restore.
// Only controls made since the last run are added.
void ShareTapLayer::coverControls()
{
    QWidget *row = parentWidget();
    if (!row)
        return;
    QWidget *focus = QApplication::focusWidget();
    bool heldBeneath = false;
    const QList<QWidget *> below = row->findChildren<QWidget *>();
    for (QWidget *w : below) {
        if (w == this || w->focusPolicy() == Qt::NoFocus)
            continue;
        // The policy must be saved before the next line overwrites it. The list holds a QPointer
        // because the row may delete the control while it is covered.
        m_covered.append({w, w->focusPolicy()});
        w->setFocusPolicy(Qt::NoFocus);
        w->installEventFilter(this);
        if (w == focus) {
            heldBeneath = true;
            m_keyboardWasOn = w;
        }
    }
    // The keyboard moves off the control the user pressed: the ring says where it went.
    if (heldBeneath) {
        // Setting NoFocus on a control does not take away the keyboard it already holds, so it is
        // moved explicitly.
        setFocus(Qt::OtherFocusReason);
        ui::showRingOnFocus(this);
    }
}

void ShareTapLayer::uncoverControls()
{
    // Controls deleted in the meantime have become null pointers and are passed over. Clearing the
    // list afterwards lets the next showing start from the policies in force then.
    for (const auto &[w, policy] : std::as_const(m_covered)) {
        if (w) {
            w->setFocusPolicy(policy);
            w->removeEventFilter(this);
        }
    }
    m_covered.clear();
}

void ShareTapLayer::paintEvent(QPaintEvent *)
{
    if (!ui::showsFocusRing(this))
        return;
    QPainter p(this);
    ui::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 12);
}

void ShareTapLayer::keyPressEvent(QKeyEvent *event)
{
    if (ui::isActivationKey(event) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Accepted here because QWidget's default handler ignores a press, which would then travel on to
// the row and its parents.
void ShareTapLayer::mousePressEvent(QMouseEvent *event) { event->accept(); }

void ShareTapLayer::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap counts on release and only inside the layer, so a press dragged off the row ticks
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// Returns the width the text really needs and the height at contentMax. The view itself stays
// contentMax wide; the smaller width only serves to shrink the bubble around it.
QSize measureMarkdown(ui::MarkdownContentWidget *view, int contentMax)
{
    // Sized here so that the layout at this width is the one the view keeps.
    if (view->width() != contentMax)
        view->resize(contentMax, view->height());
    QTextDocument *document = view->document();
    if (document->textWidth() != contentMax)
        document->setTextWidth(contentMax);
    const QSizeF size = document->size();
    const qreal ideal = document->idealWidth();
    // The ideal width is rounded up with one pixel to spare: 120.3 of 400 gives 122. Text as wide
    // as contentMax, or a block that fills the line, takes the whole 400.
    const int natural = ideal < contentMax && !spansTextWidth(document)
                            ? std::min(contentMax, int(std::ceil(ideal)) + 1)
                            : contentMax;
    // Content wider than the view, beyond half a pixel of rounding, brings a horizontal scroll
    // bar; its height is added so that it does not cover the last line.
    const bool sideways = size.width() > contentMax + 0.5;
    const int height = int(std::ceil(size.height())) + 2 * view->frameWidth()
                       + (sideways ? view->horizontalScrollBar()->sizeHint().height() : 0);
    return {natural, height};
}


namespace {
constexpr int kSpinnerSize = 14;
constexpr QRgb kThinkingFill = 0xFFE9EBEF;
constexpr QRgb kThinkingText = 0xFF4B5563;
}  // namespace

ThinkingIndicator::ThinkingIndicator(QWidget *parent)
    : QWidget(parent), m_color(QColor::fromRgba(ui::palette::symbolGrey)), m_spin(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    // The words stay: only the spinner is painted again as it turns.
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(spinnerRect().toAlignedRect().adjusted(-2, -2, 2, 2)); });
}

// Inset by one pixel on each side because the 2 px pen reaches one pixel past the rectangle. In a
// widget 14 px high this is a 12 px square at (1, 1), and the stroke just fills the 14 px box.
QRectF ThinkingIndicator::spinnerRect() const
{
    return QRectF(1, (height() - kSpinnerSize) / 2.0 + 1, kSpinnerSize - 2, kSpinnerSize - 2);
}

void ThinkingIndicator::setColor(QColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize ThinkingIndicator::sizeHint() const
{
    QFont font = ui::AppFonts::font(14);
    font.setItalic(true);
    return {kSpinnerSize + 8 + QFontMetrics(font).horizontalAdvance(QStringLiteral("思考中")) + 2,
            std::max(kSpinnerSize, QFontMetrics(font).height())};
}

void ThinkingIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void ThinkingIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_spin->stop();
}

void ThinkingIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF spinner = spinnerRect();
    p.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
    const qreal angle = m_spin->state() == QAbstractAnimation::Running ? m_spin->currentValue().toReal() : 0;
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign makes the
    // arc turn clockwise: at 90 degrees it starts at -1440 and spans 4320, three quarters of the
    // circle.
    p.drawArc(spinner, int(-angle * 16), 270 * 16);
    QFont font = ui::AppFonts::font(14);
    font.setItalic(true);
    p.setFont(font);
    p.drawText(QRect(kSpinnerSize + 8, 0, width() - kSpinnerSize - 8, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("思考中"));
}

ThinkingBlock::ThinkingBlock(const QString &text, QWidget *parent) : QWidget(parent), m_text(new QLabel(this))
{
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(ui::AppFonts::font(13));
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, QColor(kThinkingText));
    m_text->setPalette(p);
    setText(text);
}

void ThinkingBlock::setText(const QString &text)
{
    if (text == m_text->text())
        return;
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    // Placed here as well as in resizeEvent, since a new text may leave the block's size as it is
    // and then no resize follows.
    m_text->setGeometry(kPad, kPad + kHeader + 6, std::max(1, width() - 2 * kPad),
                        m_text->heightForWidth(std::max(1, width() - 2 * kPad)));
}

QString ThinkingBlock::text() const { return m_text->text(); }

// Must agree with where setText and resizeEvent put the label. Without text the box is 10 + 20 +
// 10 = 40 high; a text 34 high makes it 10 + 20 + 6 + 34 + 10 = 80. The inner width is kept at 1
// or more for very narrow blocks.
int ThinkingBlock::heightForWidth(int width) const
{
    const int inner = std::max(1, width - 2 * kPad);
    return kPad + kHeader + (m_text->text().isEmpty() ? 0 : 6 + m_text->heightForWidth(inner)) + kPad;
}

void ThinkingBlock::resizeEvent(QResizeEvent *)
{
    const int inner = std::max(1, width() - 2 * kPad);
    m_text->setGeometry(kPad, kPad + kHeader + 6, inner, m_text->heightForWidth(inner));
}

void ThinkingBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(box, QColor(kThinkingFill));
    ui::KitIcons::paint(p, QRectF(kPad, kPad + 2, 16, 16), QStringLiteral("chat_psychology"), QColor(kThinkingText));
    p.setFont(ui::AppFonts::font(13, 700));
    p.setPen(QColor(kThinkingText));
    p.drawText(QRect(kPad + 22, kPad, width() - 2 * kPad - 22, kHeader), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("思考中..."));
}

namespace {
ui::CustomNetImage::Options bubbleImageOptions(const QString &url, int side)
{
    ui::CustomNetImage::Options options;
    options.url = url;
    options.width = side;
    options.height = side;
    options.fit = ui::ImageFit::cover;
    options.borderRadius = ui::CornerRadii::all(8);
    return options;
}
}  // namespace

BubbleImage::BubbleImage(const QString &url, int side, QWidget *parent)
    : ui::CustomNetImage(bubbleImageOptions(url, side), parent), m_url(url)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("图片"));
    setToolTip(QStringLiteral("查看图片"));
    ui::addFocusRingLayer(this, 8);
}

void BubbleImage::keyPressEvent(QKeyEvent *event)
{
    if (ui::isActivationKey(event)) {
        ui::ImagePreviewRoute::push(this, QStringList{m_url}, m_url);
        return;
    }
    ui::CustomNetImage::keyPressEvent(event);
}

// The address is kept here as well as handed to the base class, because the tap and key handlers
// open the viewer with m_url.
void BubbleImage::setAddress(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    setUrl(url);
}

void BubbleImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        ui::ImagePreviewRoute::push(this, QStringList{m_url}, m_url);
}

// The comparison is on the lowercased type, so "PDF" and "pdf" match alike. An empty or unlisted
// type gets the generic symbol.
QString fileIconFor(const QString &fileType)
{
    const QString type = fileType.toLower();
    if (type == QLatin1String("pdf"))
        return QStringLiteral("chat_file_pdf");
    if (type == QLatin1String("doc") || type == QLatin1String("docx"))
        return QStringLiteral("chat_file_doc");
    if (type == QLatin1String("xls") || type == QLatin1String("xlsx"))
        return QStringLiteral("chat_file_table");
    if (type == QLatin1String("ppt") || type == QLatin1String("pptx"))
        return QStringLiteral("chat_file_slides");
    if (type == QLatin1String("zip") || type == QLatin1String("rar"))
        return QStringLiteral("chat_file_archive");
    static const QStringList pictures{QStringLiteral("image"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("png"), QStringLiteral("gif")};
    if (pictures.contains(type))
        return QStringLiteral("chat_file_image");
    return QStringLiteral("chat_file_generic");
}

FileTile::FileTile(const UploadedFileInfo &file, QWidget *parent) : QWidget(parent), m_file(file)
{
    setFixedSize(kWidth, kHeight);
}

void FileTile::setFile(const UploadedFileInfo &file)
{
    if (file == m_file)
        return;
    m_file = file;
    update();
}

void FileTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    // Half a pixel in, so that the 1 px outline falls on whole pixels and is not cut at the
    // widget's edge.
    tile.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(tile, QColor(255, 255, 255, 26));
    p.setPen(QPen(QColor(255, 255, 255, 64), 1));
    p.drawPath(tile);
    ui::KitIcons::paint(p, QRectF((kWidth - 28) / 2.0, 10, 28, 28), fileIconFor(m_file.fileType), Qt::white);

    // The name: centred, at most two lines, the second cut with an ellipsis.
    const QFont font = ui::AppFonts::font(11);
    const QFontMetrics metrics(font);
    const int lineWidth = kWidth - 12;
    QTextLayout layout(m_file.fileName, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // The layout serves only to find where the lines break; the text is drawn below from the
    // strings. A name that fits on one line makes the second createLine invalid and ends the loop.
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        // The second line takes the whole rest of the name, not just what fits, and elidedText
        // shortens it. Cutting it at the line's own length would hide that more follows.
        if (i == 1)
            lines << metrics.elidedText(m_file.fileName.mid(line.textStart()), Qt::ElideRight, lineWidth);
        else
            lines << m_file.fileName.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    p.setFont(font);
    p.setPen(Qt::white);
    int y = 44;
    for (const QString &line : lines) {
        p.drawText(QRect(6, y, lineWidth, metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += metrics.height();
    }
}

}  // namespace app
