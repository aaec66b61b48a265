#include "runner/platform.h"
#include "runner/win/win_window_support.h"

#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>
#include <memory>

namespace runner {

namespace {

// Not in every SDK's dwmapi.h (mingw's lacks it); the value is fixed.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

// Used only when started under a debugger without a parent console, so that
// diagnostics have somewhere to go.
void AttachOrCreateConsole()
{
    if (!AllocConsole())
        return;
    // A failed reopen closes the old stream; only duplicate a descriptor that
    // still exists: the C runtime may end the process on an invalid one.
    if (!std::freopen("CONOUT$", "w", stdout)) {
        const int out = _fileno(stdout);
        if (out >= 0)
            _dup2(out, 1);
    }
    if (!std::freopen("CONOUT$", "w", stderr)) {
        const int out = _fileno(stdout);
        if (out >= 0)
            _dup2(out, 2);
    }
    std::ios::sync_with_stdio();
}

struct LocalFreeDeleter {
    void operator()(LPWSTR *p) const { LocalFree(p); }
};

}  // namespace

std::string Utf16ToUtf8Win(const wchar_t *text)
{
    if (!text)
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr) - 1;
    if (size <= 0)
        return {};
    std::string out(static_cast<size_t>(size), '\0');
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
                                              static_cast<int>(std::wcslen(text)), out.data(),
                                              size, nullptr, nullptr);
    if (converted == 0)
        return {};
    return out;
}

void AttachParentConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        AttachOrCreateConsole();
}

namespace {
// Whether this thread's InitializeCom succeeded: only that is undone. A refused
// one (RPC_E_CHANGED_MODE: the thread is in another apartment already) is not.
thread_local bool comInitialized = false;
}  // namespace

void InitializeCom()
{
    // S_FALSE (already initialised) and RPC_E_CHANGED_MODE leave COM usable enough.
    comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void UninitializeCom()
{
    if (comInitialized)
        CoUninitialize();
    comInitialized = false;
}

// argv is in the ANSI code page on Windows and may have lost characters, so the
// wide command line is split again.
std::vector<std::string> CommandLineArgumentsUtf8(int, char **)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreeDeleter> args(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!args)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf16ToUtf8Win(args.get()[i]));
    return arguments;
}

std::optional<std::uint32_t> ReadAppsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

void SetDarkTitleBar(std::uintptr_t nativeWindow, bool dark)
{
    const BOOL value = dark ? TRUE : FALSE;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(nativeWindow), kDwmUseImmersiveDarkMode, &value,
                          sizeof(value));
}

void EnableNonClientDpiScalingIfAvailable(std::uintptr_t nativeWindow)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFn = BOOL(WINAPI *)(HWND);
    // Through void(*)() so the compiler accepts the cast from FARPROC.
    const auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(reinterpret_cast<HWND>(nativeWindow));
    FreeLibrary(user32);
}

}  // namespace runner
