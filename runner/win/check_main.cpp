// Link check for the Windows platform layer: touches every function once so a
// missing import library or symbol fails the build. Not a product.

#include "runner/platform.h"
#include "runner/speech/stream_audio_player.h"
#include "runner/utf.h"
#include "runner/win/resource.h"
#include "runner/win/wasapi_audio_device.h"
#include "runner/win/win_window_support.h"
#include "runner/win/winhttp_sse_stream_client.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    runner::AttachParentConsole();
    runner::InitializeCom();

    int failures = 0;
    const auto arguments = runner::CommandLineArgumentsUtf8(0, nullptr);
    for (const std::string &argument : arguments)
        failures += runner::IsValidUtf8(argument) ? 0 : 1;

    // Both converters must agree: text, and an unpaired surrogate.
    const wchar_t *samples[] = {L"a b\u00e9\u4e2d", L"x\xD800y"};
    for (const wchar_t *sample : samples) {
        const auto *wide = reinterpret_cast<const char16_t *>(sample);
        failures += runner::Utf16ToUtf8Win(sample) == runner::Utf16ToUtf8(wide) ? 0 : 1;
    }

    if (const auto light = runner::ReadAppsUseLightTheme())
        runner::SetDarkTitleBar(0, *light == 0);
    runner::EnableNonClientDpiScalingIfAvailable(0);
    failures += LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON)) ? 0 : 1;

    {
        // The speech player with its Windows device and stream client; a bad
        // URL fails at once, so nothing leaves the machine.
        speech::StreamAudioPlayer player(std::make_unique<runner::WasapiAudioDevice>(),
                                         std::make_unique<runner::WinHttpSseStreamClient>());
        player.Initialize();
        player.PlayTextToVoice("", "not a url", "", "", 0, "");
        player.Pause();
        player.Resume();
        player.Stop();
        player.Release();
    }

    runner::UninitializeCom();
    return failures;
}
