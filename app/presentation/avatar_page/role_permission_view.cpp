/*
 * Builds and paints a bottom-sheet style list of permission cards and reports the one clicked. The
 * constructor makes one card per entry of permissionOptions(), and each card's click runs the
 * caller's callback and then pops the page. The static show() works out the height, creates the
 * sheet and waits until its page is done. The choice reaches the caller through the callback
 * alone, as the task itself returns nothing.
 */
#include "app/presentation/avatar_page/role_permission_view.h"

#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/frame_close_dot.h"
#include "app/presentation/frame/frame_style.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/focus_ring.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace app {

namespace {

// One option: the round mark, the title and the description; the chosen one framed in blue.
class PermissionCard : public QPushButton {
public:
    PermissionCard(const PermissionOption &option, bool current, bool first, bool last, QWidget *parent)
        : QPushButton(parent), m_option(option), m_current(current), m_first(first), m_last(last)
    {
        setFixedHeight(84);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(option.title);
        setToolTip(option.description);
        // The checked state exposes the choice to accessibility and other readers of the button;
        // the painting goes by m_current, which stays as it was at construction.
        setCheckable(true);
        setChecked(current);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 1 keeps the frame inside the widget, since a pen 2 wide reaches 1 beyond
        // the path on either side.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // Only the outer corners of the stack are rounded. A middle card has radius 0 on both
        // ends, so its arcs have empty rectangles, add nothing and leave square corners.
        const qreal top = m_first ? 8 : 0, bottom = m_last ? 8 : 0;
        QPainterPath path;
        path.moveTo(r.left(), r.top() + top);
        // Qt counts angles counter-clockwise, so the sweep of -90 runs clockwise, here from the
        // left edge to the top. All four arcs turn this way, matching the order of the lines
        // between them.
        path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
        path.lineTo(r.right() - top, r.top());
        path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
        path.lineTo(r.right(), r.bottom() - bottom);
        path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
        path.lineTo(r.left() + bottom, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
        path.closeSubpath();
        p.fillPath(path, Qt::white);
        const QColor blue = QColor::fromRgba(ui::palette::voicePicked);
        if (m_current)
            p.strokePath(path, QPen(blue, 2));
        // Centred vertically: at the fixed height of 84 the mark starts at y = 32.
        const QRectF mark(16, (height() - 20) / 2.0, 20, 20);
        if (m_current) {
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            p.drawEllipse(mark);
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF{mark.center() + QPointF(-5, 0), mark.center() + QPointF(-1.5, 3.5), mark.center() + QPointF(5, -3.5)});
        } else {
            p.setPen(QPen(QColor::fromRgba(ui::palette::closeButtonFill), 2));
            p.setBrush(Qt::NoBrush);
            // The ring shrinks by 1 so that its outer edge, with the pen 2 wide, fills the same 20
            // by 20 box as the filled mark.
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
        QFont title = font();
        title.setPixelSize(16);
        title.setWeight(QFont::DemiBold);
        p.setFont(title);
        p.setPen(QColor::fromRgba(ui::palette::titleText));
        // Text starts at 48, right of the mark, and keeps 16 free at the right edge: a card 448
        // wide leaves 384. The description is elided to this same width, so it stays on one line.
        p.drawText(QRectF(48, 14, width() - 64, 24), Qt::AlignLeft | Qt::AlignVCenter, m_option.title);
        // Starts again from the widget's font, so the title's weight does not carry over.
        QFont body = font();
        body.setPixelSize(14);
        p.setFont(body);
        p.setPen(QColor::fromRgba(ui::palette::textGrey));
        p.drawText(QRectF(48, 42, width() - 64, 28), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(body).elidedText(m_option.description, Qt::ElideRight, width() - 64));
        // Drawn last so that the ring lies over the card's fill and frame.
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, rect(), 8);
    }

private:
    PermissionOption m_option;
    bool m_current, m_first, m_last;
};

}  // namespace

RolePermissionView::RolePermissionView(RolePermission currentPermission,
                                       std::function<void(RolePermission)> onPermissionSelected, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rolePermissionView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(0);
    auto *handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #D1D5DB; border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(frameLabel(QStringLiteral("公开性设置"), 18, 600, ui::palette::titleText));
    header->addStretch(1);
    m_close = new FrameCloseDot(this);
    connect(m_close, &QPushButton::clicked, this, [this] { PageDialog::pop(this); });
    header->addWidget(m_close);
    column->addLayout(header);
    column->addSpacing(16);
    const QList<PermissionOption> &options = permissionOptions();
    for (int i = 0; i < options.size(); ++i) {
        auto *card = new PermissionCard(options[i], options[i].permission == currentPermission, i == 0,
                                        i == options.size() - 1, this);
        const RolePermission permission = options[i].permission;
        // Each card's handler holds its own copy of the permission and of the callback, which may
        // be empty. The callback runs before the pop, so the choice is already reported when the
        // page starts to close.
        connect(card, &QPushButton::clicked, this, [this, permission, onPermissionSelected] {
            if (onPermissionSelected)
                onPermissionSelected(permission);
            PageDialog::pop(this);
        });
        column->addWidget(card);
        // The gap of 1 lets the sheet's background show as a thin divider, and is left out after
        // the last card.
        if (i + 1 < options.size())
            column->addSpacing(1);
        m_cards.append(card);
    }
    // Takes up the height left over, so the rows stay together at the top instead of spreading
    // apart.
    column->addStretch(1);
}

void RolePermissionView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The rectangle reaches 24 below the widget, as far as the corner radius, so the lower round
    // corners are clipped away. Only the top corners look round, and the bottom edge is straight.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
    p.fillPath(path, QColor::fromRgba(ui::palette::invitesPanel));
}

QCoro::Task<> RolePermissionView::show(RolePermission currentPermission, std::function<void(RolePermission)> onPermissionSelected)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the height is worked out for 800, which gives 390 with three options.
    const int height = permissionSheetHeight(screen ? screen->availableGeometry().height() : 800);
    auto *sheet = new RolePermissionView(currentPermission, std::move(onPermissionSelected));
    co_await PlatformUtils::showPage(sheet, 480, height);
}

}  // namespace app
