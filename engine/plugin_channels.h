#pragma once
// Channel names shared by the plug-ins (native side) and the application.

namespace engine::channels {
inline constexpr const char *kConnectivity = "mirelo/connectivity";
inline constexpr const char *kDesktopDrop = "mirelo/desktop_drop";
inline constexpr const char *kFileSelector = "mirelo/file_selector";
inline constexpr const char *kPermissions = "mirelo/permissions";
inline constexpr const char *kAudioRecorder = "mirelo/audio_recorder";
inline constexpr const char *kScreenInfo = "mirelo/screen_info";
inline constexpr const char *kShare = "mirelo/share";
inline constexpr const char *kUrlLauncher = "mirelo/url_launcher";
inline constexpr const char *kWebView = "mirelo/webview";
inline constexpr const char *kWindowManager = "mirelo/window_manager";
}  // namespace engine::channels
