#pragma once
// The element builder for "math" elements of message text: the element's text typeset
// as inline TeX in the surrounding style, or that text as it stands, in the same style,
// when it cannot be typeset.

#include "app/ui/kit/markdown/markdown_builders.h"

namespace app {

class MathBuilder {
public:
    static ui::BuiltFormula visitElementAfter(const ui::MarkdownElement &element,
                                              const std::optional<ui::MarkdownTextStyle> &preferredStyle);
};

}  // namespace app
