#pragma once
// Views that paint their own text.
#include <QString>
#include <QWidget>

namespace app::ui {

// Puts `text` in `stored`; the view's accessible name, size and picture follow. False when
// the view already had it.
inline bool replacePaintedText(QWidget *view, QString &stored, const QString &text)
{
    if (text == stored)
        return false;
    stored = text;
    view->setAccessibleName(text);
    view->updateGeometry();
    view->update();
    return true;
}

}  // namespace app::ui
