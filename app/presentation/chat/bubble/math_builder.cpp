/*
 * Typesets a math element through the shared LaTeX builder and fills in plain text when that
 * fails.
 */
#include "app/presentation/chat/bubble/math_builder.h"

namespace app {

ui::BuiltFormula MathBuilder::visitElementAfter(const ui::MarkdownElement &element,
                                                const std::optional<ui::MarkdownTextStyle> &preferredStyle)
{
    ui::MarkdownElement inlineMath = element;
    // Removed from a copy, so a formula marked for display is still set inline.
    inlineMath.attributes.remove(QStringLiteral("displayMode"));
    ui::BuiltFormula built = ui::LatexElementBuilder::build(inlineMath, preferredStyle);
    if (!built.typeset) {
        built.format = preferredStyle.value_or(ui::MarkdownTextStyle{}).charFormat();
        built.fallbackText = element.textContent;
    }
    return built;
}

}  // namespace app
