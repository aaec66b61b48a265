#pragma once
// Windows-only helpers for the runner. No Qt here either.

#include <cstdint>
#include <string>

namespace runner {

// Lets the title bar and frame follow the monitor's DPI on systems that
// offer this (looked up at run time; older systems simply lack it).
void EnableNonClientDpiScalingIfAvailable(std::uintptr_t nativeWindow);

// Strict UTF-16 to UTF-8 through the system converter: no text, invalid
// UTF-16 (an unpaired surrogate) or an empty text give an empty string.
std::string Utf16ToUtf8Win(const wchar_t *text);

}  // namespace runner
