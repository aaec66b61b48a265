/*
 * Colours widgets through their palettes, giving plain widgets a filled background and labels a
 * font and text colour.
 */
#include "app/presentation/frame/frame_style.h"

#include "app/ui/kit/app_text_styles.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace app {

void fillBackground(QWidget *widget, QRgb colour)
{
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(colour));
    widget->setPalette(pal);
}

QLabel *frameLabel(const QString &text, int pixelSize, int weight, QRgb colour, bool wrap)
{
    auto *label = new QLabel(text);
    // Keeps text that looks like markup from being rendered as rich text. The label has no parent
    // until the caller places it.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setFont(ui::AppFonts::font(pixelSize, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    return label;
}

}  // namespace app
