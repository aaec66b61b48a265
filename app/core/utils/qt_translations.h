#pragma once
// Qt's own texts (file dialogs, standard buttons, text field menus) in the app's language.

#include <QLocale>

namespace app {

// The language the whole app speaks, whatever the desktop's.
QLocale appLocale();

// Installs Qt's translations for `locale` from Qt's translations folder, once per language;
// false when there are none for it (English texts then stay).
bool installQtTranslations(const QLocale &locale = appLocale());

}  // namespace app
