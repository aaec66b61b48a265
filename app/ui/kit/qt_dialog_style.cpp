#include "app/ui/kit/qt_dialog_style.h"

#include "app/ui/kit/focus_ring.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QRegion>
#include <QStyleOption>
#include <QTreeView>

#include <algorithm>

namespace app::ui {
namespace {

// The corners of the rings, close to those of the controls Qt's style draws.
constexpr qreal kControlRadius = 3;   // push buttons, fields, combo and spin boxes
constexpr qreal kToolRadius = 4;      // the dialog's small tool buttons, check boxes
constexpr qreal kItemRadius = 3;      // the current item or row of a list
constexpr qreal kFrameRadius = 2;     // an item view's frame
// An item view's frame is this wide in Qt's dialogs, so the kit's 1.5 px ring shows whole
// along it rather than half under the view's contents.
constexpr int kRingFrameWidth = 2;

// Whether the control painted with `option` holds the keyboard, in one of Qt's own dialogs
// that shows keyboard use (as the kit's controls decide for their ring).
bool ringed(const QStyleOption *option, const QWidget *widget)
{
    return widget && (option->state & QStyle::State_HasFocus) && inQtOwnDialog(widget) && showsFocusRing(widget);
}

// The ring on the current item of an item view holding the keyboard: on a tree view that
// selects rows, round the whole row, each cell painting its part.
void paintItemRing(const QStyleOptionViewItem *item, QPainter *painter, const QWidget *widget)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(widget);
    if (!view || !item->index.isValid() || !inQtOwnDialog(view) || !showsFocusRing(view))
        return;
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return;
    QRectF box = item->rect;
    const auto *tree = qobject_cast<const QTreeView *>(view);
    const bool wholeRow = tree && view->selectionBehavior() == QAbstractItemView::SelectRows;
    if (wholeRow) {
        if (item->index.row() != current.row() || item->index.parent() != current.parent())
            return;
        const QHeaderView *header = tree->header();
        box.setLeft(-header->offset());
        box.setRight(header->length() - header->offset());
    } else if (item->index != current) {
        return;
    }
    painter->save();
    if (wholeRow)
        painter->setClipRect(item->rect, Qt::IntersectClip);
    if (item->state & QStyle::State_Selected)
        paintFocusRingOnFill(*painter, box, kItemRadius);
    else
        paintFocusRing(*painter, box, kItemRadius);
    painter->restore();
}

}  // namespace

bool inQtOwnDialog(const QWidget *widget)
{
    if (!widget)
        return false;
    const QWidget *window = widget->window();
    static const char *const dialogs[] = {"QFileDialog", "QMessageBox",     "QInputDialog", "QColorDialog",
                                          "QFontDialog", "QProgressDialog", "QErrorMessage"};
    return window->inherits("QDialog") && std::any_of(std::begin(dialogs), std::end(dialogs),
                                                      [&](const char *name) { return window->inherits(name); });
}

int QtDialogRingStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    const int value = ThinScrollStyle::pixelMetric(metric, option, widget);
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QAbstractScrollArea *>(widget) && inQtOwnDialog(widget))
        return std::max(value, kRingFrameWidth);
    return value;
}

void QtDialogRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                      const QWidget *widget) const
{
    ThinScrollStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_PanelLineEdit || !qobject_cast<const QLineEdit *>(widget))
        return;
    // A field with a frame of its own: the one inside a combo or spin box is ringed with its box.
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (frame && frame->lineWidth > 0 && ringed(option, widget))
        paintFocusRing(*painter, option->rect, kControlRadius);
}

void QtDialogRingStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    switch (element) {
    case CE_ShapedFrame:
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(widget); area && inQtOwnDialog(area)) {
            // The band the wider frame adds takes the view's own colour, not the dialog's.
            painter->save();
            painter->setClipRegion(QRegion(option->rect).subtracted(area->contentsRect()), Qt::IntersectClip);
            painter->fillRect(option->rect, area->palette().brush(QPalette::Base));
            painter->restore();
            ThinScrollStyle::drawControl(element, option, painter, widget);
            if (showsFocusRing(area))
                paintFocusRing(*painter, option->rect, kFrameRadius);
            return;
        }
        break;
    case CE_ItemViewItem:
        ThinScrollStyle::drawControl(element, option, painter, widget);
        if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option))
            paintItemRing(item, painter, widget);
        return;
    case CE_PushButton:
        ThinScrollStyle::drawControl(element, option, painter, widget);
        if (ringed(option, widget))
            paintFocusRing(*painter, option->rect, kControlRadius);
        return;
    case CE_CheckBox:
    case CE_RadioButton:
        ThinScrollStyle::drawControl(element, option, painter, widget);
        if (ringed(option, widget))
            paintFocusRing(*painter, option->rect, kToolRadius);
        return;
    default:
        break;
    }
    ThinScrollStyle::drawControl(element, option, painter, widget);
}

void QtDialogRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                           QPainter *painter, const QWidget *widget) const
{
    ThinScrollStyle::drawComplexControl(control, option, painter, widget);
    if (!ringed(option, widget))
        return;
    switch (control) {
    case CC_ComboBox:
    case CC_SpinBox:
        paintFocusRing(*painter, option->rect, kControlRadius);
        break;
    case CC_ToolButton:
        paintFocusRing(*painter, option->rect, kToolRadius);
        break;
    default:
        break;
    }
}

}  // namespace app::ui
