#pragma once
// Small shared touches of the frame's cards: an opaque background and plain labels.
#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace app {

void fillBackground(QWidget *widget, QRgb colour);
// Plain text at a pixel size and weight, in a colour, wrapping when asked.
QLabel *frameLabel(const QString &text, int pixelSize, int weight, QRgb colour, bool wrap = false);

}  // namespace app
