/*
 * Provides a pill button with a busy state, a wheel for picking one line of a list, and a bottom
 * sheet that holds such wheels between cancel and confirm. In the wheel, scrolling, keys and the
 * end of a drag all lead to setCurrentIndex, which limits the index, clears the drag offset and
 * signals a change. The sheet covers its host, follows the host's size through an event filter and
 * is deleted when it closes. Its callback runs on confirm and is dropped on cancel.
 */
#include "app/presentation/dating/dating_widgets.h"

#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace app {

using namespace dating_colors;

DatingButton::DatingButton(const QString &text, Style style, int weight, QWidget *parent)
    : QAbstractButton(parent), m_style(style), m_spinner(new ui::CircularProgress(16, 2, this))
{
    setText(text);
    setAccessibleName(text);
    setFont(ui::AppFonts::font(13, weight));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Repaints the button when the pointer enters or leaves, which the hover tint in paintEvent
    // depends on.
    setAttribute(Qt::WA_Hover);
    m_spinner->setColor(Qt::white);
    m_spinner->hide();
}

// Busy is kept apart from disabled: the spinner takes the place of the text, and paintEvent
// doesn't fade a button that is busy.
void DatingButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_spinner->setVisible(busy);
    ui::setRefusesPresses(this, busy);
    update();
}

QSize DatingButton::sizeHint() const
{
    // Leaves 24 px on each side of the text: a text 52 px wide asks for 100.
    return {QFontMetrics(font()).horizontalAdvance(text()) + 48, kHeight};
}

void DatingButton::resizeEvent(QResizeEvent *)
{
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void DatingButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click at once on the press. Other keys go to QAbstractButton, where Space
    // presses the button and clicks on release.
    if (ui::isActivationKey(event) && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DatingButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px outline on pixel centres, so it is sharp and stays inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_style == Style::filled) {
        ui::paintPrimaryButton(p, *this, r, text(), isDown(), m_busy);
        return;
    }
    QPainterPath pill;
    pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // A disabled button stays as it is, a little faded.
    if (!isEnabled() && !m_busy)
        p.setOpacity(0.6);
    // Pressed wins over hovered, and a disabled button gets no hover tint.
    p.fillPath(pill, isDown() ? QColor(0, 0, 0, 14) : underMouse() && isEnabled() ? QColor(0, 0, 0, 8) : QColor(Qt::transparent));
    p.setPen(QPen(QColor::fromRgba(kInk), 1));
    p.drawPath(pill);
    if (ui::showsFocusRing(this))
        ui::paintFocusRing(p, QRectF(rect()), height() / 2.0);
    if (m_busy)
        return;
    p.setFont(font());
    p.setPen(QColor::fromRgba(kInk));
    p.drawText(rect(), Qt::AlignCenter, text());
}

WheelPicker::WheelPicker(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFont(ui::AppFonts::font(16));
    setCursor(Qt::OpenHandCursor);
}

void WheelPicker::setItems(QStringList items, int current)
{
    m_items = std::move(items);
    // Forces setCurrentIndex to see a change, so the signal goes out even when the new list starts
    // at the old index: the same number now means another line. With an empty list it stays at -1,
    // and the accessible name becomes empty.
    m_current = -1;
    // The inner max keeps the upper limit at 0 for an empty list, since std::clamp needs a lower
    // limit that isn't above the upper one.
    setCurrentIndex(std::clamp(current, 0, std::max<int>(0, int(m_items.size()) - 1)));
    setAccessibleName(m_items.value(m_current));
}

void WheelPicker::setCurrentIndex(int index)
{
    if (m_items.isEmpty())
        return;
    index = std::clamp(index, 0, int(m_items.size()) - 1);
    // Cleared before the comparison, so a drag too short to change the line still springs back;
    // that case needs the repaint but no signal.
    m_dragOffset = 0;
    if (index == m_current) {
        update();
        return;
    }
    m_current = index;
    setAccessibleName(m_items.value(m_current));
    update();
    // Sent last, when index and name are already the new ones for whoever reads them in a handler.
    Q_EMIT currentIndexChanged(index);
}

void WheelPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    const QRectF band(4, mid - kRowHeight / 2.0, width() - 8, kRowHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xF4, 0xF7));
    p.drawRoundedRect(band, 8, 8);
    if (ui::showsFocusRing(this))
        ui::paintFocusRing(p, band, 8);
    // Only the lines in view are drawn, however long the list.
    const int visible = height() / kRowHeight / 2 + 2;
    // The offset in whole rows. Dragged down by two rows, shift is 2 and the loop runs around
    // m_current - 2, the line now in the middle.
    const int shift = int(std::lround(m_dragOffset / kRowHeight));
    for (int k = -visible; k <= visible; ++k) {
        const int i = m_current + k - shift;
        if (i < 0 || i >= m_items.size())
            continue;
        // For that line the two rows above the current one and the offset of two rows cancel out,
        // so y equals mid.
        const double y = mid + (i - m_current) * kRowHeight + m_dragOffset;
        const double distance = std::abs(y - mid) / kRowHeight;
        // The opacity is 1 in the middle, 0.7 one row away and 0.4 two rows away; from there it
        // drops to no less than 0.15.
        p.setOpacity(std::clamp(1.0 - distance * 0.3, 0.15, 1.0));
        // Within half a row of the middle a line is drawn larger and darker, which marks the one a
        // release of the drag would pick.
        p.setFont(ui::AppFonts::font(distance < 0.5 ? 17 : 15, distance < 0.5 ? 500 : 400));
        p.setPen(QColor::fromRgba(distance < 0.5 ? kInk : 0xFF666666));
        p.drawText(QRectF(0, y - kRowHeight / 2.0, width(), kRowHeight), Qt::AlignCenter, m_items.at(i));
    }
}

void WheelPicker::wheelEvent(QWheelEvent *event)
{
    // A wheel notch is 120, but touchpads send smaller parts, so the rest is carried over: three
    // events of 50 make 150, one step with 30 left. Turning the wheel up lowers the index.
    m_wheelRemainder += event->angleDelta().y();
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder -= steps * 120;
    if (steps)
        setCurrentIndex(m_current - steps);
    // Accepted even at the ends of the list, so a scroll area around the wheel doesn't start to
    // move.
    event->accept();
}

void WheelPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_pressY = event->position().y();
    setCursor(Qt::ClosedHandCursor);
}

void WheelPicker::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    // The offset stops where the first or last line reaches the middle: at index 3 of 10 lines it
    // can go six rows up and three down.
    const double maxUp = (int(m_items.size()) - 1 - m_current) * double(kRowHeight);
    const double maxDown = m_current * double(kRowHeight);
    m_dragOffset = std::clamp(event->position().y() - m_pressY, -maxUp, maxDown);
    update();
}

void WheelPicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    setCursor(Qt::OpenHandCursor);
    // Read before setCurrentIndex resets it. A drag down by 1.6 rows rounds to 2 and picks the
    // line two before the current one.
    const double moved = m_dragOffset;
    int target = m_current - int(std::lround(moved / kRowHeight));
    // A click without a drag picks the line under the pointer.
    if (std::abs(moved) < 3)
        target = m_current + int(std::lround((event->position().y() - height() / 2.0) / kRowHeight));
    // The index is limited there, so a click below the last line picks the last one.
    setCurrentIndex(target);
}

void WheelPicker::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrentIndex(m_current - 1);
        return;
    case Qt::Key_Down:
        setCurrentIndex(m_current + 1);
        return;
    case Qt::Key_PageUp:
        // Jumps past an end are cut off by setCurrentIndex, so no key needs a range test here.
        setCurrentIndex(m_current - 5);
        return;
    case Qt::Key_PageDown:
        setCurrentIndex(m_current + 5);
        return;
    case Qt::Key_Home:
        setCurrentIndex(0);
        return;
    case Qt::Key_End:
        setCurrentIndex(int(m_items.size()) - 1);
        return;
    default:
        // The base class ignores the key and so passes it to the parent; this is how Escape and
        // Enter get from a wheel to the sheet.
        QWidget::keyPressEvent(event);
    }
}

