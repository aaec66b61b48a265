/*
 * Builds the light theme from one seed colour and installs it on the application. The seed is
 * converted to lightness, chroma and hue, the scheme's roles are worked out as tones of a few
 * hues, and fixed palette colours then replace the main roles. The widget palette is filled from
 * the finished scheme, so a role has to be settled before that step. A running application changes
 * only when the theme is applied.
 */
#include "app/ui/kit/app_colors.h"

#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/qt_dialog_style.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace app::ui {
namespace {

// Tonal palettes over CIELAB lightness: tone T is L* = T at the palette's hue, with the
// chroma reduced until the colour fits sRGB. Close to the published tone scale, and
// only the derived roles (containers, outline, variants) depend on it.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// Inverse of toLinear; both switch branches at the same point, since 0.0031308 x 12.92 is 0.04045.
double fromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

struct Lch {
    double l, c, h;  // h in radians
};

Lch toLch(QColor colour)
{
    const double r = toLinear(colour.redF()), g = toLinear(colour.greenF()), b = toLinear(colour.blueF());
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    // A cube root with a straight piece near black. Both pieces give 24/116 at the threshold,
    // where lightness is 8; inv in fromLab must keep the same threshold to undo this.
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    const double fx = f(x), fy = f(y), fz = f(z);
    const double l = 116 * fy - 16, a = 500 * (fx - fy), bb = 200 * (fy - fz);
    return {l, std::hypot(a, bb), std::atan2(bb, a)};
}

// Returns false and leaves `out` untouched when the colour lies outside sRGB, which is how tone()
// learns to try less chroma.
bool fromLab(double l, double a, double b, QColor *out)
{
    const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    auto inv = [](double t) { return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) / (24389.0 / 27); };
    const double x = inv(fx) * 0.95047, y = inv(fy), z = inv(fz) * 1.08883;
    const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double bl = 0.0557 * x - 0.2040 * y + 1.0570 * z;
    // The rounded matrix takes exact white slightly over 1: l = 100 with a = b = 0 gives green of
    // about 1.00008. Without this slack tone 100 would be refused even as a plain grey.
    constexpr double eps = 1e-4;
    if (r < -eps || r > 1 + eps || g < -eps || g > 1 + eps || bl < -eps || bl > 1 + eps)
        return false;
    auto channel = [](double c) { return std::clamp(fromLinear(std::clamp(c, 0.0, 1.0)), 0.0, 1.0); };
    *out = QColor::fromRgbF(float(channel(r)), float(channel(g)), float(channel(bl)));
    return true;
}

// Keeps lightness and hue and lowers the chroma in steps of 1 until the colour fits.
QColor tone(double hue, double chroma, double t)
{
    QColor out;
    for (double c = chroma; c > 0; c -= 1) {
        if (fromLab(t, c * std::cos(hue), c * std::sin(hue), &out))
            return out;
    }
    // No chroma fitted, as happens close to white. A grey with t in 0..100 fits, so the result
    // needs no check.
    fromLab(t, 0, 0, &out);
    return out;
}

ColorScheme schemeFromSeed(QColor seed)
{
    const Lch s = toLch(seed);
    const double hue = s.h;
    const double third = hue + std::numbers::pi / 3;
    const double errorHue = 25.0 * std::numbers::pi / 180;
    // A dull seed is raised to chroma 48 and a stronger one keeps its own. The other palettes have
    // a fixed chroma, and the error palette ignores the seed's hue too.
    auto p = [&](double t) { return tone(hue, std::max(s.c, 48.0), t); };
    auto sec = [&](double t) { return tone(hue, 16, t); };
    auto ter = [&](double t) { return tone(third, 24, t); };
    auto err = [&](double t) { return tone(errorHue, 84, t); };
    auto n = [&](double t) { return tone(hue, 4, t); };
    auto nv = [&](double t) { return tone(hue, 8, t); };
    ColorScheme c;
    // Text and its ground stay at least 60 tones apart: 100 on 40, 10 on 90.
    c.primary = p(40), c.onPrimary = p(100), c.primaryContainer = p(90), c.onPrimaryContainer = p(10);
    c.secondary = sec(40), c.onSecondary = sec(100), c.secondaryContainer = sec(90), c.onSecondaryContainer = sec(10);
    c.tertiary = ter(40), c.onTertiary = ter(100), c.tertiaryContainer = ter(90), c.onTertiaryContainer = ter(10);
    c.error = err(40), c.onError = err(100), c.errorContainer = err(90), c.onErrorContainer = err(10);
    c.surface = n(99), c.onSurface = n(10), c.surfaceVariant = nv(90), c.onSurfaceVariant = nv(30);
    c.outline = nv(50), c.outlineVariant = nv(80), c.shadow = QColor(0, 0, 0);
    c.inverseSurface = n(20), c.onInverseSurface = n(95), c.inversePrimary = p(80);
    return c;
}

}  // namespace

QColor AppColors::withOpacity(QRgb base, double opacity)
{
    QColor c = QColor::fromRgb(base);
    c.setAlpha(int(std::round(opacity * 255)));  // std::round rounds half away from zero
    return c;
}

AppTheme AppColors::lightTheme()
{
    AppTheme theme;
    theme.seed = QColor::fromRgba(palette::primary);
    theme.pageBackground = QColor::fromRgba(palette::pageBackground);
    // Containers, tertiary, outline and inverse roles stay as derived; the assignments below
    // replace the rest with exact colours.
    ColorScheme s = schemeFromSeed(theme.seed);
    s.primary = QColor::fromRgba(palette::primary);
    s.onPrimary = Qt::white;
    s.secondary = QColor::fromRgba(palette::secondary);
    s.onSecondary = Qt::white;
    s.error = QColor::fromRgba(palette::error);
    s.onError = Qt::white;
    s.surface = Qt::white;
    s.onSurface = QColor::fromRgba(palette::onSurface);
    theme.scheme = s;

    QPalette pal;
    pal.setColor(QPalette::Window, theme.pageBackground);
    pal.setColor(QPalette::WindowText, s.onSurface);
    pal.setColor(QPalette::Base, s.surface);
    pal.setColor(QPalette::AlternateBase, s.surfaceVariant);
    pal.setColor(QPalette::Text, s.onSurface);
    pal.setColor(QPalette::Button, s.surface);
    pal.setColor(QPalette::ButtonText, s.primary);
    pal.setColor(QPalette::Highlight, s.primary);
    pal.setColor(QPalette::HighlightedText, s.onPrimary);
    pal.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    pal.setColor(QPalette::ToolTipBase, s.inverseSurface);
    pal.setColor(QPalette::ToolTipText, s.onInverseSurface);
    pal.setColor(QPalette::Link, s.primary);
    pal.setColor(QPalette::BrightText, s.error);
    pal.setColor(QPalette::Mid, s.outline);
    pal.setColor(QPalette::Midlight, s.outlineVariant);
    pal.setColor(QPalette::Dark, s.outline);
    pal.setColor(QPalette::Shadow, s.shadow);
    // Has to follow the calls above: setColor without a group writes every group, the disabled one
    // included. Disabled button text thus turns from primary to faded onSurface.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor disabled = s.onSurface;
        disabled.setAlphaF(0.38f);
        pal.setColor(QPalette::Disabled, role, disabled);
    }
    theme.palette = pal;
    theme.font = AppFonts::font(14);
    return theme;
}

// The page background travels as the palette's Window role. QApplication takes ownership of the
// style.
void AppTheme::apply(QApplication &application) const
{
    application.setPalette(palette);
    application.setFont(font);
    QApplication::setStyle(new QtDialogRingStyle);
}

}  // namespace app::ui
