/*
 * Reduces a tool item's events to four optional texts and shows them as a folding card. The
 * header, the captions and the boxes are painted by the card itself, while the arguments and the
 * result sit in two child labels. New values and toggles both end in refresh(), which fills the
 * labels, places them and tells the layout and listeners that the height may differ.
 * placeSections() serves both measuring and placing, so the height reported to a layout matches
 * where the labels go, and painting then takes its positions from the labels' geometry.
 */
#include "app/presentation/chat/bubble/tool_content_widget.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace app {

namespace {

constexpr int kToolPad = 12;
// Between a section's white box and its text, so the text starts 12 + 8 = 20 pixels from the
// card's edge.
constexpr int kToolBoxPad = 8;
// The strip above each box that paintEvent fills with the section's caption.
constexpr int kToolSectionLabel = 18;
constexpr int kToolSectionGap = 8;
constexpr QRgb kToolOutline = 0xFFE5E7EB;
constexpr QRgb kToolFill = 0xFFF9FAFB;

// A missing text and an empty one count the same throughout the card.
bool hasText(const std::optional<QString> &text) { return text && !text->isEmpty(); }

QLabel *makeSectionLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Tool output may hold markup; plain text shows it literally, where QLabel's automatic
    // detection could render it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    label->setFont(mono);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(ui::palette::onSurface));
    label->setPalette(p);
    // Hidden until refresh() decides from the fold state and the text.
    label->hide();
    return label;
}

}  // namespace

QString toolLabel(const std::optional<QString> &toolName)
{
    const QString name = toolName.value_or(QString());
    return name.isEmpty() ? QStringLiteral("Tool") : name;
}

// Calls are merged field by field, a later non-empty text replacing an earlier one. A call with
// name "search" and arguments "{}", followed by one with only the content "Running", gives all
// three texts.
ToolContentValues toolContentValues(const std::optional<QList<ToolCallEventData>> &calls,
                                    const std::optional<QList<ToolOutputEventData>> &outputs)
{
    ToolContentValues values;
    if (calls) {
        for (const ToolCallEventData &call : *calls) {
            if (hasText(call.name))
                values.toolName = call.name;
            // A call without a status counts as not completed. Skipping a completed call's content
            // clears nothing, so the text of an earlier call stays.
            if (hasText(call.content) && call.status.value_or(QString()) != QLatin1String("completed"))
                values.statusText = call.content;
            if (hasText(call.arguments))
                values.arguments = call.arguments;
        }
    }
    if (!values.toolName)
        values.toolName = QStringLiteral("Tool");
    // The first output alone becomes the result; further ones are not shown.
    if (outputs && !outputs->isEmpty())
        values.result = outputs->first().output;
    return values;
}

ToolContentWidget::ToolContentWidget(ToolContentValues values, QWidget *parent)
    : QWidget(parent), m_values(std::move(values))
{
    // Reads m_values because the parameter has already been moved from. A card made with its
    // result starts folded, without counting as auto-collapsed.
    _isExpanded = !hasText(m_values.result);
    m_argumentsLabel = makeSectionLabel(this);
    m_resultLabel = makeSectionLabel(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the layout ask heightForWidth(), since wrapped text makes the height depend on the
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Comes last because it writes to both labels.
    refresh();
}

void ToolContentWidget::setValues(const ToolContentValues &values)
{
    // Equal values cause no new layout and no heightChanged().
    if (values == m_values)
        return;
    // Must run before m_values is replaced, as it compares the old result with the new. Going from
    // none to "42" folds the card; from "42" to "43" leaves the fold alone.
    if (!_hasAutoCollapsed && !hasText(m_values.result) && hasText(values.result)) {
        _hasAutoCollapsed = true;
        _isExpanded = false;
    }
    m_values = values;
    refresh();
}

bool ToolContentWidget::isOpenable() const { return hasText(m_values.arguments) || hasText(m_values.result); }

void ToolContentWidget::toggle()
{
    if (!isOpenable())
        return;
    _isExpanded = !_isExpanded;
    refresh();
}

void ToolContentWidget::refresh()
{
    // The texts are set before placeSections() below, which measures the labels.
    m_argumentsLabel->setText(m_values.arguments.value_or(QString()));
    m_resultLabel->setText(m_values.result.value_or(QString()));
    m_argumentsLabel->setVisible(_isExpanded && hasText(m_values.arguments));
    m_resultLabel->setVisible(_isExpanded && hasText(m_values.result));
    setAccessibleName(toolLabel(m_values.toolName));
    // A card with nothing under its header has nothing to open, nor a Tab stop. Set only as
    // that changes: share mode takes the row's keys away meanwhile.
    if (isOpenable() != m_openable) {
        m_openable = isOpenable();
        if (m_openable)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        setFocusPolicy(m_openable ? Qt::StrongFocus : Qt::NoFocus);
    }
    // The cached height is keyed by width alone, so new text or a fold at the same width has to
    // drop it.
    m_cachedWidth = -1;
    // Placed here as well as in resizeEvent(), which does not come when the card keeps its size.
    placeSections(width(), true);
    updateGeometry();
    update();
    Q_EMIT heightChanged();
}

// Returns the card's height at this width and moves the labels only when apply is set. At width
// 320 the text gets 280; a single section 30 high has its label at y = 66 and gives 40 + 18 + 30 +
// 16 + 12 = 116.
int ToolContentWidget::placeSections(int width, bool apply) const
{
    int y = kHeaderHeight;
    if (!_isExpanded)
        return y;
    // Stays at least 1 on a card narrower than its paddings.
    const int inner = std::max(1, width - 2 * kToolPad - 2 * kToolBoxPad);
    bool any = false;
    for (QLabel *label : {m_argumentsLabel, m_resultLabel}) {
        // Asks the values, not isVisible(), which is false for a label while the card itself is
        // hidden and would lose the section from the height.
        const bool shown = label == m_argumentsLabel ? hasText(m_values.arguments) : hasText(m_values.result);
        if (!shown)
            continue;
        any = true;
        y += kToolSectionLabel;
        const int h = label->heightForWidth(inner);
        if (apply)
            label->setGeometry(kToolPad + kToolBoxPad, y + kToolBoxPad, inner, h);
        y += h + 2 * kToolBoxPad + kToolSectionGap;
    }
    // The gap added after the last section is swapped for the bottom padding.
    return any ? y - kToolSectionGap + kToolPad : y;
}

int ToolContentWidget::heightForWidth(int width) const
{
    if (width != m_cachedWidth) {
        m_cachedHeight = placeSections(width, false);
        m_cachedWidth = width;
    }
    return m_cachedHeight;
}

QSize ToolContentWidget::sizeHint() const { return {320, heightForWidth(320)}; }

void ToolContentWidget::resizeEvent(QResizeEvent *) { placeSections(width(), true); }

void ToolContentWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // The height test alone would also accept a release above or beside the card, which still
    // arrives here after a press inside it; rect() rules those out.
    if (event->button() == Qt::LeftButton && event->position().y() < kHeaderHeight && rect().contains(event->position().toPoint()))
        toggle();
}

