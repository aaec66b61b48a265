/*
 * Draws a white rounded panel with a title row and a close button above a caller's widget, and
 * keeps that widget cut to the same shape. One outline serves both jobs: painting fills it, and a
 * resize of the panel or a move or resize of the content turns it into the content's mask. The
 * close button and Esc both end in one close callback, which may be empty.
 */
#include "app/ui/kit/desktop_container.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

namespace app::ui {
namespace {

class CloseButton : public QPushButton {
public:
    explicit CloseButton(QWidget *parent) : QPushButton(parent)
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("关闭"));
        setToolTip(QStringLiteral("关闭"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = QColor::fromRgba(palette::closeButtonFill);
        // Pressed is tested first, because a pressed button is normally under the pointer too and
        // would otherwise get the hover shade.
        if (isDown())
            fill = fill.darker(112);
        else if (underMouse())
            fill = fill.darker(106);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        if (showsFocusRing(this)) {
            p.setPen(QPen(QColor::fromRgba(palette::primary), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        KitIcons::paint(p, QRectF(8, 8, 16, 16), QStringLiteral("close"), QColor::fromRgba(palette::closeSymbol));
    }
};

}  // namespace

DesktopContainer::DesktopContainer(QWidget *child, const QString &title, std::function<void()> onClose, int width,
                                   int height, QWidget *parent)
    : QWidget(parent), m_child(child), m_onClose(std::move(onClose)), m_preferredSize(width, height)
{
    // The asked size is a preference: a phone-sized window gets the panel at its own width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    resize(m_preferredSize);
    setAttribute(Qt::WA_TranslucentBackground);
    // Its close button and content take the keyboard; Esc reaches it from them.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 24, 12);
    row->setSpacing(12);
    auto *titleLabel = new QLabel(title, header);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(AppFonts::inter(18, 600));
    titleLabel->setFixedHeight(32);
    QPalette pal = titleLabel->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(palette::titleText));
    titleLabel->setPalette(pal);
    // With its width ignored, a long title is cut off in its row and does not widen the panel.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(titleLabel, 1);
    m_close = new CloseButton(header);
    row->addWidget(m_close);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    column->addWidget(header);
    if (m_child) {
        column->addWidget(m_child, 1);
        // The layout places the content apart from the panel's own resize, so the mask has to
        // follow the content's events too.
        m_child->installEventFilter(this);
    }
    setAccessibleName(title);
}

QPainterPath DesktopContainer::outline() const
{
    // Corners on the window's bottom edge (a sheet's) stay square.
    const QRectF box(rect());
    // bottomLeft() is the last pixel row, hence the minus one: in a window 600 high, a panel
    // ending at y 599 touches the edge.
    const bool onBottomEdge = window() != this && mapTo(window(), rect().bottomLeft()).y() >= window()->height() - 1;
    QPainterPath path;
    // The rectangle added below overlaps the rounded one; under the default odd-even rule the
    // overlap would become a hole.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(box, kRadius, kRadius);
    if (onBottomEdge)
        path.addRect(box.adjusted(0, box.height() / 2, 0, 0));
    return path.simplified();
}

void DesktopContainer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(outline());
}

void DesktopContainer::resizeEvent(QResizeEvent *) { clipChild(); }

bool DesktopContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_child && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        clipChild();
    return QWidget::eventFilter(watched, event);
}

void DesktopContainer::clipChild()
{
    // The content is cut to the rounded panel.
    if (!m_child)
        return;
    // A mask is in the content's own coordinates, so the shape is shifted back by the content's
    // position: under the 60 pixel header, panel y 560 becomes content y 500.
    m_child->setMask(QRegion(outline().toFillPolygon().toPolygon()).translated(-m_child->pos()));
}

void DesktopContainer::keyPressEvent(QKeyEvent *event)
{
    // Without a callback Esc goes to the base class, which leaves it for the parent widgets.
    if (event->key() == Qt::Key_Escape && m_onClose) {
        m_onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace app::ui
