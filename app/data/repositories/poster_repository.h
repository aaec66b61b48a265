#pragma once
// Reserved for poster operations; it has none yet and sends nothing.
namespace app {

class PosterRepository {};

}  // namespace app
