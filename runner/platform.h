#pragma once
// The runner's operating-system services. No Qt here: runner/win/ implements
// this with the Windows API, platform_posix.cpp for everything else.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner {

// Attach to the parent's console; create one only when that fails under a debugger.
void AttachParentConsole();

// A single-threaded COM apartment for the UI thread.
void InitializeCom();
void UninitializeCom();

// The process arguments as UTF-8, without the program's own name. An argument
// that is not valid text becomes an empty string and keeps its position.
std::vector<std::string> CommandLineArgumentsUtf8(int argc, char **argv);

// The user's "AppsUseLightTheme" setting, when it can be read.
std::optional<std::uint32_t> ReadAppsUseLightTheme();

// Dark or light title bar for a native window handle.
void SetDarkTitleBar(std::uintptr_t nativeWindow, bool dark);

}  // namespace runner
