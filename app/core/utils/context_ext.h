#pragma once
class QWidget;

namespace app {

class AppLocalizations;

// What a view reads of the window it is shown in. A desktop window has no
// system insets.
namespace ContextExt {
double screenWidth(const QWidget *context);
double screenHeight(const QWidget *context);
double statusBarHeight(const QWidget *context);
double bottomPadding(const QWidget *context);
// The text table of the view's locale (English where that is not supported).
const AppLocalizations &strings(const QWidget *context);
}  // namespace ContextExt

}  // namespace app