namespace {
QPushButton *sheetTextButton(const QString &text, QRgb colour, int weight, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ui::AppFonts::font(16, weight));
    button->setAutoDefault(false);
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, QColor::fromRgba(colour));
    button->setPalette(pal);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0 16px;background:transparent;}"
                                         "QPushButton:focus{outline:none;}"));
    // The style sheet removes the usual focus outline, so this layer shows the focus instead.
    ui::addFocusRingLayer(button, 8);
    return button;
}
}  // namespace

PickerSheet::PickerSheet(QWidget *host, QWidget *content, std::function<void()> onConfirm)
    : QWidget(host), m_content(content), m_header(new QWidget(this)), m_onConfirm(std::move(onConfirm))
{
    // close() therefore ends the sheet's life, and a pointer kept to it must not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    ui::keepFocusWithin(this);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(4, 0, 4, 0);
    QPushButton *cancelButton = sheetTextButton(QStringLiteral("取消"), kCancelGrey, 400, m_header);
    QPushButton *confirmButton = sheetTextButton(QStringLiteral("确定"), kBlue, 500, m_header);
    cancelButton->setObjectName(QStringLiteral("sheetCancel"));
    confirmButton->setObjectName(QStringLiteral("sheetConfirm"));
    row->addWidget(cancelButton);
    row->addStretch();
    row->addWidget(confirmButton);
    connect(cancelButton, &QPushButton::clicked, this, &PickerSheet::cancel);
    connect(confirmButton, &QPushButton::clicked, this, &PickerSheet::confirm);
    // The sheet now owns the content, which is deleted together with it.
    content->setParent(this);
    // The keyboard starts on the (first) wheel, ringed, whether the content is one or holds several.
    WheelPicker *wheel = qobject_cast<WheelPicker *>(content);
    if (!wheel)
        wheel = content->findChild<WheelPicker *>();
    if (wheel)
        ui::startFocusOn(wheel);
    // The sheet lies over the host outside any layout, so it has to watch the host's resizing
    // itself.
    host->installEventFilter(this);
    place();
    show();
    raise();
}

QRect PickerSheet::sheetRect() const { return QRect(0, height() - kHeight, width(), kHeight); }

void PickerSheet::place()
{
    setGeometry(parentWidget()->rect());
    const QRect sheet = sheetRect();
    m_header->setGeometry(sheet.x(), sheet.y(), sheet.width(), kHeaderHeight);
    m_content->setGeometry(sheet.x() + 16, sheet.y() + kHeaderHeight, sheet.width() - 32, kHeight - kHeaderHeight - 8);
}

bool PickerSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void PickerSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 0x66));
    const QRectF sheet(sheetRect());
    QPainterPath path;
    // The shape reaches 20 px below the sheet and the clip cuts that part off, so only the upper
    // corners look round.
    path.addRoundedRect(sheet.adjusted(0, 0, 0, 20), 20, 20);
    p.setClipRect(sheet);
    p.fillPath(path, Qt::white);
}

void PickerSheet::mousePressEvent(QMouseEvent *event)
{
    // The dimmed area belongs to the sheet, so a press there cancels and doesn't reach the host
    // beneath.
    if (!sheetRect().contains(event->position().toPoint()))
        cancel();
}

void PickerSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PickerSheet::confirm()
{
    // Runs while the content still exists, so the callback can read the wheels. It is then
    // cleared, so a second confirm before the deletion doesn't run it again.
    if (m_onConfirm)
        m_onConfirm();
    m_onConfirm = {};
    close();
}

void PickerSheet::cancel()
{
    // Dropped before closing, so a confirm that still arrives finds nothing to run.
    m_onConfirm = {};
    close();
}

}  // namespace app
