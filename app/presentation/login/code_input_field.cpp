/*
 * Draws a verification code as a row of boxes and handles its input without an inner edit widget.
 * Typed, pasted and input method text is reduced to digits, then cut to the code length and
 * written to the TextController. The controller holds the text, and its change signal triggers the
 * repaint. Reaching full length emits completed(), while Enter emits submitted() whatever the
 * length.
 */
#include "app/presentation/login/code_input_field.h"

#include "app/core/services/device/clipboard_backend.h"
#include "app/presentation/login/text_controller.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>

#include <algorithm>

namespace app {

using namespace ui;

namespace {

// Tests the ASCII range, because QChar::isDigit() would also accept digits of other scripts. For
// example, "12-3 4" gives "1234".
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

}  // namespace

// A null controller is accepted: text() is then empty and setCode() does nothing.
CodeInputField::CodeInputField(TextController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (m_controller)
        connect(m_controller, &TextController::textChanged, this, qOverload<>(&QWidget::update));
}

QString CodeInputField::text() const
{
    return m_controller ? m_controller->text() : QString();
}

QSize CodeInputField::sizeHint() const
{
    // A row of boxes has one gap fewer than it has boxes.
    return {kLength * kBoxWidth + (kLength - 1) * kGap, kBoxHeight};
}

QSize CodeInputField::minimumSizeHint() const
{
    return {kLength * kMinBoxWidth + (kLength - 1) * kMinGap, kBoxHeight};
}

void CodeInputField::setCode(const QString &code)
{
    if (!m_controller)
        return;
    const QString before = m_controller->text();
    m_controller->setText(code.left(kLength));
    // Only the step from another length to the full one counts, so replacing a full code with
    // another full one does not emit completed() again. The length is read back from the
    // controller, so what it really holds decides.
    if (m_controller->text().size() == kLength && before.size() != kLength) {
        clearFocus();
        Q_EMIT completed();
    }
}

// There is no cursor: digits go to the end, and setCode() cuts off what exceeds the length. A
// single digit typed after a full code therefore changes nothing.
void CodeInputField::insertDigits(const QString &input)
{
    const QString digits = digitsOf(input);
    if (digits.isEmpty())
        return;
    // A whole code pasted replaces what was typed.
    if (digits.size() == kLength)
        setCode(digits);
    else
        setCode(text() + digits);
}

void CodeInputField::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        insertDigits(ClipboardBackend::current()->text());
        return;
    }
    switch (event->key()) {
    // Taken even when the field is empty, so the key does not travel on to the parent.
    case Qt::Key_Backspace:
        if (!text().isEmpty())
            setCode(text().chopped(1));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT submitted();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        // The base class ignores keys it has no use for, which lets the parent widget handle them.
        QWidget::keyPressEvent(event);
        return;
    default:
        break;
    }
    if (!event->text().isEmpty() && !digitsOf(event->text()).isEmpty())
        insertDigits(event->text());
    else
        QWidget::keyPressEvent(event);
}

void CodeInputField::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text is used; text still being composed is not shown.
    insertDigits(event->commitString());
    event->accept();
}

QVariant CodeInputField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // This only advises the input method which keys to offer, so insertDigits() still filters what
    // arrives.
    if (query == Qt::ImHints)
        return int(Qt::ImhDigitsOnly);
    return QWidget::inputMethodQuery(query);
}

void CodeInputField::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    // Taken here: a page that drops the keyboard on a press of its background must not see it.
    event->accept();
}

void CodeInputField::focusInEvent(QFocusEvent *event)
{
    // The highlighted box depends on the focus, so a focus change needs a repaint.
    update();
    QWidget::focusInEvent(event);
}

void CodeInputField::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void CodeInputField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString code = text();
    // Narrow windows shrink the gaps first, then the boxes.
    const int gap = width() >= sizeHint().width() ? kGap : kMinGap;
    // The width left after the gaps is shared equally, rounded down and kept between the smallest
    // and the full box width. Spare pixels are then split between both sides to centre the row.
    const int boxWidth = std::clamp((width() - (kLength - 1) * gap) / kLength, kMinBoxWidth, int(kBoxWidth));
    const int left = (width() - (kLength * boxWidth + (kLength - 1) * gap)) / 2;
    p.setFont(AppFonts::inter(24, 600));
    for (int i = 0; i < kLength; ++i) {
        // The half pixel offset centres a line of width 1 on whole pixels, so antialiasing does
        // not smear it over two.
        const QRectF box(left + i * (boxWidth + gap) + 0.5, 0.5, boxWidth - 1, kBoxHeight - 1);
        // Marks the box the next digit will fill: box 0 when empty. A full code would point past
        // the end, so min() keeps the mark on the last box.
        const bool current = hasFocus() && i == std::min<int>(int(code.size()), kLength - 1);
        p.setPen(QPen(QColor::fromRgba(current ? palette::primary : palette::barBorder), current ? 2 : 1));
        p.setBrush(QColor::fromRgba(palette::white));
        p.drawRoundedRect(box, 8, 8);
        if (i < code.size()) {
            p.setPen(QColor::fromRgba(palette::ink));
            p.drawText(box, Qt::AlignCenter, code.mid(i, 1));
        }
    }
}

}  // namespace app
