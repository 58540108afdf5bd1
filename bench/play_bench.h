// The play scenario of the host benchmark: the real game, untouched, per
// way of showing the picture and window size.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace bench {

// Pushes a key press and, hold_ms later, its release into SDL's queue
// (from any thread).
void Press(SDL_Scancode scancode, SDL_Keycode sym, int hold_ms);

// Runs the children and prints the table; with record, every child records
// its run (into a file in the system's temporary folder), as the launcher
// has every run recorded.
int PlayTable(const char* self, const std::string& data, double seconds, bool record = false);
// One child: never returns.
int PlayOne(const char* path, int scale, double seconds, int64_t spawned_ns, bool record);

}  // namespace bench
