#pragma once
// The contract between the engine and the application library it loads.

namespace engine {
class Engine;
}

// Exported by the application library with C linkage. Called once, on the
// event loop, after the runner has registered its plug-ins.
using AppEntryFunction = void (*)(engine::Engine *engine);
inline constexpr const char *kAppEntrySymbol = "mirelo_app_main";
