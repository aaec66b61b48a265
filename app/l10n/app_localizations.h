#pragma once
#include <QLocale>
#include <QString>

namespace app {

// The app's own text table: only its display name. Every other user text is a
// Chinese literal in its screen.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    virtual QString appName() const = 0;

    // "en" and "zh" in any region or script.
    static bool isSupported(const QLocale &locale);
    // The table of a supported locale; std::invalid_argument names any other.
    static const AppLocalizations &load(const QLocale &locale);
    // The system's language when it is supported, else English.
    static const AppLocalizations &resolve(const QLocale &system);
};

}  // namespace app
