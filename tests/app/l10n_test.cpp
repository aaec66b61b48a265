/*
 * Checks how a system locale is turned into a set of localised texts. One data table feeds both
 * isSupported() and resolve(), so a locale can be unsupported and still resolve to usable texts:
 * fr_FR gives false and yet the English app name. load(), by contrast, throws for such a locale.
 */
#include "app/l10n/app_localizations.h"

#include <QTest>

using app::AppLocalizations;

class LocalisationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resolvesTheSystemLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("appName");
        QTest::newRow("zh_CN") << "zh_CN" << true << "dive";
        QTest::newRow("zh_TW") << "zh_TW" << true << "dive";
        QTest::newRow("zh_Hant_HK") << "zh_Hant_HK" << true << "dive";
        QTest::newRow("en_US") << "en_US" << true << "Rarazuv Erodid";
        QTest::newRow("en_GB") << "en_GB" << true << "Rarazuv Erodid";
        QTest::newRow("fr_FR falls back") << "fr_FR" << false << "Rarazuv Erodid";
        QTest::newRow("deprecated iw is Hebrew") << "iw" << false << "Rarazuv Erodid";
        QTest::newRow("C falls back") << "C" << false << "Rarazuv Erodid";
    }

    void resolvesTheSystemLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(bool, supported);
        QFETCH(QString, appName);
        QCOMPARE(AppLocalizations::isSupported(QLocale(locale)), supported);
        QCOMPARE(AppLocalizations::resolve(QLocale(locale)).appName(), appName);
    }

    void loadingAnUnsupportedLocaleNamesIt()
    {
        try {
            AppLocalizations::load(QLocale(QStringLiteral("fr_FR")));
            // Reached only when load() returns normally; an exception of another type isn't caught
            // here.
            QFAIL("expected an error");
        } catch (const std::invalid_argument &error) {
            QVERIFY(QByteArray(error.what()).contains("fr_FR"));
        }
    }
};

// Nothing here needs a widget, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(LocalisationTest)
#include "l10n_test.moc"
