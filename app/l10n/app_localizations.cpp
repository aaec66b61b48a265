/*
 * Chooses the app's name table for a locale and hands it out by reference. resolve() asks
 * isSupported() first and falls back to English, so it does not throw; load() on its own throws
 * for a language without a table.
 */
#include "app/l10n/app_localizations.h"

#include <stdexcept>

namespace app {
namespace {

class AppLocalizationsEn final : public AppLocalizations {
public:
    QString appName() const override { return QStringLiteral("Rarazuv Erodid"); }
};

class AppLocalizationsZh final : public AppLocalizations {
public:
    QString appName() const override { return QStringLiteral("dive"); }
};

// The references load() and resolve() return point at these two objects, so a caller neither owns
// nor frees a table.
const AppLocalizationsEn kEnglish;
const AppLocalizationsZh kChinese;

}  // namespace

bool AppLocalizations::isSupported(const QLocale &locale)
{
    // QLocale has already mapped deprecated codes ("iw") to their current language.
    return locale.language() == QLocale::English || locale.language() == QLocale::Chinese;
}

const AppLocalizations &AppLocalizations::load(const QLocale &locale)
{
    if (locale.language() == QLocale::English)
        return kEnglish;
    // Region and script play no part: zh_TW and zh_CN both end here.
    if (locale.language() == QLocale::Chinese)
        return kChinese;
    throw std::invalid_argument("AppLocalizations has no table for locale " + locale.name().toStdString());
}

const AppLocalizations &AppLocalizations::resolve(const QLocale &system)
{
    return isSupported(system) ? load(system) : kEnglish;
}

}  // namespace app
