// What the SDL host's tests wait on after they push an event or set a
// virtual pad's state: the host's asking SDL for news.
#pragma once

#include "platform/dos.h"

namespace bz {

// The host asks SDL for news in its waits, at most once a millisecond, so a
// wait that a busy machine holds up just after a look it skipped can end
// without asking at all (and a pad's state set twice in between is seen
// once). Of two waits the second asks unless the first did, as the first
// lasts at least a millisecond.
inline void AskForNews() {
  DelayMs(1);
  DelayMs(1);
}

}  // namespace bz
