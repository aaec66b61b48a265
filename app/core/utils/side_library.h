#pragma once
// Parts of the program that live in libraries of their own beside the application
// library, loaded on first use so the program starts without them and what they need.

#include <QString>
#include <QtGlobal>

namespace app {

struct SideLibrary {
    const char *fileName;     // beside the application library
    const char *environment;  // names another file when set
    const char *entry;
};

// The library's entry, loading the library on the first call; null with the reason in
// `error` when it cannot be loaded, and the next call tries again. A loaded library
// stays loaded: what it made may outlive any caller.
QFunctionPointer resolveSideLibrary(const SideLibrary &library, QString *error);
QString sideLibraryPath(const SideLibrary &library);

}  // namespace app
