/*
 * Makes the kit's fonts and holds the theme's text styles. A style can produce a font of its own
 * or be laid over what a widget already has, and the two differ in how they treat a missing
 * weight. Whole sets are blended style by style, by index.
 */
#include "app/ui/kit/app_text_styles.h"

#include <QPalette>
#include <QWidget>

#include <cmath>

namespace app::ui {

QStringList AppFonts::cjkFamilies()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"), QStringLiteral("Inter")};
}

QStringList AppFonts::interFamilies()
{
    return {QStringLiteral("Inter"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")};
}

namespace {
// The size is rounded to whole pixels and kept at 1 or more, because Qt refuses a pixel size of 0:
// 0.4 becomes 1, 14.5 becomes 15.
QFont makeFont(const QStringList &families, qreal pixelSize, int weight)
{
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(QFont::Weight(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}
}  // namespace

QFont AppFonts::font(qreal pixelSize, int weight) { return makeFont(cjkFamilies(), pixelSize, weight); }

QFont AppFonts::inter(qreal pixelSize, int weight) { return makeFont(interFamilies(), pixelSize, weight); }

// With no widget to inherit from, a missing weight becomes 400.
QFont TextStyle::font() const
{
    QFont f = AppFonts::font(size, weight.value_or(400));
    f.setUnderline(underline);
    return f;
}

// Starts from the widget's own font, so its families stay, and its weight too when the style has
// none. The colour goes to both text roles in every group, so a disabled widget shows it as well.
void TextStyle::applyTo(QWidget *widget) const
{
    QFont f = widget->font();
    f.setPixelSize(std::max(1, int(std::lround(size))));
    if (weight)
        f.setWeight(QFont::Weight(*weight));
    f.setUnderline(underline);
    widget->setFont(f);
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

TextStyle TextStyle::lerp(const TextStyle &a, const TextStyle &b, double t)
{
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    TextStyle out;
    out.size = mix(a.size, b.size);
    const QColor ca = a.color, cb = b.color;
    out.color = QColor::fromRgbF(float(mix(ca.redF(), cb.redF())), float(mix(ca.greenF(), cb.greenF())),
                                 float(mix(ca.blueF(), cb.blueF())), float(mix(ca.alphaF(), cb.alphaF())));
    if (a.weight && b.weight) {
        // Weights move in whole steps of 100, as the toolkit's weight scale does.
        const double index = mix(*a.weight / 100.0 - 1, *b.weight / 100.0 - 1);
        // 400 to 700 at t = 0.5: indexes 3 and 6 mix to 4.5, which rounds to 5 and gives 600.
        out.weight = int(std::lround(index) + 1) * 100;
    } else {
        // A missing weight has no number to mix, so the value switches over halfway.
        out.weight = t < 0.5 ? a.weight : b.weight;
    }
    out.underline = t < 0.5 ? a.underline : b.underline;
    // The ends return the inputs exactly; the mix could alter them, as a weight of 450 would come
    // out as 500.
    if (t == 0)
        return a;
    if (t == 1)
        return b;
    return out;
}

// Callers reach a style by its position, so the order is part of the interface. The last five have
// no weight and inherit it.
AppTextStyles AppTextStyles::defaults()
{
    const QColor dark = QColor::fromRgb(0xFF333333);
    const QColor mid = QColor::fromRgb(0xFF666666);
    const QColor light = QColor::fromRgb(0xFF999999);
    const QColor link = QColor::fromRgb(0xFF1890FF);
    return AppTextStyles(Styles{{
        {32, 700, dark, false},
        {24, 700, dark, false},
        {20, 500, dark, false},
        {18, 500, dark, false},
        {16, 500, dark, false},
        {14, 500, dark, false},
        {16, 400, dark, false},
        {14, 400, mid, false},
        {12, 400, light, false},
        {10, 400, light, false},
        {14, 500, link, false},
        {16, 500, link, false},
        {14, 400, link, true},
        {18, std::nullopt, dark, false},
        {16, std::nullopt, light, false},
        {14, std::nullopt, dark, false},
        {14, std::nullopt, dark, false},
        {12, std::nullopt, dark, false},
    }});
}

// The cast also yields null for a null `other`, which gives this set unchanged.
AppTextStyles AppTextStyles::lerp(const ThemeExtension *other, double t) const
{
    const auto *that = dynamic_cast<const AppTextStyles *>(other);
    if (!that)
        return *this;
    Styles out;
    for (int i = 0; i < count; ++i)
        out[std::size_t(i)] = TextStyle::lerp(at(i), that->at(i), t);
    return AppTextStyles(out);
}

}  // namespace app::ui
