// Check program for the Windows platform layer, run under wine by
// tests/speech/win_check_test against the fake service. Every function of the
// layer is touched once, so a missing import fails the link; with the fake
// service's address as first argument it also plays requests through the
// real WinHTTP client and WASAPI device and prints what happened as
// "name: value" lines on standard output. Not a product.

#include "runner/platform.h"
#include "runner/speech/speech_backends.h"
#include "runner/speech/stream_audio_player.h"
#include "runner/utf.h"
#include "runner/win/resource.h"
#include "runner/win/wasapi_audio_device.h"
#include "runner/win/win_window_support.h"
#include "runner/win/winhttp_sse_stream_client.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

void Say(const std::string &name, const std::string &value)
{
    std::printf("%s: %s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}

std::string Hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

std::string Join(const std::vector<std::string> &items)
{
    std::string out;
    for (const std::string &item : items)
        out += (out.empty() ? "" : ",") + item;
    return out;
}

// A player on the platform's device and stream client (the main window's
// choice), with everything it reported.
class LoggedPlayer {
public:
    LoggedPlayer() : player_(speech::CreatePlatformAudioDevice(), speech::CreatePlatformStreamClient())
    {
        player_.SetStatusCallback([this](const std::string &word) { Add(statuses_, word); });
        player_.SetErrorCallback([this](const std::string &text) { Add(errors_, text); });
    }

    speech::StreamAudioPlayer &player() { return player_; }

    // The end of a request: the render thread's "idle" and the download
    // thread's "disconnected" come in either order.
    void WaitForEnd(int ms)
    {
        WaitFor("idle", ms);
        WaitFor("disconnected", 2000);
    }

    // Waits until a status or error equal to `word` arrived; false on time-out.
    bool WaitFor(const std::string &word, int ms)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] {
            return std::count(statuses_.begin(), statuses_.end(), word) > 0 ||
                   std::count(errors_.begin(), errors_.end(), word) > 0;
        });
    }
    bool WaitForError(int ms)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return !errors_.empty(); });
    }
    void Report(const std::string &name)
    {
        std::lock_guard guard(lock_);
        Say(name + " statuses", Join(statuses_));
        Say(name + " errors", Join(errors_));
        statuses_.clear();
        errors_.clear();
    }

private:
    void Add(std::vector<std::string> &list, const std::string &text)
    {
        {
            std::lock_guard guard(lock_);
            list.push_back(text);
        }
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> statuses_;
    std::vector<std::string> errors_;
    speech::StreamAudioPlayer player_;
};

int SelfChecks(HINSTANCE instance)
{
    int failures = 0;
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
    return failures;
}

std::string ApartmentOfThisThread()
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT hr = CoGetApartmentType(&type, &qualifier);
    if (hr == CO_E_NOTINITIALIZED)
        return "none";
    if (FAILED(hr))
        return "error";
    if (type == APTTYPE_MTA)
        return qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA ? "implicit-mta" : "mta";
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "sta" : "other";
}

// What a thread that never initialised COM sees: "implicit-mta" while the
// process's multithreaded apartment exists, "none" when it does not.
std::string ProcessApartment()
{
    std::string seen;
    std::thread([&] { seen = ApartmentOfThisThread(); }).join();
    return seen;
}

// The UI thread's COM set-up must not undo an initialisation it did not make.
std::string ComBalance()
{
    std::string seen;
    std::thread([&] {
        const HRESULT own = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        runner::InitializeCom();  // refused: this thread is in the MTA
        runner::UninitializeCom();
        seen = ApartmentOfThisThread();
        if (SUCCEEDED(own))
            CoUninitialize();
    }).join();
    return seen;
}

long long StopMs(speech::StreamAudioPlayer &player)
{
    const auto start = std::chrono::steady_clock::now();
    player.Stop();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

void RunAgainstService(const std::string &base)
{
    LoggedPlayer logged;
    speech::StreamAudioPlayer &player = logged.player();
    player.Initialize();

    // A text request whose body needs escaping; it plays a tone.
    player.PlayTextToVoice("say \"hi\"\n\\ \xe4\xb8\xad", base + "/tts", "tok-123", "s-1", 0, "");
    logged.WaitForEnd(30000);
    logged.Report("tts");

    player.PlayTextToVoice("", base + "/group", "tok-456", "s-2", 1, "g-9");
    logged.WaitForEnd(15000);
    logged.Report("group");

    player.PlayTextToVoice("x", base + "/fail", "tok", "s", 0, "");
    logged.WaitForError(15000);
    player.Stop();
    logged.Report("http500");

    // Not UTF-8 (the URL, then the token): refused before anything is sent.
    player.PlayTextToVoice("x", base + "/tts\xff", "tok", "s", 0, "");
    logged.WaitForError(15000);
    player.Stop();
    logged.Report("bad-url");

    player.PlayTextToVoice("x", base + "/bad-token", "tok\xff", "s", 0, "");
    logged.WaitForError(15000);
    player.Stop();
    logged.Report("bad-token");

    // The service takes the request and never answers.
    player.PlayTextToVoice("x", base + "/stall-head", "tok", "s", 0, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Say("stall-head stop ms", std::to_string(StopMs(player)));
    logged.Report("stall-head");

    // The service answers and then sends nothing more.
    player.PlayTextToVoice("x", base + "/stall-body", "tok", "s", 0, "");
    logged.WaitFor("connected", 15000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Say("stall-body stop ms", std::to_string(StopMs(player)));
    logged.Report("stall-body");

    // After Release the render thread makes the audio objects in its own
    // apartment, which must outlive the thread as long as the objects do.
    player.Release();
    Say("apartment before", ProcessApartment());
    player.PlayTextToVoice("", base + "/group", "tok", "s", 1, "");
    logged.WaitForEnd(15000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Say("apartment after render thread", ProcessApartment());
    player.Release();
    Say("apartment after release", ProcessApartment());
    logged.Report("apartment");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    runner::AttachParentConsole();
    Say("com balance", ComBalance());
    runner::InitializeCom();

    const auto arguments = runner::CommandLineArgumentsUtf8(0, nullptr);
    for (const std::string &argument : arguments)
        Say("argument", Hex(argument));

    int failures = SelfChecks(instance);
    Say("self checks failed", std::to_string(failures));
    {
        auto device = speech::CreatePlatformAudioDevice();
        auto client = speech::CreatePlatformStreamClient();
        const bool windowsForms = dynamic_cast<runner::WasapiAudioDevice *>(device.get()) &&
                                  dynamic_cast<runner::WinHttpSseStreamClient *>(client.get());
        Say("backends", windowsForms ? "wasapi,winhttp" : "other");
        failures += windowsForms ? 0 : 1;
    }

    if (!arguments.empty() && arguments.front().rfind("http://", 0) == 0)
        RunAgainstService(arguments.front());

    runner::UninitializeCom();
    Say("done", "yes");
    return failures;
}
