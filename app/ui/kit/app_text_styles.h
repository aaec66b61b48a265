#pragma once
// The eighteen text styles of the theme, and the fonts the kit draws text with.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QWidget;

namespace app::ui {

// Font families: Chinese text must name the Simplified Chinese face first, or it falls
// back to the Japanese forms; Latin-first views name Inter before it.
class AppFonts {
public:
    static QStringList cjkFamilies();
    static QStringList interFamilies();
    // A font of `pixelSize` logical pixels; weight in the 100..900 scale.
    static QFont font(qreal pixelSize, int weight = 400);
    static QFont inter(qreal pixelSize, int weight = 400);
};

struct TextStyle {
    qreal size = 14;
    std::optional<int> weight;  // 100..900; none: inherit
    QColor color;
    bool underline = false;

    QFont font() const;
    void applyTo(QWidget *widget) const;
    bool operator==(const TextStyle &) const = default;
    static TextStyle lerp(const TextStyle &a, const TextStyle &b, double t);
};

// A theme extension: what the theme carries beside its colours.
class ThemeExtension {
public:
    virtual ~ThemeExtension() = default;
};

class AppTextStyles : public ThemeExtension {
public:
    static constexpr int count = 18;
    using Styles = std::array<TextStyle, count>;

    explicit AppTextStyles(Styles styles) : m_styles(styles) {}

    static AppTextStyles defaults();

    const TextStyle &at(int index) const { return m_styles.at(std::size_t(index)); }
    const Styles &styles() const { return m_styles; }

    // Style by style between this set and `other`; another kind of extension gives this
    // set unchanged.
    AppTextStyles lerp(const ThemeExtension *other, double t) const;

    bool operator==(const AppTextStyles &other) const { return m_styles == other.m_styles; }

private:
    Styles m_styles;
};

}  // namespace app::ui
