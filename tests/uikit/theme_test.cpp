/*
 * Pins the named colours, the light theme and the text style table to exact values, so that a
 * changed constant shows up as a failing row or comparison. The colour rows come from a _data
 * slot, which Qt Test runs before the slot of the same name and then feeds to it row by row. The
 * other slots build the theme or the style set afresh and share no state. runThemeTest hands the
 * class to Qt Test and returns its result.
 */
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"

#include <QTest>

using namespace app::ui;

class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values are packed as 0xAARRGGBB, so the first two hex digits are the opacity: 0.05 * 255 =
    // 12.75 rounds to 13, which is 0x0D, and 0.3 * 255 = 76.5 rounds to 77, which is 0x4D.
    void opacityColours_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<uint>("argb");
        QTest::newRow("black05") << AppColors::black05() << 0x0D000000u;
        QTest::newRow("black10") << AppColors::black10() << 0x1A000000u;
        QTest::newRow("black50") << AppColors::black50() << 0x80000000u;
        QTest::newRow("black60") << AppColors::black60() << 0x99000000u;
        QTest::newRow("white10") << AppColors::white10() << 0x1AFFFFFFu;
        QTest::newRow("white20") << AppColors::white20() << 0x33FFFFFFu;
        QTest::newRow("white30") << AppColors::white30() << 0x4DFFFFFFu;
        QTest::newRow("white70") << AppColors::white70() << 0xB3FFFFFFu;
        QTest::newRow("white80") << AppColors::white80() << 0xCCFFFFFFu;
        QTest::newRow("white90") << AppColors::white90() << 0xE6FFFFFFu;
        QTest::newRow("grey10") << AppColors::grey10() << 0x1A9E9E9Eu;
        QTest::newRow("grey20") << AppColors::grey20() << 0x339E9E9Eu;
        QTest::newRow("grey70") << AppColors::grey70() << 0xB39E9E9Eu;
        QTest::newRow("primary20") << AppColors::primary20() << 0x330068FDu;
        QTest::newRow("divider1") << AppColors::divider1() << 0xB3EEE2F6u;
    }
    void opacityColours()
    {
        QFETCH(QColor, colour);
        QFETCH(uint, argb);
        // rgba() keeps the alpha byte, while rgb() would report each colour as opaque.
        QCOMPARE(colour.rgba(), QRgb(argb));
    }

    void lightThemeFixesItsRoles()
    {
        const AppTheme theme = AppColors::lightTheme();
        QCOMPARE(theme.seed.rgba(), 0xFF0068FDu);
        QCOMPARE(theme.scheme.primary, theme.seed);
        QCOMPARE(theme.pageBackground.rgba(), 0xFFEBEBEBu);
        QCOMPARE(theme.palette.color(QPalette::Window).rgba(), 0xFFEBEBEBu);
        QCOMPARE(theme.scheme.onPrimary.rgba(), 0xFFFFFFFFu);
        QCOMPARE(theme.scheme.secondary.rgba(), 0xFF13C2C2u);
        QCOMPARE(theme.scheme.error.rgba(), 0xFFF5222Du);
        QCOMPARE(theme.scheme.surface.rgba(), 0xFFFFFFFFu);
        QCOMPARE(theme.scheme.onSurface.rgba(), 0xFF333333u);
        // Derived roles keep the seed's hue: the primary container is a light blue.
        const QColor container = theme.scheme.primaryContainer;
        QVERIFY(container.lightnessF() > 0.8);
        QVERIFY(container.blue() > container.red());
        // A second build must give an equal scheme, so deriving the roles may not depend on
        // anything left by the first.
        QCOMPARE(AppColors::lightTheme().scheme, theme.scheme);
        QCOMPARE(theme.textStyles, AppTextStyles::defaults());
        QVERIFY(theme.font.families().first() == QStringLiteral("Noto Sans CJK SC"));
    }

    void textStylesTable()
    {
        const AppTextStyles s = AppTextStyles::defaults();
        QCOMPARE(int(s.styles().size()), 18);
        QCOMPARE(s.at(0).size, 32.0);
        QCOMPARE(*s.at(0).weight, 700);
        QCOMPARE(s.at(12).color.rgba(), 0xFF1890FFu);
        QVERIFY(s.at(12).underline);
        QVERIFY(!s.at(13).weight.has_value());
        QCOMPARE(s.at(15), s.at(16));
        QCOMPARE(s.at(9).size, 10.0);
        QCOMPARE(s.at(9).color.rgba(), 0xFF999999u);
    }

    void lerp()
    {
        // A different extension type: lerp can't mix it with text styles and has to answer its own
        // set, as it does for null.
        class OtherExtension : public ThemeExtension {};
        const AppTextStyles a = AppTextStyles::defaults();
        AppTextStyles::Styles changed = a.styles();
        // Size, colour and underline change in every style, so a field that lerp forgets shows up.
        // A weight changes only where there is one, so style 13 lacks it at both ends.
        for (TextStyle &t : changed) {
            t.size += 10;
            t.color = Qt::red;
            if (t.weight)
                t.weight = 900;
            t.underline = !t.underline;
        }
        const AppTextStyles b(changed);
        OtherExtension other;
        QCOMPARE(a.lerp(&other, 0.5), a);
        QCOMPARE(a.lerp(nullptr, 0.5), a);
        QCOMPARE(a.lerp(&b, 0), a);
        QCOMPARE(a.lerp(&b, 1), b);
        const AppTextStyles half = a.lerp(&b, 0.5);
        // 32 and 42 meet at 37.
        QCOMPARE(half.at(0).size, 37.0);
        QCOMPARE(*half.at(0).weight, 800);            // 700 and 900 meet at 800
        // Style 12 is underlined in a and plain in b.
        QCOMPARE(half.at(12).underline, false);       // switches at one half
        QVERIFY(!half.at(13).weight.has_value());
        QCOMPARE(a.lerp(&a, 0.3), a);                 // one theme: equal sets stay equal
    }
};

int runThemeTest(int argc, char **argv)
{
    ThemeTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "theme_test.moc"
