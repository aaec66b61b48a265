#pragma once
// Qt's own dialogs (the file chooser above all) draw their controls in Qt's style, whose
// focus marks are faint or missing: a side bar, a tool button or a push button looks the
// same with the keyboard on it as without. The application's style draws the kit's ring
// on the control of such a dialog that holds the keyboard after keyboard use, as the
// kit's own controls do; every other widget looks as it did.
#include "app/ui/kit/kit_parts.h"

namespace app::ui {

// Whether `widget` lies in one of Qt's own dialogs (QFileDialog, QMessageBox,
// QInputDialog, QColorDialog, QFontDialog, QProgressDialog, QErrorMessage), whose
// controls the program does not paint itself.
bool inQtOwnDialog(const QWidget *widget);

// The application's style: the thin scroll bars everywhere, and in Qt's own dialogs the
// kit's ring on the control holding the keyboard (push and tool buttons, combo and spin
// boxes, check boxes, line edits; an item view on its frame and on its current item or
// row) while its window shows keyboard use.
class QtDialogRingStyle : public ThinScrollStyle {
    Q_OBJECT
public:
    QtDialogRingStyle() = default;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};

}  // namespace app::ui
