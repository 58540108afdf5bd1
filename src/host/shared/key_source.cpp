/*
 * Turns changes of control state into key presses and releases, at most one per shared key.
 */
#include "host/shared/key_source.h"

namespace bz {

void KeySource::Hold(int control, bool on, uint32_t ms) {
  if (control < 0 || static_cast<size_t>(control) >= keys_.size() || Held(control) == on) return;
  held_[static_cast<size_t>(control)] = on;
  const PcKey key = keys_[static_cast<size_t>(control)];
  // held_ is already updated: when controls 0 and 1 share a key, releasing 0 while 1 is held ends
  // here, and releasing 1 then sends KeyUp.
  for (size_t other = 0; other < keys_.size(); ++other) {
    if (other != static_cast<size_t>(control) && held_[other] && keys_[other] == key) return;
  }
  if (on) {
    keyboard_.KeyDown(key.scan, key.grey, ms);
  } else {
    keyboard_.KeyUp(key.scan, key.grey);
  }
}

void KeySource::ReleaseAll() {
  for (size_t control = 0; control < keys_.size(); ++control) Hold(static_cast<int>(control), false, 0);
}

}  // namespace bz
