/*
 * Shows a title and a word-wrapped summary as a centred column, and keeps the title for title().
 */
#include "app/routes/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace app {

PlaceholderPage::PlaceholderPage(const QString &title, const QString &summary, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("placeholderPage"));
    setAccessibleName(title);

    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setAlignment(Qt::AlignCenter);
    // A font sized in points reports a pixelSize() of -1, so the branch picks the unit that is
    // really set. Both scale by 1.4: 15 pixels become 15 * 7 / 5 = 21, and 10 points become 14.
    // The multiplication has to come first, since 7 / 5 alone is 1 in integers.
    QFont font = heading->font();
    // The theme gives its font in pixels; a system font may come in points.
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * 7 / 5);
    else
        font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    heading->setFont(font);

    auto *text = new QLabel(summary, this);
    text->setObjectName(QStringLiteral("placeholderSummary"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    // This stretch and the one after the labels share the spare height equally, which keeps the
    // text in the vertical middle.
    layout->addStretch();
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addStretch();
}

}  // namespace app
