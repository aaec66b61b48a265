#pragma once
// Memory that a long conversation took goes back to the system: from the first call on, the
// allocator's threads give back the free end of their arenas, and soon after each call the free
// pages between what is still in use go back too. A session that never reads a long
// conversation keeps the allocator's own thresholds.

namespace app {

// A long answer was read: what it lets go of from now on goes back as after giveBackFreedMemorySoon.
void giveBackFreedMemoryFromNowOn();

// Soon, once what is being deleted now is gone, on a worker (it walks every arena). UI thread.
void giveBackFreedMemorySoon();

}  // namespace app
