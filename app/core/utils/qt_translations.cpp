/*
 * Puts Qt's own texts into the requested language by swapping the application's translator. The
 * current one is kept in a static, so a call for the language it already reports changes nothing.
 */
#include "app/core/utils/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace app {

QLocale appLocale() { return QLocale(QLocale::Chinese, QLocale::China); }

bool installQtTranslations(const QLocale &locale)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    static QTranslator *installed = nullptr;
    if (installed && installed->language() == locale.name())
        return true;
    // "qt" names the catalogue of every Qt module's texts.
    auto *translator = new QTranslator(application);
    // Loading comes before the old translator is removed, so a failed load leaves the current
    // language in place.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace app
