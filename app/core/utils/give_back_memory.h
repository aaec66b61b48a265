#pragma once
// Memory that a long conversation took goes back to the system: with this in the program the
// allocator's threads give back the free end of their arenas (its limits are fixed as the
// program loads), and after a large set of data is gone the free pages between what is still
// in use go back too.

namespace app {

// Soon, once what is being deleted now is gone, on a worker (it walks every arena).
void giveBackFreedMemorySoon();

}  // namespace app
