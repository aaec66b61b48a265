#pragma once
// Which of the two layouts the window opens in: the desktop frame, or the phone's tabs in
// a phone-sized window (chosen at start with "--layout phone" or MIRELO_LAYOUT=phone).

#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

namespace app {

enum class AppLayout { desktop, phone };

// "--layout NAME" or "--layout=NAME" among the arguments, else MIRELO_LAYOUT; an unknown
// or missing name is the desktop.
AppLayout layoutFrom(const QStringList &arguments, const QProcessEnvironment &environment);

AppLayout currentLayout();
void setCurrentLayout(AppLayout layout);

// Where the app opens and where a sign-in lands: "/mainTab" or "/mainPage".
QString homeLocation();

struct LayoutWindow {
    QSize size;
    QSize minimumSize;
};
LayoutWindow layoutWindow(AppLayout layout);

}  // namespace app
