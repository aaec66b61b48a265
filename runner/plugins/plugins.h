#pragma once

namespace engine {
class Engine;
}

// The ten platform plug-ins, registered by name in a fixed order.
void RegisterPlatformPlugins(engine::Engine *engine);
