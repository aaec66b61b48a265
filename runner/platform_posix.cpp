#include "runner/platform.h"
#include "runner/utf.h"

// Away from Windows a console is inherited as it is, there is no COM and the
// window manager draws the title bar.

namespace runner {

void AttachParentConsole() {}

void InitializeCom() {}

void UninitializeCom() {}

std::vector<std::string> CommandLineArgumentsUtf8(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i] ? argv[i] : "";
        arguments.push_back(IsValidUtf8(argument) ? std::move(argument) : std::string());
    }
    return arguments;
}

std::optional<std::uint32_t> ReadAppsUseLightTheme() { return std::nullopt; }

void SetDarkTitleBar(std::uintptr_t, bool) {}

}  // namespace runner