void ToolContentWidget::keyPressEvent(QKeyEvent *event)
{
    if (ui::isActivationKey(event) && isOpenable()) {
        toggle();
        return;
    }
    // Other keys, and activation keys on a card with nothing to open, take the default handling.
    QWidget::keyPressEvent(event);
}

void ToolContentWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(card, QColor(kToolFill));
    p.setPen(QPen(QColor(kToolOutline), 1));
    p.drawPath(card);
    if (ui::showsFocusRing(this))
        ui::paintFocusRing(p, QRectF(rect()), 8);

    ui::KitIcons::paint(p, QRectF(kToolPad, (kHeaderHeight - 16) / 2.0, 16, 16), QStringLiteral("chat_wrench"),
                        QColor::fromRgba(ui::palette::primary));
    const int textLeft = kToolPad + 16 + 8;
    // Room for the arrow is kept even when none is drawn, so the name's width does not change once
    // the card becomes openable. At width 320 this is 320 - 36 - 36 = 248.
    const int textWidth = std::max(0, width() - textLeft - kToolPad - 16 - 8);
    const QFont nameFont = ui::AppFonts::font(14, 500);
    const QFont statusFont = ui::AppFonts::font(12);
    const bool status = hasText(m_values.statusText);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics statusMetrics(statusFont);
    // Name and status are centred as one block: heights of 20 and 16 start at y = 2, the name
    // alone at y = 10.
    const int block = nameMetrics.height() + (status ? statusMetrics.height() : 0);
    int y = (kHeaderHeight - block) / 2;
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(ui::palette::onSurface));
    p.drawText(QRect(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(toolLabel(m_values.toolName), Qt::ElideRight, textWidth));
    if (status) {
        y += nameMetrics.height();
        p.setFont(statusFont);
        p.setPen(QColor::fromRgba(ui::palette::symbolGrey));
        p.drawText(QRect(textLeft, y, textWidth, statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   statusMetrics.elidedText(*m_values.statusText, Qt::ElideRight, textWidth));
    }
    if (!isOpenable())
        return;
    ui::KitIcons::paint(p, QRectF(width() - kToolPad - 16, (kHeaderHeight - 16) / 2.0, 16, 16),
                        QStringLiteral("chat_chevron_down"), QColor::fromRgba(ui::palette::textGrey),
                        _isExpanded ? 180 : 0);
    if (!_isExpanded)
        return;

    p.setFont(ui::AppFonts::font(12, 600));
    for (QLabel *label : {m_argumentsLabel, m_resultLabel}) {
        if (!label->isVisible())
            continue;
        const QRect text = label->geometry();
        p.setPen(QColor::fromRgba(ui::palette::textGrey));
        // Steps back from the label over the box padding to the strip placeSections() left: a
        // label at y = 66 has its caption from 40 to 58.
        p.drawText(QRect(kToolPad, text.top() - kToolBoxPad - kToolSectionLabel, width() - 2 * kToolPad,
                         kToolSectionLabel),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   label == m_argumentsLabel ? QStringLiteral("Arguments") : QStringLiteral("Result"));
        QPainterPath box;
        // Grows the label's rectangle by the padding. The label is a child, so it paints its text
        // over this white.
        box.addRoundedRect(QRectF(text.adjusted(-kToolBoxPad, -kToolBoxPad, kToolBoxPad, kToolBoxPad)), 6, 6);
        p.fillPath(box, Qt::white);
    }
}

}  // namespace app
